#include "run/command_line.h"

#include <errno.h>
#include <unistd.h>

#include <string_view>

namespace linevet::run {
namespace {

constexpr std::string_view kUsage =
    "Usage: linevet\n"
    "Compares the procedures of a multiple procedure file with their stand-alone\n"
    "NAME.PRG files. Every setting comes from five questions asked on the terminal\n"
    "(or read from standard input when it is redirected); the comparison list goes\n"
    "to the screen, the printer or LINEVET.LST. Exit status 0, or 255 after a\n"
    "run-time error. See linevet(1).\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

constexpr std::string_view kVersion = "linevet " LINEVET_VERSION "\n";

constexpr int kWriteFailed = 255;

// Standard error is never written, so a failed write shows only in the exit status.
int WriteAll(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return kWriteFailed;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return WriteAll(kUsage);
    if (argument == "--version" || argument == "-V") return WriteAll(kVersion);
  }
  return std::nullopt;
}

}  // namespace linevet::run
