/*
 * Runs a chat turn by exchanging JSON messages, one per line, with a child process. Codex::Turn
 * starts the child, sends "initialize" and then loops, handing each line it reads to
 * codexTurn::handle. The replies drive the rest: the answer to "initialize" triggers
 * "thread/start", whose answer triggers "turn/start", after which notifications add to the answer
 * and tool calls run through the toolbox. The loop ends when "turn/completed" sets done, or at the
 * first failure. The codexTurn object carries the state between lines, and its tool list must be
 * filled before the first line is handled.
 */
#include "sqlagent/providers/codex.h"

#include <utility>

#include "dbclient/sql/text.h"
#include "sqlagent/providers/agent_child.h"
#include "sqlagent/providers/json_fields.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

namespace {

// Ids of the three requests sent here; handleResponse recognises an answer by them. They must stay
// distinct, or an answer would trigger the wrong next step. Tool calls carry ids chosen by the
// server, which are echoed and not compared with these.
constexpr int kInitializeID = 1;
constexpr int kThreadID = 2;
constexpr int kTurnID = 3;

Json request(int id, std::string_view method, Json params) {
  Json m = Json::object();
  m["id"] = id;
  m["method"] = method;
  m["params"] = std::move(params);
  return m;
}

// Treats a member that is present but null like a missing one, so callers test one pointer for
// both cases.
const Json* fold(const Json& object, std::string_view key) {
  const Json* v = memberFold(object, key);
  return v != nullptr && !v->is_null() ? v : nullptr;
}

// A text member matched without regard to case: empty when missing or null, an error when of
// another type.
Result<std::string> foldText(const Json& object, std::string_view key) {
  const Json* v = fold(object, key);
  if (v == nullptr) return std::string();
  if (!v->is_string()) return Fail("member " + std::string(key) + " is not a string");
  return v->get<std::string>();
}

// Parsing runs with exceptions off, so malformed text comes back as a discarded value and becomes
// an ordinary error. Lists and bare values are refused too, because the callers look up members.
Result<Json> parseObject(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return Fail("not valid JSON");
  if (!j.is_object()) return Fail("not a JSON object");
  return j;
}

// What one turn keeps between lines.
struct codexTurn {
  // The references and the view point at Turn's arguments and its child process, so this object
  // must not outlive that call.
  const Context& ctx;
  std::string_view system;
  const std::vector<Message>& messages;
  Toolbox* toolbox;
  const UpdateFunc& update;
  agentChild& child;
  std::string cwd;
  // Sent with "thread/start" when the answer to "initialize" is handled, so Turn fills it before
  // it reads any line.
  Json tools = Json::array();
  std::string answer;
  bool done = false;

