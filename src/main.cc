// LINEVET: compares the procedures of a multiple procedure file with their stand-alone files.
// It takes no arguments: every setting comes from the five questions.
#include "platform/real_platform.h"
#include "run/main_flow.h"

int main() {
  linevet::platform::RealPlatform platform;
  return linevet::run::RunLinevet(platform.Get());
}
