// Which sockets listen on a port, read from the kernel's tables: whether the gateway listens on
// 127.0.0.1 and nowhere else.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vantel::testing {

struct listeners {
  bool loopback = false, other = false;
};

inline listeners listenersOn(int port) {
  listeners out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
      if (std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
      (local.substr(0, colon) == "0100007F" ? out.loopback : out.other) = true;
    }
  }
  return out;
}

}  // namespace vantel::testing
