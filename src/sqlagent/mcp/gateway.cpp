/*
 * Takes each HTTP request through the access checks and then gives answerMCP two callbacks, one
 * for listing tools and one for calling them. Both go through handOff, which queues a GatewayCall
 * on Calls and blocks the connection's thread until the driver replies or the call's context ends.
 * Requests run on many threads at once; mu_ guards the client table and is held only for a lookup
 * or a swap, never during a wait.
 */
#include "sqlagent/mcp/gateway.h"

#include <httplib.h>
#include <sodium.h>

#include <fmt/format.h>

#include <utility>

#include "sqlagent/mcp/loopback_server.h"
#include "sqlagent/mcp/mcp_protocol.h"

namespace vantel::agent {
namespace {

std::string hexOf(const unsigned char* bytes, std::size_t n) {
  // sodium_bin2hex also writes a terminating zero, so the buffer has one byte more than the
  // digits: 32 bytes need 65, and pop_back leaves 64.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

// The host of a Host header split from its port; empty when the header has no port (so no
// host part) or is malformed.
std::string_view hostPart(std::string_view header) {
  if (header.starts_with('[')) {
    const std::size_t close = header.find(']');
    // A bracketed IPv6 host needs a colon right after the bracket: "[::1]:80" gives "::1", while
    // "[::1]" gives nothing.
    if (close == std::string_view::npos || close + 1 >= header.size() || header[close + 1] != ':')
      return {};
    return header.substr(1, close - 1);
  }
  const std::size_t colon = header.rfind(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view host = header.substr(0, colon);
  // A second colon means an IPv6 address without brackets, where host and port can't be told
  // apart.
  if (host.find(':') != std::string_view::npos) return {};
  return host;
}

}  // namespace

Result<std::string> randomHex(std::size_t bytes) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return Fail("the random source could not be started");
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string out = hexOf(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  sodium_memzero(raw.data(), raw.size());
  return out;
}

Result<gatewayToken> NewToken() {
  VANTEL_TRY(std::string hex, randomHex(32));
  gatewayToken t;
  t.token = "velt_" + hex;
  sodium_memzero(hex.data(), hex.size());
  t.hash = TokenHash(t.token);
  return t;
}

std::string TokenHash(std::string_view token) {
  // The static runs sodium_init once, even when several threads hash their first token together.
  [[maybe_unused]] static const int ready = sodium_init();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return hexOf(digest, sizeof digest);
}

Gateway::Gateway(gatewayLimits limits)
    : Calls(std::make_shared<Chan<GatewayCall>>(kGatewayQueue)), limits_(limits) {}

Gateway::~Gateway() { Close(); }

void Gateway::SetClients(std::map<std::string, std::string> clients) {
  std::lock_guard lock(mu_);
  clients_ = std::move(clients);
}

void Gateway::Close() {
  // server_ is still null when StartGateway fails to listen and drops the half-made gateway.
  if (server_) server_->Close();
}

Result<std::shared_ptr<Gateway>> StartGateway(int port, gatewayLimits limits) {
  std::shared_ptr<Gateway> g(new Gateway(limits));
  // The handler holds a plain pointer because a shared_ptr would make the gateway own itself
  // through its server and never be destroyed.
  Gateway* self = g.get();
  VANTEL_TRY(g->server_, loopbackServer::Start(port, limits.headers, [self](httpExchange& ex) {
               return self->ServeHTTP(ex);
             }));
  g->Port = g->server_->port();
  return g;
}

mcpAnswer Gateway::ServeHTTP(httpExchange& ex) {
  const httplib::Request& req = ex.request();
  const std::string_view host = hostPart(req.get_header_value("Host"));
  if ((host != "127.0.0.1" && host != "localhost") || req.path != "/mcp")
    return plainAnswer(403, "forbidden");
  const std::string origin = req.get_header_value("Origin");
  // A request without an Origin passes; one that has it must name this very port, so a page served
  // from another local port gets 403.
  if (!origin.empty() && origin != fmt::format("http://127.0.0.1:{}", ex.port()) &&
      origin != fmt::format("http://localhost:{}", ex.port()))
    return plainAnswer(403, "forbidden origin");
  const std::string auth = req.get_header_value("Authorization");
  std::string client;
  bool known = false;
  if (auth.starts_with("Bearer ")) {
    const std::string hash = TokenHash(std::string_view(auth).substr(7));
    // The id is copied out under the lock, so SetClients may replace the table while this request
    // waits for the driver.
    std::lock_guard lock(mu_);
    if (auto it = clients_.find(hash); it != clients_.end()) {
      client = it->second;
      known = true;
    }
  }
  if (!known) return plainAnswer(401, kGatewayUnknownToken);

  const std::string body = req.method == "POST" ? ex.body(kMCPBodyLimit) : std::string();
  return answerMCP(
      req.method, body,
      [&] {
        Result<GatewayReply> reply = handOff(ex, client, "", "");
        // A listing has no error path here: a full queue or a time-out reaches the client as an
        // empty list.
        return reply ? std::move(reply->Tools) : std::vector<Tool>{};
      },
      [&](std::string_view tool, std::string_view arguments) -> Result<std::string> {
        VANTEL_TRY(GatewayReply reply, handOff(ex, client, tool, arguments));
        if (reply.Err) return Fail(std::move(*reply.Err));
        return std::move(reply.Text);
      });
}

Result<GatewayReply> Gateway::handOff(httpExchange& ex, const std::string& client,
                                      std::string_view tool, std::string_view arguments) {
  // The call's context ends with the client's connection, at Close, and after the limit.
  CancelableContext request = WithCancel(ex.serverContext());
  std::shared_ptr<void> watch = ex.watchClient(request.cancel);
  // One limit covers both waits: with 300 seconds, a call queued for 40 has 260 left for its
  // reply.
  CancelableContext call = WithTimeout(request.ctx, limits_.call);
  // Cancels on every return, so a driver still holding the call's context learns that nobody waits
  // any more.
  struct ender {
    CancelFunc cancel;
    ~ender() { cancel(); }
  } end{request.cancel};
  // Room for one reply and shared ownership let the driver answer late without blocking or
  // touching a freed channel.
  auto reply = std::make_shared<Chan<GatewayReply>>(1);
  GatewayCall gc{call.ctx, client, std::string(tool), std::string(arguments), reply};
  if (!Calls->Send(call.ctx, std::move(gc))) return Fail(std::string(kGatewayBusy));
  // Comes after Send so that whoever it wakes finds the call already in the queue.
  if (OnCall) OnCall();
  Result<GatewayReply> answer = reply->Recv(call.ctx);
  if (!answer) return Fail(std::string(kGatewayTimeout));
  return answer;
}

Toolbox GatewayToolbox(db::Workspace* w, Access access, bool writes, const Privacy& privacy,
                       const Oversight& oversight, std::function<Status(const Update&)> emit) {
  Toolbox t;
  t.w = w;
  t.access = access;
  t.limit = 1;
  t.emit = std::move(emit);
  t.gateway = true;
  t.gatewayWrites = writes;
  if (access != kAccessNone) t.privacy = privacy;
  t.oversight = oversight;
  return t;
}

}  // namespace vantel::agent
