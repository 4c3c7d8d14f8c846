// A loopback server for benchmarks of the model providers: it answers every POST with one fixed
// body, and curl can read the same body for comparison.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/process.h"

namespace vantel::bench {

// Serves `body` as `type` to every POST on 127.0.0.1, on a port chosen free at start.
struct streamServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  streamServer(const std::string& body, const std::string& type) {
    server.Post(R"(.*)", [&body, type](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, type);
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~streamServer() {
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

// Whether `curl -sN` read the answer to a POST of "{}" to `url` into /dev/null.
inline bool curlReads(const std::string& url) {
  ProcessSpec spec;
  spec.argv = {"curl", "-sN", "-o", "/dev/null", "-X", "POST", "--data", "{}", url};
  const char* path = std::getenv("PATH");
  spec.search_path = path != nullptr ? path : "/usr/bin:/bin";
  auto out = Run(Context::Background(), spec);
  return out && out->exit.success();
}

}  // namespace vantel::bench
