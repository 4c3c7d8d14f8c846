/*
 * Answers a question through OpenAI's Responses API, in one or more streamed requests. Turn puts
 * the conversation in an openAIStep and hands it to runTurn; each step builds a body, posts it
 * through OpenAI::stream and lets an eventReader turn the lines into text, usage and output items.
 * The items and the tool outputs are appended to the step's input, and the whole input is sent
 * again with the next request, since nothing is stored at the service. The built-in root can be
 * overridden for the process, under a mutex.
 */
#include "sqlagent/providers/openai.h"

#include <mutex>
#include <optional>

#include "sqlagent/providers/json_fields.h"
#include "sqlagent/providers/stream_lines.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

constexpr size_t kQuotedBytes = 300;

std::mutex rootMu;
// Callers hold rootMu for as long as they use the reference.
std::string& rootOverride() {
  static std::string root;
  return root;
}

// Returns a copy, so the root stays valid after the lock is released even if the override changes.
std::string builtInRoot() {
  std::lock_guard lock(rootMu);
  return rootOverride().empty() ? std::string(kOpenAIRoot) : rootOverride();
}

Error invalidEvent() { return Error("invalid OpenAI stream event"); }

// Whether the event's members have the types the reader relies on.
bool wellTyped(const Json& event) {
  using T = Json::value_t;
  if (!typed(event, "type", T::string) || !typed(event, "delta", T::string) ||
      !typed(event, "item", T::object) || !typed(event, "message", T::string) ||
      !typed(event, "code", T::string) || !typed(event, "response", T::object)) {
    return false;
  }
  // `member` gives an empty object for anything missing, so the nested checks below pass when
  // their parent is absent and need no null tests.
  const Json& response = member(event, "response");
  const Json& error = member(response, "error");
  const Json& usage = member(response, "usage");
  return typed(response, "error", T::object) && typed(error, "code", T::string) &&
         typed(error, "message", T::string) && typed(response, "incomplete_details", T::object) &&
         typed(member(response, "incomplete_details"), "reason", T::string) &&
         typed(response, "usage", T::object) && typed(usage, "input_tokens", T::number_integer) &&
         typed(usage, "output_tokens", T::number_integer) &&
         typed(usage, "input_tokens_details", T::object) &&
         typed(member(usage, "input_tokens_details"), "cached_tokens", T::number_integer);
}

// The events of one request, in the order they stream.
class eventReader {
 public:
  // Keeps a reference to `update`, which must outlive the reader.
  eventReader(bool plan, const UpdateFunc& update) : plan_(plan), update_(update) {}

  // One line; kReadDone once the reading stops.
  Status line(std::string_view line) {
    // Other lines of the event stream, such as "event:" names and blank separators, are skipped;
    // the type is taken from the JSON itself.
    if (!line.starts_with("data:")) return Ok();
    const std::string_view data = trimSpace(line.substr(5));
    // Ends the reading without setting complete_, so a "[DONE]" that comes before
    // "response.completed" is not taken for a finished answer.
    if (data == "[DONE]") return Fail(kReadDone);
    const Json event = Json::parse(data, nullptr, false);
    if (event.is_discarded() || !event.is_object() || !wellTyped(event)) {
      return fail(invalidEvent());
    }
    const std::string type = textOf(event, "type");
    const Json& response = member(event, "response");
    if (type == "response.output_text.delta") {
      const std::string piece = textOf(event, "delta");
      out_.text += piece;
      if (piece.empty()) return Ok();
      Update u;
      u.Delta = piece;
      return emit(u);
    }
    if (type == "response.output_item.done") {
      if (const auto it = event.find("item"); it != event.end() && it->is_object()) {
        // Items of every type are kept, not just function calls, because step sends them back as
        // part of the next input.
        out_.items.push_back(*it);
      }
      return Ok();
    }
    if (type == "response.completed") {
      if (const auto it = response.find("usage"); it != response.end() && it->is_object()) {
        Update u;
        u.Usage = agent::Usage{countOf(*it, "input_tokens"),
                               countOf(member(*it, "input_tokens_details"), "cached_tokens"), 0,
                               countOf(*it, "output_tokens")};
        // If the update fails, this returns with failure_ set and complete_ still false, so the
        // answer is not reported as finished.
        VANTEL_TRY_STATUS(emit(u));
      }
      complete_ = true;
      return Fail(kReadDone);
    }
    if (type == "response.incomplete") {
      std::string reason = textOf(member(response, "incomplete_details"), "reason");
      if (reason.empty()) reason = "unknown reason";
      return fail(Error("OpenAI stopped the answer early (" + reason + ")"));
    }
    // Errors inside the stream come after a 200 status, so apiError gets status 0 and decides by
    // code and message alone.
    if (type == "response.failed") {
      const Json& error = member(response, "error");
      return fail(apiError(plan_, 0, textOf(error, "code"), textOf(error, "message")));
    }
    if (type == "error") {
      return fail(apiError(plan_, 0, textOf(event, "code"), textOf(event, "message")));
    }
    return Ok();
  }

