#include "report/report_layout.h"

#include <algorithm>
#include <string_view>

#include "common/text.h"

namespace linevet::report {
namespace {

constexpr std::int64_t kNameColumns = 8;
constexpr std::string_view kNameFill = "        ";
static_assert(std::ssize(kNameFill) == kNameColumns);

}  // namespace

void WriteReportHeader(ReportChannel& report, std::string_view proc_file_name,
                       std::string_view proc_name, std::string_view ext_path) {
  report.WriteText("******   LINEVET COMPARISON LIST   ******", LineEnd::kEndLine);
  report.WriteText(Join("Procedure file: ", proc_file_name), LineEnd::kEndLine);
  report.WriteText(Join(Join("External files: ", proc_name), " in path ", ext_path),
                   LineEnd::kEndLine);
  report.WriteText("", LineEnd::kEndLine);
}

void WriteProcPrefix(ReportChannel& report, std::int64_t proc_file_line,
                     std::string_view proc_name) {
  // Eight columns of name as the destination shows it, so that the verdict stands in one column
  // on the screen after a UTF-8 name too; everywhere else eight bytes.
  const auto fill = std::max<std::int64_t>(
      0, kNameColumns - static_cast<std::int64_t>(report.Columns(proc_name)));
  // One text, as a single write places it; built in storage kept from procedure to procedure.
  static Text text;
  JoinInto(text, ":  Proc ", proc_name, kNameFill.substr(0, static_cast<std::size_t>(fill)));
  ReportChannel::NumberText number;
  const ListItem items[] = {{"Line"}, ReportChannel::Field(proc_file_line, 6, number), {text}};
  report.WriteItems(items);
}

void WriteMismatchHeading(ReportChannel& report) {
  report.WriteText(" mismatches:", LineEnd::kEndLine);
}

void WriteMismatchPair(ReportChannel& report, std::int64_t proc_line, std::string_view proc_text,
                       std::int64_t file_line, std::string_view file_text) {
  ReportChannel::NumberText proc_number;
  ReportChannel::NumberText file_number;
  const ListItem items[] = {{" Proc"}, ReportChannel::Field(proc_line, 5, proc_number),
                            {" "},     {proc_text, LineEnd::kEndLine},
                            {" File"}, ReportChannel::Field(file_line, 5, file_number),
                            {" "},     {file_text, LineEnd::kEndLine}};
  report.WriteItems(items);
}

// All seven tests are made every time; each that holds writes its own line.
void WriteVerdict(ReportChannel& report, CompareStatus status, std::int64_t count) {
  if (status == CompareStatus::kFileMissing) {
    report.WriteText(" file not found", LineEnd::kEndLine);
  }
  if (count == 0 && status == CompareStatus::kTogether) {
    report.WriteText(" matches file", LineEnd::kEndLine);
  }
  if (count == 0 && status == CompareStatus::kProcShorter) {
    report.WriteText(" is shorter than file", LineEnd::kEndLine);
  }
  if (count == 0 && status == CompareStatus::kProcLonger) {
    report.WriteText(" is longer than file", LineEnd::kEndLine);
  }
  if (count > 0) {
    ReportChannel::NumberText number;
    const ListItem items[] = {{" Lines mismatching ="},
                              ReportChannel::Integer(count, LineEnd::kEndLine, number)};
    report.WriteItems(items);
  }
  if (count > 0 && status == CompareStatus::kProcShorter) {
    report.WriteText(" (Proc is shorter than file)", LineEnd::kEndLine);
  }
  if (count > 0 && status == CompareStatus::kProcLonger) {
    report.WriteText(" (Proc is longer than file)", LineEnd::kEndLine);
  }
}

void WriteProcNotFound(ReportChannel& report) {
  report.WriteText("Procedure not found in file", LineEnd::kEndLine);
}

}  // namespace linevet::report
