// A stand-in for an installed `vantel` in the update tests: copied as `vantel` into a temporary
// installation, it runs the update start-up bookkeeping as the program does, logs one line of
// what it is, and then behaves as VANTEL_TEST_CHILD_MODE says. Built twice, once per version.
//
// Log line (appended to VANTEL_TEST_CHILD_LOG): "<version> <pid> installed=<Installed()>
// args=<arguments separated by spaces>".
// Modes (the new version only; the old one always just logs and exits 0):
//   crash: exits 1 before confirming; exit3: exits 3; never: never confirms and waits to be
//   killed; later: confirms after one second and exits 0; anything else: confirms and exits 0.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/update/build_settings.h"
#include "desktop/update/restart.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  namespace update = vantel::desktop::update;
  std::vector<std::string> args(argv + 1, argv + argc);
  update::Startup(args);
  {
    std::ofstream log(Env("VANTEL_TEST_CHILD_LOG"), std::ios::app);
    log << vantel::desktop::BuildVersion() << ' ' << ::getpid()
        << " installed=" << update::Installed() << " args=";
    for (std::size_t i = 0; i < args.size(); ++i) log << (i > 0 ? " " : "") << args[i];
    log << '\n';
  }
  if (vantel::desktop::BuildVersion() != "1.0.0") return 0;
  const std::string mode = Env("VANTEL_TEST_CHILD_MODE");
  if (mode == "crash") return 1;
  if (mode == "exit3") return 3;
  if (mode == "never") {
    for (;;) ::pause();
  }
  if (mode == "later") std::this_thread::sleep_for(std::chrono::seconds(1));
  update::Confirm();
  return 0;
}