  bool complete() const { return complete_; }
  std::optional<stepFailure>& failure() { return failure_; }
  OpenAI::streamed take() { return std::move(out_); }

 private:
  // Stores the real error and returns kReadDone; the caller must look at failure() to tell this
  // stop from a normal end.
  Status fail(Error err) {
    failure_ = stepFailure{std::move(err), false, Duration::zero()};
    return Fail(kReadDone);
  }
  // A failing callback ends the reading, and its own error becomes the step's failure.
  Status emit(const Update& u) {
    if (Status s = update_(u); !s) return fail(std::move(s).error());
    return Ok();
  }

  bool plan_;
  const UpdateFunc& update_;
  bool complete_ = false;
  std::optional<stepFailure> failure_;
  OpenAI::streamed out_;
};

// A plan usage limit or an exhausted quota: waiting does not help.
bool final(std::string_view code) {
  // The prefix covers both plan codes that apiError names, and others of the same family.
  return code.starts_with("subscription_sharing") || code == "insufficient_quota";
}

}  // namespace

// An empty root brings kOpenAIRoot back.
void setOpenAIRootForTests(std::string root) {
  std::lock_guard lock(rootMu);
  rootOverride() = std::move(root);
}

// Plan limit codes are tested first because they hold whatever the status is, including the 0
// passed for stream events. The service's own message is quoted only when no fixed sentence fits,
// cut to kQuotedBytes.
Error apiError(bool plan, int status, std::string_view code, std::string_view message) {
  if (code == "subscription_sharing_usage_limit_exceeded" ||
      code == "subscription_sharing_usage_unavailable") {
    return Error("ChatGPT plan usage limit reached for this app. Manage usage at " +
                 std::string(kChatGPTUsagePage) + ", or use an API key");
  }
  if (status == 401 && plan) {
    return Error("ChatGPT sign-in expired or was revoked. Sign in again in the agent sidebar");
  }
  if (status == 401) return Error("OpenAI rejected the API key. Replace it in the agent sidebar");
  if (status == 429) return Error("OpenAI rate limit reached; try again shortly");
  const std::string_view said = message.empty() ? StatusText(status) : message;
  return Error("OpenAI: " + cutBytes(said, kQuotedBytes));
}

// Wraps all the tools in one namespace entry, whose description depends on whether the toolbox is
// supervised. Without a toolbox the result is JSON null.
Json namespaceTool(const Toolbox* toolbox) {
  if (toolbox == nullptr) return Json();
  Json functions = Json::array();
  for (const Tool& t : toolbox->Tools()) {
    functions.push_back(Json{{"type", "function"},
                             {"name", t.Name},
                             {"description", t.Description},
                             {"parameters", Json(t.Parameters)},
                             {"strict", false}});
  }
  return Json::array({Json{{"type", "namespace"},
                           {"name", "vantel"},
                           {"description", toolbox->supervised() ? kToolsWrite : kToolsReadOnly},
                           {"tools", std::move(functions)}}});
}

// Sends one request and sorts out how it ended. What the reader saw is judged before the
// transfer's own result, because the reader stops a transfer on purpose by returning an error
// status.
std::expected<OpenAI::streamed, stepFailure> OpenAI::stream(const Context& ctx,
                                                            const std::string& body,
                                                            const UpdateFunc& update) const {
  auto failed = [](Error e) { return std::unexpected(stepFailure{std::move(e), false, {}}); };
  // Asked for on each request, so later steps of a long turn can get a renewed token.
  Result<std::string> token = Token ? Token(ctx) : Result<std::string>(std::string());
  if (!token) return failed(std::move(token).error());

  // A plan turn ignores Base, so its token goes to the built-in root only.
  std::string root = Base.empty() || Plan ? builtInRoot() : Base;
  // One trailing slash is dropped: a base ending in "/v1/" gives "/v1/responses", not
  // "/v1//responses".
  if (root.ends_with('/')) root.pop_back();
  HttpRequest request;
  request.method = "POST";
  request.url = root + "/responses";
  request.headers = {{"Authorization", "Bearer " + *token},
                     {"Content-Type", "application/json"},
                     {"Accept", "text/event-stream"}};
  request.body = body;

  eventReader events(Plan, update);
  streamLines lines([&](std::string_view line) { return events.line(line); });
  const modelExchange got = sendModelRequest(
      ctx, modelClient(), request, [](const HttpResponseHead& head) { return head.status == 200; },
      [&](std::string_view chunk) { return lines.feed(chunk); });
  const int status = got.head.status;

  if (events.failure()) return std::unexpected(std::move(*events.failure()));
  if (events.complete()) return events.take();
  // No status means no response came. A cancelled context is reported as such and not as a network
  // fault.
  if (!got.sent && status == 0) {
    if (!ctx.Err()) return failed(ctx.Err().error());
    return failed(Error("could not reach OpenAI; check the network"));
  }
  if (status != 200) {
    const Json parsed = Json::parse(got.errorBody, nullptr, false);
    const Json& error = member(parsed, "error");
    const std::string code = textOf(error, "code");
    Error err = apiError(Plan, status, code, textOf(error, "message"));
    // A limit that waiting cannot lift skips httpFailure, which is given the response head along
    // with the error.
    if (final(code)) return failed(std::move(err));
    return std::unexpected(httpFailure(got.head, std::move(err)));
  }
  if (!ctx.Err()) return failed(ctx.Err().error());
  if (got.sent) {
    // finish() can still deliver a last line, so failure and completion are both checked again. A
    // failed status alone is no error here, since completion also returns kReadDone.
    if (Status s = lines.finish(); !s && events.failure()) {
      return std::unexpected(std::move(*events.failure()));
    }
    if (events.complete()) return events.take();
  } else if (!got.sent.error().Is(kStreamCut) && !got.sent.error().Is(kReadDone)) {
    return failed(Error::Wrap("reading the OpenAI stream", got.sent.error()));
  }
  return failed(Error("the OpenAI stream ended before the answer completed"));
}

