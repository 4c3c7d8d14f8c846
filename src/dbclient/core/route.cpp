/*
 * Keeps one hop of a tunnel running for every connection dialled through it, and turns a lost
 * connection into the tunnel's own failure when the hop has ended. Dialling goes through live,
 * which starts or replaces the hop under the route's mutex. Errors go back through explain, which
 * asks the hop last started.
 */
#include "dbclient/core/route.h"

#include <vector>

#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db {

namespace {

// `second`'s chain laid over `first`, so the result answers Is for both.
Error joined(Error first, const Error& second) {
  // Wraps from the innermost cause outwards: with `second` A caused by B and `first` X, the result
  // reads A, then B, then X.
  std::vector<const Error*> chain;
  for (const Error* e = &second; e != nullptr; e = e->cause()) chain.push_back(e);
  Error out = std::move(first);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Error& e = **it;
    out = e.kind() != nullptr ? Error::Of(*e.kind(), e.message(), std::move(out))
                              : Error::WithCause(e.message(), std::move(out));
  }
  return out;
}

}  // namespace

Error ssmTunnelEnded() { return Error::Of(errSSMTunnelEnded); }

Error sshTunnelEnded() {
  return Error::Of(errSSHTunnelEnded, errSSHTunnelEnded.name, Error::Of(errSSMTunnelEnded));
}

Error hopExplain(Error error, const std::function<bool(Duration)>& waitEnded,
                 const Error& endedError) {
  // Already explained; going on would wrap the tunnel's end a second time.
  if (error.Is(errSSMTunnelEnded)) return error;
  if (!connectionLost(error) && !error.Is(errSessionConnectionFailed)) return error;
  // Blocks for up to kExplainWait, so only errors that look like a lost connection get here.
  if (!waitEnded(kExplainWait)) return error;
  const std::string reason = connectionReason(endedError);
  return connectionFailure("Database connection", reason, joined(std::move(error), endedError));
}

route::route(std::shared_ptr<Tunnel> tunnel, std::string host, std::string port, Duration timeout)
    : tunnel_(std::move(tunnel)),
      host_(std::move(host)),
      port_(std::move(port)),
      timeout_(timeout) {}

route::~route() { close(); }

Result<std::shared_ptr<hop>> route::live(const Context& ctx) {
  // Held through start, so callers that arrive meanwhile get the hop it brings up.
  std::lock_guard lock(mu_);
  if (closed_) return Fail(ssmTunnelEnded());
  if (current_ && !current_->ended()) return current_;
  std::shared_ptr<hop> fresh;
  {
    auto [sctx, cancel] = WithTimeout(ctx, timeout_);
    VANTEL_TRY(fresh, tunnel_->start(sctx, host_, port_));
    cancel();
  }
  // The ended hop is replaced only once its successor has started; after a failed start it stays
  // current, still answers explain, and the next call tries again.
  if (current_) current_->close();
  current_ = fresh;
  return fresh;
}

Result<UniqueFd> route::dial(const Context& ctx, std::string_view network,
                             std::string_view address) {
  // The mutex is free again during the dial, and `h` keeps the hop alive should another caller
  // replace it.
  VANTEL_TRY(std::shared_ptr<hop> h, live(ctx));
  return h->dial(ctx, network, address);
}

Error route::explain(Error error) const {
  std::shared_ptr<hop> h;
  {
    std::lock_guard lock(mu_);
    h = current_;
  }
  if (!h) return error;
  return h->explain(std::move(error));
}

void route::close() {
  std::lock_guard lock(mu_);
  // Refuses later starts, while current_ stays set so that explain still works after the close.
  closed_ = true;
  if (current_) current_->close();
}

Error explainRoute(const route* r, Error error) {
  if (r == nullptr) return error;
  return r->explain(std::move(error));
}

void closeRoute(route* r) {
  if (r != nullptr) r->close();
}

}  // namespace vantel::db
