// The HTTP server under the MCP gateway and the MCP bridge: cpp-httplib on 127.0.0.1 with a
// thread of its own for every connection (a fixed pool would stall behind calls that wait
// minutes for the application), a time limit on reading each request's headers and no other,
// and a Close that drops every open connection at once.
//
// Every request, whatever its method and path, goes to the one handler. The handler reads the
// body through a cut of its own choosing and may watch the connection to learn that its client
// went away, which cpp-httplib does not report.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "sqlagent/mcp/mcp_protocol.h"

namespace httplib {
struct Request;
}  // namespace httplib

namespace vantel::agent {

// One request as the handler sees it.
class httpExchange {
 public:
  virtual ~httpExchange() = default;
  [[nodiscard]] virtual const httplib::Request& request() const = 0;
  // The first `limit` bytes of the body; the rest is read and dropped. Read once.
  [[nodiscard]] virtual std::string body(std::size_t limit) = 0;
  // The port the server listens on.
  [[nodiscard]] virtual int port() const = 0;
  // The server's own context: it ends at Close.
  [[nodiscard]] virtual const Context& serverContext() const = 0;
  // Calls `gone` once when the client closes the connection (or Close drops it) while the
  // returned handle lives.
  [[nodiscard]] virtual std::shared_ptr<void> watchClient(CancelFunc gone) = 0;
};

using httpHandler = std::function<mcpAnswer(httpExchange&)>;

class loopbackServer {
 public:
  // Listens on 127.0.0.1:port (0: a free port) and serves on a thread of its own. A failure to
  // listen is returned with the system's text and nothing runs.
  [[nodiscard]] static Result<std::unique_ptr<loopbackServer>> Start(int port, Duration headerLimit,
                                                                     httpHandler handler);
  ~loopbackServer();
  loopbackServer(const loopbackServer&) = delete;
  loopbackServer& operator=(const loopbackServer&) = delete;

  [[nodiscard]] int port() const;
  // Ends the server's context, closes the listener and every open connection, and waits for the
  // threads serving them. Calling it again does nothing.
  void Close();

  struct state;

 private:
  explicit loopbackServer(std::unique_ptr<state> s);
  std::unique_ptr<state> s_;
};

}  // namespace vantel::agent