openAIStep::openAIStep(OpenAI o, std::string_view system, const std::vector<Message>& messages,
                       Json tools)
    : o_(std::move(o)), instructions_(system), tools_(std::move(tools)) {
  for (const Message& m : messages) {
    // A null output marks an item that is sent exactly as stored.
    input_.push_back(entry{Json{{"role", m.Role}, {"content", m.Text}}, nullptr});
  }
}

// Pairs calls and outputs by position. Must follow the step that returned the calls, whose
// function_call items are then already in input_ for these call_ids to refer to.
void openAIStep::results(const std::vector<toolCall>& calls,
                         const std::vector<toolOutputRef>& outputs) {
  for (size_t i = 0; i < calls.size() && i < outputs.size(); ++i) {
    input_.push_back(entry{Json{{"type", "function_call_output"},
                                {"call_id", calls[i].ID},
                                {"output", Json()}},  // the output's text when a body is built
                           outputs[i]});
  }
}

std::string openAIStep::body(bool last) const {
  Json input = Json::array();
  for (const entry& e : input_) {
    if (e.output == nullptr) {
      input.push_back(e.item);
      continue;
    }
    // Works on a copy, so the stored item keeps its placeholder and the next body reads the
    // output's text afresh.
    Json item = e.item;
    item["output"] = e.output->MarshalJSON();
    input.push_back(std::move(item));
  }
  Json body = Json{{"model", o_.Model},
                   {"instructions", instructions_},
                   {"input", std::move(input)},
                   {"tools", tools_},
                   {"store", false},
                   {"stream", true},
                   {"include", Json::array({"reasoning.encrypted_content"})}};
  // The tools stay listed, but the model may not call them and has to answer in text.
  if (last) body["tool_choice"] = "none";
  return GoJSON(body);
}

std::expected<stepReply, stepFailure> openAIStep::step(const Context& ctx, bool last,
                                                       const UpdateFunc& update) {
  auto got = o_.stream(ctx, body(last), update);
  // Returns before input_ changes, so a failed step can be repeated with the same input.
  if (!got) return std::unexpected(std::move(got).error());
  stepReply reply{std::move(got->text), {}};
  for (Json& item : got->items) {
    if (textOf(item, "type") == "function_call") {
      // The fields are copied out before the item is moved into input_ below.
      reply.calls.push_back(
          toolCall{textOf(item, "call_id"), textOf(item, "name"), textOf(item, "arguments")});
    }
    input_.push_back(entry{std::move(item), nullptr});
  }
  return reply;
}

Result<std::string> OpenAI::Turn(const Context& ctx, std::string_view system,
                                 const std::vector<Message>& messages, Toolbox* toolbox,
                                 const UpdateFunc& update) {
  // A root of the caller's own carries the key too, so it obeys the rule for model servers.
  if (!Plan && !Base.empty()) VANTEL_TRY_STATUS(checkModelAddress(Base));
  // The step holds its own copy of this provider, so later changes to the settings do not reach a
  // running turn.
  openAIStep s(*this, system, messages, namespaceTool(toolbox));
  Update asking;
  asking.Status = "Asking " + Model;
  // Sent before the first request; if the callback fails, the turn ends with nothing sent to the
  // service.
  VANTEL_TRY_STATUS(update(asking));
  return runTurn(ctx, s, toolbox, kOutputBudget, update);
}

}  // namespace vantel::agent
