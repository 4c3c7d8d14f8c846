#include "driverrpc/plugin_conn.h"

#include <fmt/format.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "base/chan.h"
#include "base/json.h"
#include "base/process.h"
#include "base/thread.h"
#include "driverrpc/frame.h"
#include "driverrpc/reply_parser.h"

namespace vantel::rpc {
namespace {

constexpr std::size_t kReplyQueue = 8;
constexpr std::size_t kReadChunk = 256 * 1024;

using ReplyChan = Chan<Reply>;

Error LostError(std::string reason) {
  return Error::WithCause(std::string(kSessionConnectionFailed),
                          Error::Of(kPluginLost, std::move(reason)));
}

Error RemoteError(const Json& error) {
  std::string message = "the engine plug-in failed without a message";
  if (auto m = error.find("message"); m != error.end() && m->is_string()) {
    message = m->get<std::string>();
  }
  auto flag = [&](const char* name) {
    auto it = error.find(name);
    return it != error.end() && it->is_boolean() && it->get<bool>();
  };
  if (flag("auth")) {
    return Error::WithCause(message, Error::Of(kPluginAuth, message));
  }
  return Error::Of(kPluginRemote, std::move(message));
}

bool RemoteLost(const Json& error) {
  auto it = error.find("lost");
  return it != error.end() && it->is_boolean() && it->get<bool>();
}

// A final reply ends its request; "columns" and "rows" replies stream before it.
bool IsFinal(const Json& reply) {
  return reply.contains("error") || reply.contains("ok") || reply.contains("done");
}

Json Request(std::int64_t id, std::string_view op) {
  Json r = Json::object();
  r["id"] = id;
  r["op"] = op;
  return r;
}

}  // namespace

bool IsRemoteAuthError(const Error& err) { return err.Is(kPluginAuth); }

std::vector<std::string> DefaultPluginEnv() {
  std::vector<std::string> env;
  for (const char* name : {"PATH", "HOME", "LANG", "LC_ALL", "LC_CTYPE", "TZ", "TMPDIR"}) {
    if (const char* v = std::getenv(name); v != nullptr)
      env.push_back(fmt::format("{}={}", name, v));
  }
  return env;
}

struct PluginConn::State {
  PluginSpec spec;
  Process proc;
  CancelableContext life = WithCancel(Context::Background());
  std::thread reader;

  std::mutex op_mu;     // one request at a time: the connection's lock
  std::mutex write_mu;  // whole frames onto the plug-in's input

  mutable std::mutex mu;  // guards what follows
  std::map<std::int64_t, std::shared_ptr<ReplyChan>> routes;
  std::optional<Error> lost;
  std::int64_t next_id = 1;
  std::int64_t running = 0;  // id of the request under way, 0 for none
  bool closed = false;

  State(PluginSpec s, Process p) : spec(std::move(s)), proc(std::move(p)) {}

  void MarkLost(Error why);
  Status WriteFrame(const Context& ctx, const Json& request);
  void SendCancel(std::int64_t target);
  std::optional<std::pair<std::int64_t, std::shared_ptr<ReplyChan>>> Register();
  void Unregister(std::int64_t id);
  Result<Json> Call(const Context& ctx, Json request,
                    const std::function<Status(Reply&)>& on_stream);
  Result<Json> AfterCancel(std::int64_t id, ReplyChan& replies, Error why);
  Result<Json> Simple(const Context& ctx, std::string_view op);

