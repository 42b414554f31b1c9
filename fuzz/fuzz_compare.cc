// The scanner and comparator over procedure files in memory.
// 1. Arbitrary procedure and external files: the only way out is a RunTimeError.
// 2. A procedure file compared with its own procedures, each written out as NAME.PRG (with the
//    blanks, blank lines and comments that do not count varied, and DOS or Linux line ends for
//    each file): every procedure matches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_table.h"
#include "common/run_time_error.h"
#include "compare/engine.h"
#include "compare/run_records.h"
#include "compare/scanner.h"
#include "compare/text_files.h"
#include "fuzz_check.h"
#include "names/name_lookup.h"
#include "report/report_channel.h"
#include "support/in_memory_file_system.h"
#include "support/in_memory_printer.h"
#include "support/in_memory_streams.h"

namespace {

using linevet::Text;
namespace compare = linevet::compare;

// Reads the fuzz bytes one at a time; 0 once they run out.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  bool Empty() const { return position_ >= data_.size(); }
  unsigned char Next() { return Empty() ? 0 : static_cast<unsigned char>(data_[position_++]); }
  std::string_view Take(std::size_t n) {
    std::string_view piece = data_.substr(std::min(position_, data_.size()), n);
    position_ += piece.size();
    return piece;
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

struct Scan {
  std::string report;  // what reached standard output
  linevet::ErrorNumber error = 0;
  int open_handles = 0;
};

Scan RunScan(linevet::testing::InMemoryFileSystem& disk, const Text& proc_name, bool show_all) {
  linevet::ChannelTable channels;
  linevet::names::NameLookup names(disk);
  compare::TextFiles files(disk, names, channels);
  linevet::testing::InMemoryStreams streams(true, true);
  linevet::testing::InMemoryPrinterPort printer;
  linevet::report::ReportChannel report({streams, printer, disk, names}, channels);
  linevet::compare::RunSettings settings{"PROCS.PRG", proc_name, "\\SRC\\",
                                         linevet::OutputMode::kScreen, show_all};
  linevet::compare::RunState state;
  compare::Engine engine{settings, state, files, report};
  Scan scan;
  try {
    files.OpenInput(settings.ProcFileName, compare::kProcFileChannel);
    report.Open(linevet::OutputMode::kScreen);
    if (proc_name == "ALL") {
      compare::ScanAll(engine);
    } else {
      compare::ScanSingle(engine);
    }
    channels.CloseAll();
  } catch (const linevet::RunTimeError& error) {
    scan.error = error.number();
    try {
      channels.CloseAll();
    } catch (const linevet::RunTimeError&) {
    }
  }
  streams.Flush();
  scan.report = streams.Output();
  scan.open_handles = disk.OpenHandleCount();
  return scan;
}

int Count(std::string_view text, std::string_view piece) {
  int count = 0;
  for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

void ArbitraryFiles(Bytes& in) {
  unsigned char flags = in.Next();
  std::size_t split = in.Next() * 8;
  std::string proc_file(in.Take(split));
  std::string ext_file(in.Take(4096));
  linevet::testing::InMemoryFileSystem disk("/c");
  disk.AddFile("/c/PROCS.PRG", proc_file);
  disk.AddDirectory("/c/SRC");
  disk.AddFile("/c/SRC/A.PRG", ext_file);
  disk.AddFile("/c/SRC/PROC.PRG", ext_file);
  Scan scan = RunScan(disk, flags & 1 ? "ALL" : "A", flags & 2);
  FUZZ_CHECK(scan.open_handles == 0);
  if (scan.error == 0) {
    FUZZ_CHECK(scan.report.empty() || scan.report.ends_with("\r\n"));
  }
}

// A body line: no byte that ends or joins lines, and nothing that starts a procedure.
Text BodyLine(Bytes& in) {
  std::size_t length = in.Next() % 24;
  Text line;
  for (std::size_t i = 0; i < length && !in.Empty(); ++i) {
    char c = static_cast<char>(in.Next());
    if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
    line.push_back(c);
  }
  Text as_read = line;  // NUL bytes never reach a line
  std::erase(as_read, '\0');
  if (linevet::UpperCase(linevet::Trim(as_read)).starts_with("PROCEDURE ")) line.insert(0, "x");
  return line;
}

// What does not count: blanks around a line, blank lines, comment lines.
Text Padded(const Text& line, unsigned char bits) {
  Text padded = line;
  if (bits & 1) padded = "  " + padded;
  if (bits & 2) padded += " ";
  return padded;
}

void SelfComparison(Bytes& in) {
  unsigned char flags = in.Next();
  int procedures = 1 + in.Next() % 6;
  Text proc_file;
  const Text proc_end = flags & 32 ? "\n" : "\r\n";
  int preamble = in.Next() % 3;
  for (int i = 0; i < preamble; ++i) proc_file += BodyLine(in) + proc_end;

  linevet::testing::InMemoryFileSystem disk("/c");
  disk.AddDirectory("/c/SRC");
  std::vector<Text> names;
  for (int p = 0; p < procedures; ++p) {
    // Letters then the procedure's number: never two alike, never more than eight characters.
    Text name;
    int letters = 1 + in.Next() % 4;
    for (int i = 0; i < letters; ++i) {
      unsigned char b = in.Next();
      name.push_back(static_cast<char>((b & 0x20 ? 'a' : 'A') + b % 26));
    }
    name += std::to_string(p);
    names.push_back(linevet::UpperCase(name));
    unsigned char line_bits = in.Next();
    proc_file += (line_bits & 1 ? "  PROCEDURE " : "PROCEDURE ") + name +
                 (line_bits & 2 ? " " : "") + proc_end;

    Text ext_file;
    const Text ext_end = line_bits & 4 ? "\n" : "\r\n";
    int lines = in.Next() % 8;
    for (int l = 0; l < lines; ++l) {
      Text line = BodyLine(in);
      unsigned char bits = in.Next();
      proc_file += Padded(line, bits) + proc_end;
      ext_file += Padded(line, bits >> 2) + ext_end;
      if (bits & 0x10) ext_file += ext_end;
      if (bits & 0x20) ext_file += "* a comment of the file" + ext_end;
      if (bits & 0x40) proc_file += "   " + proc_end;
    }
    if (flags & 4) ext_file += "\x1A";
    if ((flags & 8) && ext_file.ends_with(ext_end))
      ext_file.resize(ext_file.size() - ext_end.size());
    disk.AddFile("/c/SRC/" + names.back() + ".PRG", ext_file);
  }
  if ((flags & 16) && proc_file.ends_with(proc_end)) {
    proc_file.resize(proc_file.size() - proc_end.size());
  }
  disk.AddFile("/c/PROCS.PRG", proc_file);

  bool all = flags & 1;
  Text chosen = names[flags % names.size()];
  Scan scan = RunScan(disk, all ? "ALL" : chosen, flags & 2);
  if (scan.error != 0) std::fprintf(stderr, "error %d\n%s", scan.error, scan.report.c_str());
  FUZZ_CHECK(scan.error == 0);
  FUZZ_CHECK(scan.open_handles == 0);
  const int expected = all ? procedures : 1;
  if (Count(scan.report, " matches file\r\n") != expected) {
    std::fprintf(stderr, "%s", scan.report.c_str());
  }
  FUZZ_CHECK(Count(scan.report, " matches file\r\n") == expected);
  FUZZ_CHECK(Count(scan.report, "\r\n") == expected);
}

}  // namespace

// Input: a first byte that picks the kind of run, then the bytes that kind reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(std::string_view(reinterpret_cast<const char*>(data), size));
  if (in.Next() & 1) {
    SelfComparison(in);
  } else {
    ArbitraryFiles(in);
  }
  return 0;
}
