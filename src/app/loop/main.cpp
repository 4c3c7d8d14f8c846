// The vantel executable: status 0 after a clean run, 1 with the error's text on standard error.
#include <string>
#include <vector>

#include "app/loop/program.h"

int main(int argc, char** argv) {
  return vantel::app::runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