  // One line; done is set when the turn completed.
  Status handle(std::string_view line);
  Status handleMethod(const codexMessage& m);
  Status handleResponse(const codexMessage& m);
};

// The error is tested before the method, so a line carrying an error ends the turn whatever else
// it holds. An error object without a message still counts, since parseCodexMessage then sets an
// empty text. A line with neither error nor method is taken as a response.
Status codexTurn::handle(std::string_view line) {
  Result<codexMessage> m = parseCodexMessage(line);
  if (!m) return Fail(Error::Wrap("invalid Codex protocol message", m.error()));
  if (m->error) return Fail("Codex: " + db::ErrorText(Error(*m->error)));
  if (!m->method.empty()) return handleMethod(*m);
  return handleResponse(*m);
}

Status codexTurn::handleMethod(const codexMessage& m) {
  if (m.method == "item/completed") {
    // An item that is missing, of another type or malformed is skipped instead of failing the
    // turn, since the server reports other kinds of finished items here as well.
    const Json* item = m.params.is_object() ? fold(m.params, "item") : nullptr;
    if (item == nullptr || !item->is_object()) return Ok();
    Result<std::string> type = foldText(*item, "type");
    Result<std::string> text = foldText(*item, "text");
    if (!type || !text || *type != "agentMessage" || text->empty()) return Ok();
    // Blank lines go between messages in the answer but after each one in the updates: messages
    // "a" and "b" give the answer "a\n\nb" and the deltas "a\n\n" and "b\n\n".
    if (!answer.empty()) answer += "\n\n";
    answer += *text;
    Update u;
    u.Delta = *text + "\n\n";
    return update(u);
  }
  if (m.method == "item/tool/call") {
    if (!m.params.is_object()) return Fail("Codex tool call: params are not an object");
    VANTEL_TRY(std::string tool, foldText(m.params, "tool"));
    const Json* args = fold(m.params, "arguments");
    // Missing or null arguments reach the toolbox as an empty text, not as "{}".
    const std::string argText = args != nullptr ? GoJSON(*args) : std::string();
    if (toolbox == nullptr) return Fail("Codex called " + tool + " in a turn without tools");
    VANTEL_TRY(std::string out, toolbox->Call(ctx, tool, argText));
    Json item = Json::object();
    item["type"] = "inputText";
    item["text"] = out;
    Json result = Json::object();
    // Success is judged by the first bytes of the output, without parsing it: {"error":"x"} gives
    // false, {"rows":[]} gives true. A tool result must therefore not begin with an "error" member
    // unless it is a failure.
    result["success"] = !out.starts_with(R"({"error")");
    result["contentItems"] = Json::array({std::move(item)});
    Json reply = Json::object();
    // The server's id goes back unchanged, number or text, so that it can match the reply to its
    // call.
    reply["id"] = m.id ? *m.id : Json();
    reply["result"] = std::move(result);
    return child.Send(ctx, reply);
  }
  if (m.method == "turn/completed") {
    const Json* turn = m.params.is_object() ? fold(m.params, "turn") : nullptr;
    if (turn != nullptr && !turn->is_object()) return Fail("Codex turn: not an object");
    // Stands in for a missing turn, which then has an empty status and ends as a failure below,
    // not as a completed turn.
    const Json empty = Json::object();
    const Json& t = turn != nullptr ? *turn : empty;
    VANTEL_TRY(std::string status, foldText(t, "status"));
    const Json* err = fold(t, "error");
    if (err != nullptr && !err->is_object()) return Fail("Codex turn error: not an object");
    // Checked before the error's message is used, so a completed turn succeeds even when it
    // carries an error object.
    if (status == "completed") {
      done = true;
      return Ok();
    }
    if (err != nullptr) {
      VANTEL_TRY(std::string message, foldText(*err, "message"));
      return Fail(message);
    }
    return Fail("Codex turn " + status);
  }
  // An id marks a request, and the server would wait for a reply that no branch here can give, so
  // the turn fails. Unknown notifications have no id and are ignored.
  if (m.id) return Fail("Codex requested unsupported capability " + m.method);
  return Ok();
}

// Advances the handshake by one step per answer. Ids are compared as text. An answer with any
// other id, including the one to "turn/start", needs no action because progress then arrives as
// notifications.
Status codexTurn::handleResponse(const codexMessage& m) {
  const std::string id = idText(m.id ? &*m.id : nullptr);
  if (id == std::to_string(kInitializeID)) {
    Json initialized = Json::object();
    initialized["method"] = "initialized";
    initialized["params"] = Json::object();
    // The notification has to go out before "thread/start": it closes the handshake that
    // "initialize" opened.
    VANTEL_TRY_STATUS(child.Send(ctx, initialized));
    Json params = Json::object();
    params["cwd"] = cwd;
    params["ephemeral"] = true;
    params["sandbox"] = "read-only";
    // Approval requests would arrive as methods that handleMethod does not know and would end the
    // turn, so the server is told not to ask.
    params["approvalPolicy"] = "never";
    params["baseInstructions"] = system;
    params["dynamicTools"] = tools;
    return child.Send(ctx, request(kThreadID, "thread/start", std::move(params)));
  }
  if (id == std::to_string(kThreadID)) {
    const Json* thread = m.result.is_object() ? fold(m.result, "thread") : nullptr;
    // A null or missing result passes this test and is reported below as a missing thread ID; a
    // result of another type is reported here.
    if (!m.result.is_null() && !m.result.is_object()) return Fail("Codex thread: not an object");
    if (thread != nullptr && !thread->is_object()) return Fail("Codex thread: not an object");
    std::string threadID;
    if (thread != nullptr) {
      VANTEL_TRY(threadID, foldText(*thread, "id"));
    }
    if (threadID.empty()) return Fail("Codex did not return a thread ID");
    Json input = Json::object();
    input["type"] = "text";
    input["text"] = transcript(messages);
    Json params = Json::object();
    params["threadId"] = threadID;
    params["input"] = Json::array({std::move(input)});
    return child.Send(ctx, request(kTurnID, "turn/start", std::move(params)));
  }
  return Ok();
}

}  // namespace

// Built on the first call and shared afterwards. Every override gets its own "-c", so the list
// runs "app-server", "-c", "mcp_servers={}", "-c", "hooks={}" and so on, 31 entries for the 15
// overrides. The quotes around disabled belong to the argument itself.
const std::vector<std::string>& codexArgs() {
  static const std::vector<std::string> args = [] {
    std::vector<std::string> a = {"app-server"};
    for (const char* o :
         {"mcp_servers={}", "hooks={}", "notify=[]", "features.shell_tool=false",
          "features.view_image=false", "features.apps=false", "features.plugins=false",
          "features.multi_agent=false", "features.js_repl=false", "features.hooks=false",
          "features.multi_agent_v2=false", "features.goals=false",
          "tools.experimental_request_user_input.enabled=false", "features.code_mode=false",
          "web_search=\"disabled\""}) {
      a.emplace_back("-c");
      a.emplace_back(o);
    }
    return a;
  }();
  return args;
}