  void ReadLoop();
  bool RouteFrame(std::string body);
  void EndOfOutput(std::string why);
};

void PluginConn::State::MarkLost(Error why) {
  std::map<std::int64_t, std::shared_ptr<ReplyChan>> routes_now;
  {
    std::lock_guard lock(mu);
    if (lost) return;
    lost = std::move(why);
    routes_now.swap(routes);
  }
  for (auto& [id, chan] : routes_now) chan->Close();
  proc.Kill();
}

Status PluginConn::State::WriteFrame(const Context& ctx, const Json& request) {
  VANTEL_TRY(std::string frame, EncodeFrame(GoJSON(request)));
  std::lock_guard lock(write_mu);
  Status st = proc.Write(ctx, frame);
  if (!st) {
    // Part of the frame may have gone out: the stream has lost its framing.
    MarkLost(Error::Of(
        kPluginLost, fmt::format("cannot write to the engine plug-in: {}", st.error().message())));
    std::lock_guard state_lock(mu);
    return Fail(*lost);
  }
  return Ok();
}

void PluginConn::State::SendCancel(std::int64_t target) {
  std::int64_t id;
  {
    std::lock_guard lock(mu);
    if (lost) return;
    id = next_id++;
  }
  Json cancel = Request(id, "cancel");
  cancel["target"] = target;
  auto [ctx, stop] = WithTimeout(Context::Background(), spec.cancel_grace);
  (void)WriteFrame(ctx, cancel);
  stop();
}

std::optional<std::pair<std::int64_t, std::shared_ptr<ReplyChan>>> PluginConn::State::Register() {
  std::lock_guard lock(mu);
  if (lost) return std::nullopt;
  const std::int64_t id = next_id++;
  auto chan = std::make_shared<ReplyChan>(kReplyQueue);
  routes[id] = chan;
  running = id;
  return std::make_pair(id, chan);
}

void PluginConn::State::Unregister(std::int64_t id) {
  std::shared_ptr<ReplyChan> chan;
  {
    std::lock_guard lock(mu);
    if (running == id) running = 0;
    auto it = routes.find(id);
    if (it == routes.end()) return;
    chan = std::move(it->second);
    routes.erase(it);
  }
  chan->Close();  // frees a reader waiting for room in it
}

Result<Json> PluginConn::State::Call(const Context& ctx, Json request,
                                     const std::function<Status(Reply&)>& on_stream) {
  auto reg = Register();
  if (!reg) {
    std::lock_guard lock(mu);
    return Fail(*lost);
  }
  auto [id, replies] = *reg;
  Json framed = Request(id, request["op"].get<std::string>());
  for (auto& [k, v] : request.items()) {
    if (k != "op") framed[k] = std::move(v);
  }
  auto result = [&]() -> Result<Json> {
    VANTEL_TRY_STATUS(WriteFrame(ctx, framed));
    for (;;) {
      auto reply = replies->Recv(ctx);
      if (!reply) {
        if (reply.error().Is(kChanClosed)) {
          std::lock_guard lock(mu);
          return Fail(lost ? *lost : LostError("the engine plug-in connection closed"));
        }
        return AfterCancel(id, *replies, std::move(reply).error());
      }
      const Json& meta = reply->meta;
      if (auto err = meta.find("error"); err != meta.end()) {
        if (!RemoteLost(*err)) return Fail(RemoteError(*err));
        Error gone = LostError(RemoteError(*err).message());
        MarkLost(gone);
        return Fail(std::move(gone));
      }
      if (IsFinal(meta)) return std::move(reply->meta);
      if (Status st = on_stream(*reply); !st) return AfterCancel(id, *replies, st.error());
    }
  }();
  Unregister(id);
  return result;
}

// The request's caller gave up (its context ended or its handler failed): ask the plug-in to
// stop, and wait a bounded time for the final reply so that the connection stays in step.
Result<Json> PluginConn::State::AfterCancel(std::int64_t id, ReplyChan& replies, Error why) {
  SendCancel(id);
  auto [grace, stop] = WithTimeout(Context::Background(), spec.cancel_grace);
  for (;;) {
    auto reply = replies.Recv(grace);
    if (!reply) {
      if (!reply.error().Is(kChanClosed)) {
        MarkLost(LostError(fmt::format("the engine plug-in did not stop request {} within {} ms",
                                       id, spec.cancel_grace.count())));
      }
      break;
    }
    if (IsFinal(reply->meta)) break;
  }
  stop();
  return Fail(std::move(why));
}

Result<Json> PluginConn::State::Simple(const Context& ctx, std::string_view op) {
  std::lock_guard lock(op_mu);
  Json r = Json::object();
  r["op"] = op;
  return Call(ctx, std::move(r), [](Reply&) { return Ok(); });
}

void PluginConn::State::ReadLoop() {
  FrameDecoder decoder;
  for (;;) {
    auto chunk = proc.Read(life.ctx, kReadChunk);
    if (!chunk) {
      if (life.ctx.IsDone()) return;
      return EndOfOutput(
          fmt::format("cannot read from the engine plug-in: {}", chunk.error().message()));
    }
    if (chunk->empty()) return EndOfOutput("the engine plug-in closed its output");
    decoder.Feed(*chunk);
    for (;;) {
      auto frame = decoder.Next();
      if (!frame) return MarkLost(LostError(frame.error().message()));
      if (!*frame) break;
      if (!RouteFrame(std::move(**frame))) return;
    }
  }
}

// Routes one reply to its request; false when the connection is over.
bool PluginConn::State::RouteFrame(std::string body) {
  auto reply = ParseReply(body);
  if (!reply) {
    MarkLost(LostError(fmt::format("the engine plug-in sent a frame that is not JSON: {}",
                                   reply.error().message())));
    return false;
  }
  if (reply->id < 0) {
    MarkLost(LostError("the engine plug-in sent a reply without a numeric id"));
    return false;
  }
  std::shared_ptr<ReplyChan> chan;
  {
    std::lock_guard lock(mu);
    auto it = routes.find(reply->id);
    if (it != routes.end()) chan = it->second;
  }
  if (!chan) return true;  // a late reply to a request that is over
  Status sent = chan->Send(life.ctx, std::move(*reply));
  return sent || !life.ctx.IsDone();
}

void PluginConn::State::EndOfOutput(std::string why) {
  proc.Kill();
  auto exit = proc.Wait(Context::Background());
  if (exit) why += fmt::format(" ({})", exit->Describe());
  MarkLost(LostError(std::move(why)));
}

PluginConn::PluginConn(std::unique_ptr<State> state) : s_(std::move(state)) {}

Result<std::unique_ptr<PluginConn>> PluginConn::Start(const PluginSpec& spec) {
  ProcessSpec ps;
  ps.argv = spec.argv;
  ps.env = spec.env;
  ps.dir = spec.dir;
  ps.search_path = std::string();  // a plug-in is named by its path, never looked up
  VANTEL_TRY(Process proc, Process::Start(ps));
  auto state = std::make_unique<State>(spec, std::move(proc));
  State* s = state.get();
  s->reader = startThread("plugin reader", [s] { s->ReadLoop(); });
  return std::unique_ptr<PluginConn>(new PluginConn(std::move(state)));
}

PluginConn::~PluginConn() {
  auto [ctx, stop] = WithTimeout(Context::Background(), s_->spec.close_grace);
  (void)Close(ctx);
  stop();
}

Status PluginConn::Open(const Context& ctx, const ConnectConfig& c) {
  std::lock_guard lock(s_->op_mu);
  Json config = Json::object();
  config["url"] = c.URL;
  config["user"] = c.User;
  config["password"] = c.Password;
  config["database"] = c.Database;
  config["tls"] = c.TLS;
  config["timeout_ms"] = c.TimeoutMS;
  Json r = Json::object();
  r["op"] = "open";
  r["protocol"] = kProtocolVersion;
  r["config"] = std::move(config);
  VANTEL_TRY(Json reply, s_->Call(ctx, std::move(r), [](Reply&) { return Ok(); }));
  (void)reply;
  return Ok();
}

Status PluginConn::Ping(const Context& ctx) {
  VANTEL_TRY(Json reply, s_->Simple(ctx, "ping"));
  (void)reply;
  return Ok();
}

namespace {

Json StatementRequest(std::string_view op, std::string_view sql, const std::vector<Cell>& args) {
  Json r = Json::object();
  r["op"] = op;
  r["sql"] = sql;
  Json a = Json::array();
  for (const Cell& c : args) a.push_back(CellJSON(c));
  r["args"] = std::move(a);
  return r;
}

std::int64_t Affected(const Json& reply) {
  auto it = reply.find("affected");
  return it != reply.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

}  // namespace

Result<std::int64_t> PluginConn::Exec(const Context& ctx, std::string_view sql,
                                      const std::vector<Cell>& args) {
  std::lock_guard lock(s_->op_mu);
  VANTEL_TRY(Json reply,
             s_->Call(ctx, StatementRequest("exec", sql, args), [](Reply&) { return Ok(); }));
  return Affected(reply);
}

namespace {

Status StreamReply(Reply& reply, const QueryHandler& handler, QueryOutcome& out) {
  if (auto cols = reply.meta.find("columns"); cols != reply.meta.end()) {
    VANTEL_TRY(std::vector<Column> columns, DecodeColumns(*cols));
    const int set = out.result_sets++;
    return handler.on_columns ? handler.on_columns(set, std::move(columns)) : Ok();
  }
  if (reply.meta.contains("rows")) return Fail("the engine plug-in sent rows that are not a list");
  if (!reply.rows) return Ok();  // a reply this host does not know: ignored
  if (reply.bad_rows) return Fail(*reply.bad_rows);
  out.rows += static_cast<std::int64_t>(reply.rows->size());
  return handler.on_rows ? handler.on_rows(std::move(*reply.rows)) : Ok();
}

}  // namespace

Result<QueryOutcome> PluginConn::Query(const Context& ctx, std::string_view sql,
                                       const std::vector<Cell>& args, std::int64_t limit,
                                       const QueryHandler& handler, bool readOnly) {
  std::lock_guard lock(s_->op_mu);
  Json r = StatementRequest("query", sql, args);
  r["limit"] = limit;
  if (readOnly) r["readOnly"] = true;
  QueryOutcome out;
  VANTEL_TRY(Json reply, s_->Call(ctx, std::move(r), [&](Reply& stream) {
    return StreamReply(stream, handler, out);
  }));
  out.affected = Affected(reply);
  return out;
}

Status PluginConn::Begin(const Context& ctx) {
  VANTEL_TRY(Json reply, s_->Simple(ctx, "begin"));
  (void)reply;
  return Ok();
}

Status PluginConn::Commit(const Context& ctx) {
  VANTEL_TRY(Json reply, s_->Simple(ctx, "commit"));
  (void)reply;
  return Ok();
}

Status PluginConn::Rollback(const Context& ctx) {
  VANTEL_TRY(Json reply, s_->Simple(ctx, "rollback"));
  (void)reply;
  return Ok();
}

void PluginConn::Cancel() {
  std::int64_t target;
  {
    std::lock_guard lock(s_->mu);
    target = s_->running;
  }
  if (target != 0) s_->SendCancel(target);
}

Status PluginConn::Close(const Context& ctx) {
  bool busy = false;
  {
    std::lock_guard state_lock(s_->mu);
    if (s_->closed) return Ok();
    s_->closed = true;
    busy = s_->running != 0;
  }
  // A request under way would hold the connection lock for as long as the plug-in takes; ending
  // the plug-in first ends that request (as lost) at once.
  if (busy) s_->MarkLost(LostError("the engine plug-in connection was closed"));
  std::lock_guard lock(s_->op_mu);
  Status result = Ok();
  if (!lost()) {
    Json r = Json::object();
    r["op"] = "close";
    auto [grace, stop] = WithTimeout(ctx, s_->spec.close_grace);
    auto reply = s_->Call(grace, std::move(r), [](Reply&) { return Ok(); });
    stop();
    if (!reply && !reply.error().Is(kPluginLost)) result = Fail(std::move(reply).error());
  }
  s_->MarkLost(LostError("the engine plug-in connection was closed"));
  s_->proc.Kill();  // after a clean close too: nothing the plug-in started may outlive it
  s_->life.cancel();
  if (s_->reader.joinable()) s_->reader.join();
  return result;
}

std::optional<Error> PluginConn::lost() const {
  std::lock_guard lock(s_->mu);
  return s_->lost;
}

pid_t PluginConn::pid() const { return s_->proc.pid(); }

std::string PluginConn::log() const { return s_->proc.err(); }

}  // namespace vantel::rpc
