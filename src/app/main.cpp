// The vantel executable: status 0 after a clean run, 1 with the error's text on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  vantel::Status status = vantel::app::run(args);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message().c_str());
    return 1;
  }
  return 0;
}
