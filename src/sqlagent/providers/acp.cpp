/*
 * Runs one question through an external agent process by exchanging JSON-RPC lines with it. Turn
 * starts the tool bridge and the child, sends the first request and then reads lines until the
 * answer is complete or something fails. Each line is parsed and handed to the turn state, which
 * collects answer chunks, replies to the agent's own requests, or sends the next request of the
 * handshake when a response arrives. A watcher thread waits for the turn's context to end and then
 * stops the child. The session id is shared between the two threads under the child's write lock,
 * and the watcher must be joined before the child and the session go out of scope.
 */
#include "sqlagent/providers/acp.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "sqlagent/mcp/bridge.h"
#include "sqlagent/providers/agent_child.h"
#include "sqlagent/providers/codex.h"
#include "sqlagent/providers/json_fields.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

namespace {

// A response carries only the id of its request, so these values alone tell respond which step has
// been answered. They must stay distinct.
constexpr int kInitializeID = 1;
constexpr int kAuthenticateID = 2;
constexpr int kSessionID = 3;
constexpr int kPromptID = 4;

// "⚠ agent executor error": how the agent reports a failure of its own as answer text.
constexpr std::string_view kExecutorError = "\xE2\x9A\xA0 agent executor error";
// These four bytes, the three of the sign and a space, also begin kExecutorError. That lets finish
// cut them off by length.
constexpr std::string_view kWarningSign = "\xE2\x9A\xA0 ";

// A null member is treated like a missing one, so callers need a single check.
const Json* fold(const Json& object, std::string_view key) {
  const Json* v = memberFold(object, key);
  return v != nullptr && !v->is_null() ? v : nullptr;
}

// A text member without regard to case; nothing when it is of another type.
std::optional<std::string> foldText(const Json& object, std::string_view key) {
  const Json* v = fold(object, key);
  // The three outcomes differ: a missing or null member gives an empty string, a string gives its
  // text, and any other type gives nothing, which callers can treat as malformed.
  if (v == nullptr) return std::string();
  if (!v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Without an id the message is a notification, to which JSON-RPC sends no response. The session
// cancel uses this form.
Json message(std::optional<int> id, std::string_view method, Json params) {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  if (id) m["id"] = *id;
  m["method"] = method;
  m["params"] = std::move(params);
  return m;
}

// The id is copied as JSON, so a string id goes back as a string and a number as a number. The
// member is "result" or "error".
Json reply(const Json& id, const char* member, Json value) {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = id;
  m[member] = std::move(value);
  return m;
}

// The state of one turn. Its references point to objects in Turn, so it must not outlive that
// call. Turn fills it by position, so reordering the fields means changing that initializer as
// well.
struct acpTurn {
  const ACP& agent;
  const Context& ctx;  // the derived context
  const Toolbox& tools;
  const UpdateFunc& update;
  agentChild& child;
  std::string& session;  // guarded by the child's write lock
  std::string work;
  std::string address;
  std::string token;
  std::string prompt;
  std::string answer;
  // Set only by finish after a successful end, which is what lets the read loop stop. Failures
  // leave the loop through their status instead.
  bool done = false;

  Status send(const Json& m) { return child.Send(ctx, m); }
  Status handle(std::string_view line);
  Status respond(const acpMessage& m);
  Status finish(std::string_view stopReason);
};

// A message with a method is a request or notification from the agent, and one without is a
// response to us. A line that does not parse is skipped, so stray output does not end the turn.
Status acpTurn::handle(std::string_view line) {
  std::optional<acpMessage> m = parseACPMessage(line);
  if (!m) return Ok();
  if (!m->method.empty()) {
    if (m->method == "session/update") {
      const Json* u = m->params.is_object() ? fold(m->params, "update") : nullptr;
      if (u == nullptr || !u->is_object()) return Ok();
      const Json* content = fold(*u, "content");
      if (content != nullptr && !content->is_object()) return Ok();
      std::optional<std::string> kind = foldText(*u, "sessionUpdate");
      std::optional<std::string> type, text;
      if (content != nullptr) {
        type = foldText(*content, "type");
        text = foldText(*content, "text");
      }
      // Without a content object, type and text stay unset, so the update is ignored here. Updates
      // other than text chunks of the agent's message are dropped in the same way.
      if (!kind || !type || !text || *kind != "agent_message_chunk" || *type != "text") {
        return Ok();
      }
      // The chunk is kept as well as streamed, because finish inspects the full text and Turn
      // returns it. Chunks "Hel" and "lo" give "Hello".
      answer += *text;
      Update delta;
      delta.Delta = *text;
      return update(delta);
    }
    // Without an id there is nothing to reply to, so other notifications end here.
    if (!m->id) return Ok();
    if (m->method == "session/request_permission") {
      Json result = Json::object();
      result["outcome"] = agent.permission(m->params, &tools);
      return send(reply(*m->id, "result", std::move(result)));
    }
    // Code -32601 is JSON-RPC's "method not found". Replying, rather than staying silent, keeps an
    // agent from waiting for an answer to a request this client does not support.
    Json err = Json::object();
    err["code"] = -32601;
    err["message"] = "not supported by Vantel";
    return send(reply(*m->id, "error", std::move(err)));
  }
  if (m->error) {
    // This code is tested before the general case so the user gets advice about the key in place
    // of the agent's own text.
    if (m->error->code == -32000) {
      return Fail(agent.Name + " needs authentication: check the API key in the agent settings");
    }
    return Fail(agent.Name + ": " + cutMarked(m->error->message, kACPErrorBytes));
  }
  return respond(*m);
}

// Moves the handshake on by one step per response: initialize, then authenticate if a method is
// set, then the session, then the prompt, then the end.
Status acpTurn::respond(const acpMessage& m) {
  const std::string id = idText(m.id ? &*m.id : nullptr);
  // With Auth set, response 1 leads to authenticate and response 2 opens the session. With Auth
  // empty, response 1 falls through to the next branch and opens the session directly.
  if (id == std::to_string(kInitializeID) && !agent.Auth.empty()) {
    Json params = Json::object();
    params["methodId"] = agent.Auth;
    return send(message(kAuthenticateID, "authenticate", std::move(params)));
  }
  if (id == std::to_string(kInitializeID) || id == std::to_string(kAuthenticateID)) {
    Json header = Json::object();
    header["name"] = "Authorization";
    header["value"] = "Bearer " + token;
    Json server = Json::object();
    server["type"] = "http";
    server["name"] = "vantel";
    server["url"] = address;
    server["headers"] = Json::array({std::move(header)});
    Json params = Json::object();
    params["cwd"] = work;
    params["mcpServers"] = Json::array({std::move(server)});
    return send(message(kSessionID, "session/new", std::move(params)));
  }
  if (id == std::to_string(kSessionID)) {
    if (!m.result.is_object()) return Fail(agent.Name + ": the session answer is not an object");
    std::optional<std::string> sid = foldText(m.result, "sessionId");
    if (!sid) return Fail(agent.Name + ": the session id is not a string");
    if (sid->empty()) return Fail(agent.Name + " did not return a session");
    Json block = Json::object();
    block["type"] = "text";
    block["text"] = prompt;
    Json params = Json::object();
    params["sessionId"] = *sid;
    params["prompt"] = Json::array({std::move(block)});
    // Storing the id and sending the prompt under one lock means the watcher sees either no
    // session or one whose prompt send was already attempted. A cancel can therefore not slip in
    // ahead of the prompt. SendLocked is used because the lock is already held.
    std::lock_guard lock(child.writeLock());
    session = *sid;
    return child.SendLocked(ctx, message(kPromptID, "session/prompt", std::move(params)));
  }
  if (id == std::to_string(kPromptID)) {
    std::string reason;
    // A missing or non-text reason becomes empty, which finish reports as an early stop.
    if (m.result.is_object()) reason = foldText(m.result, "stopReason").value_or("");
    return finish(reason);
  }
  return Ok();
}

// Only "end_turn" can succeed. Any other reason fails the turn even if chunks have already been
// streamed.
Status acpTurn::finish(std::string_view stopReason) {
  if (stopReason == "cancelled") return Fail(kCanceled);
  if (stopReason != "end_turn") {
    return Fail(agent.Name + " stopped the answer early (" + std::string(stopReason) + ")");
  }
  const std::string_view trimmed = trimSpace(answer);
  // The agent can end normally with its own error as the answer text. Only the start of the
  // trimmed answer is tested, so an answer that quotes the phrase further on is still accepted.
  if (trimmed.starts_with(kExecutorError)) {
    if (trimmed.find("API_KEY_INVALID") != std::string_view::npos) {
      return Fail(agent.Name +
                  ": the Gemini API rejected the API key. Replace it in the agent settings");
    }
    return Fail(agent.Name + ": " + cutMarked(trimmed.substr(kWarningSign.size()), kACPErrorBytes));
  }
  done = true;
  return Ok();
}

// The match is exact. A kind not listed, including an empty one, is not yet allowed: permission
// still compares the tool name.
bool refusedKind(std::string_view kind) {
  for (std::string_view k : {"execute", "edit", "delete", "move", "fetch"}) {
    if (kind == k) return true;
  }
  return false;
}

}  // namespace

// For example, "mcp__vantel__run_query (vantel MCP Server)" gives "run_query". Only one prefix is
// removed, so "vantel.vantel.x" gives "vantel.x". The result is a view into the title, which must
// outlive it.
std::string_view permissionTool(std::string_view title) {
  std::string_view t = trimSpace(title);
  for (std::string_view prefix : {"mcp__vantel__", "vantel.", "vantel/", "vantel__"}) {
    if (t.starts_with(prefix)) {
      t.remove_prefix(prefix.size());
      break;
    }
  }
  constexpr std::string_view suffix = " (vantel MCP Server)";
  if (t.ends_with(suffix)) t.remove_suffix(suffix.size());
  return t;
}

// The decision starts as a refusal and changes only when the kind is not refused and the stripped
// title equals a tool's name. A null toolbox therefore refuses every call.
Json ACP::permission(const Json& params, const Toolbox* toolbox) const {
  std::string kind, title;
  const Json* options = nullptr;
  if (params.is_object()) {
    const Json* call = fold(params, "toolCall");
    if (call != nullptr && call->is_object()) {
      kind = foldText(*call, "kind").value_or("");
      title = foldText(*call, "title").value_or("");
    }
    options = fold(params, "options");
  }
  // Only a call that is exactly one of the offered tools, under the names the agents give the
  // bridge's tools, is let through; a title that merely mentions one may be any file or search.
  std::string want = "reject_once";
  if (!refusedKind(kind) && toolbox != nullptr) {
    const std::string_view name = permissionTool(title);
    for (const Tool& t : toolbox->Tools()) {
      if (t.Name == name) want = "allow_once";
    }
  }
  // If no option has the wanted kind, the outcome is "cancelled". An agent that offers only
  // "allow_always" is thus never given that wider permission.
  if (options != nullptr && options->is_array()) {
    for (const Json& o : *options) {
      if (!o.is_object()) continue;
      if (foldText(o, "kind").value_or("") != want) continue;
      const Json* id = fold(o, "optionId");
      Json out = Json::object();
      out["outcome"] = "selected";
      out["optionId"] = id != nullptr ? *id : Json("");
      return out;
    }
  }
  return Json{{"outcome", "cancelled"}};
}

std::optional<acpMessage> parseACPMessage(std::string_view line) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  Json j = Json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  acpMessage m;
  if (const Json* id = memberFold(j, "id")) m.id = *id;
  std::optional<std::string> method = foldText(j, "method");
  if (!method) return std::nullopt;
  m.method = std::move(*method);
  if (const Json* p = memberFold(j, "params")) m.params = *p;
  if (const Json* r = memberFold(j, "result")) m.result = *r;
  // A null error counts as no error, so a response holding both a result and a null error is a
  // success. A missing code stays 0, while one that is not an integer rejects the whole line.
  if (const Json* e = fold(j, "error")) {
    if (!e->is_object()) return std::nullopt;
    acpMessage::failure f;
    if (const Json* code = fold(*e, "code")) {
      if (!code->is_number_integer()) return std::nullopt;
      f.code = code->get<int64_t>();
    }
    std::optional<std::string> text = foldText(*e, "message");
    if (!text) return std::nullopt;
    f.message = std::move(*text);
    m.error = std::move(f);
  }
  return m;
}

Result<std::string> ACP::Turn(const Context& parent, std::string_view system,
                              const std::vector<Message>& messages, Toolbox* toolbox,
                              const UpdateFunc& update) {
  auto [ctx, cancel] = WithCancel(parent);
  // An empty toolbox takes the place of a null pointer, so the bridge and the turn state can hold
  // a reference. It is declared out here to outlive both.
  Toolbox none;
  Toolbox& tools = toolbox != nullptr ? *toolbox : none;
  Result<bridgeStart> bridge = startBridge(ctx, cancel, tools);
  if (!bridge) {
    cancel();
    return Fail(bridge.error());
  }
  // Runs the rest of the turn; the bridge is closed and the context cancelled after it.
  auto run = [&]() -> Result<std::string> {
    // A failure in the macro returns from the lambda only, so the bridge is still closed and the
    // context cancelled below.
    VANTEL_TRY(agentFolder folder, agentFolder::Make());
    const std::string work = folder.path() + "/work";
    if (::mkdir(work.c_str(), 0700) != 0) {
      return Fail("mkdir " + work + ": " + std::strerror(errno));
    }
    // This is a copy, so the extra arguments of one turn do not pile up in the provider.
    std::vector<std::string> args = Args;
    if (Prepare) {
      VANTEL_TRY(std::vector<std::string> extra, Prepare(folder.path()));
      args.insert(args.end(), extra.begin(), extra.end());
    }
    Update starting;
    starting.Status = "Starting " + Name;
    VANTEL_TRY_STATUS(update(starting));
    Result<std::unique_ptr<agentChild>> started =
        agentChild::Start(Command, args, work, agentEnvironment(Env));
    if (!started) {
      return Fail(Name + " could not start: install it and put " + Command + " on PATH");
    }
    agentChild& child = **started;
    std::string session;
    acpTurn turn{
        *this, ctx, tools, update, child, session, work, bridge->address, bridge->bridge->token,
        {},    {},  false};
    // The session request has no field for a system prompt here, so the instructions, the note on
    // tools and the transcript all travel in the one text block.
    turn.prompt =
        "Instructions from the SQL client (follow them over any default behavior):\n" +
        std::string(system) +
        "\n\nThe app's tools are on the MCP server named vantel. You have no other tools.\n\n" +
        transcript(messages);

    // The watcher: when the turn's context ends, asks the agent to cancel a known session,
    // then kills it.
    std::thread watcher([&child, &session, c = ctx] {
      // This also returns after the cancel at the end of a normal turn, so the thread does not
      // outlive the turn.
      c.Wait();
      {
        std::lock_guard lock(child.writeLock());
        if (!session.empty()) {
          // The turn's context has already ended, so the message needs a fresh one. The one-second
          // limit keeps it from holding up the kill for long.
          auto [wctx, wcancel] = WithTimeout(Context::Background(), std::chrono::seconds(1));
          (void)child.SendLocked(
              wctx, message(std::nullopt, "session/cancel", Json{{"sessionId", session}}));
          wcancel();
        }
      }
      child.Kill();
    });

    auto loop = [&]() -> Status {
      Json init = Json::object();
      init["protocolVersion"] = 1;
      init["clientCapabilities"] = Json{
          {"fs", Json{{"readTextFile", false}, {"writeTextFile", false}}}, {"terminal", false}};
      init["clientInfo"] = Json{{"name", "vantel"}, {"title", "Vantel"}, {"version", "0.2.0"}};
      VANTEL_TRY_STATUS(turn.send(message(kInitializeID, "initialize", std::move(init))));
      while (!turn.done) {
        Result<std::optional<std::string>> line = child.ReadLine(ctx, kACPLineBytes);
        if (!line) return Fail(line.error());
        // No line means the output has ended. The context is checked first, so a cancelled turn is
        // reported as such and not as a vanished agent.
        if (!*line) {
          if (Status e = ctx.Err(); !e) return Fail(e.error());
          return Fail(Error::Of(kAgentGone));
        }
        VANTEL_TRY_STATUS(turn.handle(**line));
      }
      return Ok();
    };
    Status outcome = loop();
    // An agent that exits at once may be gone before the first message is written.
    if (!outcome && outcome.error().Is(kAgentGone)) {
      outcome = Fail(Name + " ended before answering; check that it is installed and up to date");
    }
    // A bridge failure overrides any outcome, even a finished answer. A context error replaces
    // only another failure, so an answer completed just before a cancel is kept.
    if (Status f = bridge->bridge->failure(); !f) {
      outcome = Fail(f.error());
    } else if (!outcome) {
      if (Status e = ctx.Err(); !e) outcome = Fail(e.error());
    }
    // A turn cut short lets the watcher ask for the cancel before stdin closes.
    if (ctx.IsDone()) watcher.join();
    child.Finish();
    folder.Remove();
    bridge->close();
    // The watcher waits for the context to end, so joining it before this call could block
    // forever.
    cancel();
    // The thread may have been joined already above, and joining it a second time would throw.
    if (watcher.joinable()) watcher.join();
    if (!outcome) return Fail(outcome.error());
    return std::move(turn.answer);
  };
  Result<std::string> out = run();
  // This covers the early returns in run. On the full path both calls run a second time, so both
  // have to accept being repeated.
  bridge->close();
  cancel();
  return out;
}

}  // namespace vantel::agent
