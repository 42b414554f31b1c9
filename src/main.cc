// LINEVET: compares the procedures of a multiple procedure file with their stand-alone files.
// Apart from --help and --version it reads no arguments: every setting comes from the five
// questions.
#include "platform/real_platform.h"
#include "run/command_line.h"
#include "run/main_flow.h"

int main(int argc, char** argv) {
  if (auto status = linevet::run::AnswerCommandLine(argc, argv)) return *status;
  linevet::platform::RealPlatform platform;
  return linevet::run::RunLinevet(platform.Get());
}
