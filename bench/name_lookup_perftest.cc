// Cost of one name lookup and open in real directories of 30 and 30,000 files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "names/name_lookup.h"
#include "platform/real_file_system.h"
#include "support/lower_case.h"

namespace {

// Names in upper, lower and mixed case, a third each.
std::string NameOnDisk(int i) {
  std::string name = "F" + std::to_string(i) + ".PRG";
  if (i % 3 == 1) {
    name = linevet::testing::LowerCase(name);
  } else if (i % 3 == 2) {
    name[name.size() - 1] = 'g';  // F123.PRg
  }
  return name;
}

class Directory {
 public:
  explicit Directory(int files) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "linevet-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    for (int i = 0; i < files; ++i) std::ofstream(path_ + "/" + NameOnDisk(i));
  }
  ~Directory() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The lookup as the comparator makes it: the name opened under its spelling, then closed.
void BM_Open(benchmark::State& state) {
  int files = static_cast<int>(state.range(0));
  Directory directory(files);
  linevet::platform::RealFileSystem fs(directory.path());
  linevet::names::NameLookup names(fs);
  linevet::names::NameLookup::Opened opened;
  std::vector<std::string> components(1);
  int i = 0;
  for (auto _ : state) {
    components[0] = "F" + std::to_string(i % files) + ".PRG";
    names.OpenRegular(components, opened);
    if (opened.handle >= 0) fs.Close(opened.handle);
    benchmark::DoNotOptimize(opened.handle);
    ++i;
  }
  state.SetLabel(std::to_string(files) + " files");
}

}  // namespace

BENCHMARK(BM_Open)->Arg(30)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