Result<codexMessage> parseCodexMessage(std::string_view line) {
  VANTEL_TRY(Json j, parseObject(line));
  codexMessage m;
  // Uses memberFold and not fold, so an id that is present but null still sets m.id and the line
  // counts as a request.
  if (const Json* id = memberFold(j, "id")) m.id = *id;
  VANTEL_TRY(m.method, foldText(j, "method"));
  if (const Json* p = memberFold(j, "params")) m.params = *p;
  if (const Json* r = memberFold(j, "result")) m.result = *r;
  if (const Json* e = fold(j, "error")) {
    if (!e->is_object()) return Fail("member error is not an object");
    VANTEL_TRY(std::string message, foldText(*e, "message"));
    m.error = std::move(message);
  }
  return m;
}

// The roles "user", "assistant", "user" with the texts a, b, c give the heading, "[user] a",
// "[assistant] b", then "Current message:" and c. A single message goes out bare, without heading
// or role.
std::string transcript(const std::vector<Message>& messages) {
  if (messages.empty()) return {};
  if (messages.size() == 1) return messages.front().Text;
  std::string out = "Earlier exchanges (history; requery before stating current values):\n";
  for (size_t i = 0; i + 1 < messages.size(); ++i) {
    out += "[" + messages[i].Role + "] " + messages[i].Text + "\n\n";
  }
  out += "Current message:\n";
  out += messages.back().Text;
  return out;
}

Result<std::string> Codex::Turn(const Context& ctx, std::string_view system,
                                const std::vector<Message>& messages, Toolbox* toolbox,
                                const UpdateFunc& update) {
  VANTEL_TRY(agentFolder folder, agentFolder::Make());
  // Whatever the reason for a failed start, the user gets the one sentence that names the
  // installation and login steps.
  Result<std::unique_ptr<agentChild>> started =
      agentChild::Start("codex", codexArgs(), folder.path(), agentEnvironment());
  if (!started) return Fail(std::string(kCodexStartFailed));
  agentChild& child = **started;
  // The process belongs to the turn's context.
  AfterCancelHandle bound = AfterCancel(ctx, [&child] { child.Kill(); });

  // Aggregate initialisation: the values must follow the order in which codexTurn declares its
  // members.
  codexTurn turn{ctx,   system,        messages,      toolbox, update,
                 child, folder.path(), Json::array(), {},      false};
  // The steps that can fail sit in a lambda, so an early return from any of them still reaches the
  // clean-up below.
  auto run = [&]() -> Status {
    Update starting;
    starting.Status = "Starting Codex";
    VANTEL_TRY_STATUS(update(starting));
    Json init = Json::object();
    init["clientInfo"] = Json{{"name", "vantel"}, {"title", "Vantel"}, {"version", "0.2.0"}};
    init["capabilities"] = Json{{"experimentalApi", true}};
    VANTEL_TRY_STATUS(child.Send(ctx, request(kInitializeID, "initialize", std::move(init))));
    // Filling the list after "initialize" was sent is early enough, because its answer is not
    // handled until the loop below reads it.
    if (toolbox != nullptr) {
      for (const Tool& t : toolbox->Tools()) {
        Json tool = Json::object();
        tool["type"] = "function";
        tool["name"] = t.Name;
        tool["description"] = t.Description;
        tool["inputSchema"] = Json::parse(t.Parameters.dump());
        turn.tools.push_back(std::move(tool));
      }
    }
    while (!turn.done) {
      Result<std::optional<std::string>> line = child.ReadLine(ctx, kCodexLineBytes);
      if (!line) return Fail(line.error());
      // A line result without a value means the output ended, here before the turn completed.
      if (!*line) return Fail(std::string(kCodexDisconnected));
      VANTEL_TRY_STATUS(turn.handle(**line));
    }
    return Ok();
  };
  Status outcome = run();
  // Codex that exits at once may be gone before the first message is written.
  if (!outcome && outcome.error().Is(kAgentGone)) outcome = Fail(std::string(kCodexDisconnected));
  // The cancel callback refers to the child, so it is detached before the process is finished and
  // long before the child is destroyed.
  bound.Stop();
  child.Finish();
  folder.Remove();
  // Cancelling kills the child, which shows up in the loop as a lost connection. The context's own
  // error is therefore returned ahead of the outcome.
  if (Status e = ctx.Err(); !e) return Fail(e.error());
  if (!outcome) return Fail(outcome.error());
  return std::move(turn.answer);
}

}  // namespace vantel::agent
