/*
 * Carries on a conversation with an OpenAI-compatible server through its /chat/completions
 * address. OpenAICompat::Turn builds a compatStep from the settings and hands it to runTurn. A
 * step renders the stored messages as a request body, sends it, and reads the reply either as an
 * event stream through streamReader or as one JSON document through whole; both end in the same
 * compatAnswer. The step then appends the assistant's message to the history, and results appends
 * the tool outputs that answer it, so the order of these calls shapes the next request.
 */
#include "sqlagent/providers/compat.h"

#include "base/limited_buffer.h"
#include "base/text.h"
#include "sqlagent/providers/json_fields.h"
#include "sqlagent/providers/stream_lines.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

using T = Json::value_t;

// Limit for the server's own error text when it is quoted in a failure.
constexpr size_t kQuotedBytes = 300;
// Tool call indexes from 0 to 255 are accepted. The reader fills its list up to the index the
// server names, so without a bound one stream event could make that list arbitrarily long.
constexpr int64_t kMaxIndex = 256;

// Whether every element of the member, when it is a list, is an object that `each` accepts.
template <typename F>
bool typedList(const Json& object, const char* key, F each) {
  if (!typed(object, key, T::array)) return false;
  const auto it = object.find(key);
  // A missing or null list passes, as servers leave out members they do not need. In a list that
  // is there, one bad element makes the whole check fail.
  if (it == object.end() || it->is_null()) return true;
  for (const Json& e : *it) {
    if (!e.is_object() || !each(e)) return false;
  }
  return true;
}

bool usageTyped(const Json& answer) {
  const Json& usage = member(answer, "usage");
  return typed(answer, "usage", T::object) && typed(usage, "prompt_tokens", T::number_integer) &&
         typed(usage, "completion_tokens", T::number_integer) &&
         typed(usage, "prompt_tokens_details", T::object) &&
         typed(member(usage, "prompt_tokens_details"), "cached_tokens", T::number_integer);
}

bool callTyped(const Json& call) {
  const Json& function = member(call, "function");
  return typed(call, "index", T::number_integer) && typed(call, "id", T::string) &&
         typed(call, "type", T::string) && typed(call, "function", T::object) &&
         typed(function, "name", T::string) && typed(function, "arguments", T::string);
}

// Whether a message or a delta has the members' types a reader relies on.
bool partTyped(const Json& part) {
  return typed(part, "content", T::string) && typed(part, "reasoning_content", T::string) &&
         typed(part, "reasoning", T::string) && typedList(part, "tool_calls", callTyped);
}

// Checks the types in one place before anything is read, so the readers can treat an absent member
// as empty and need no checks of their own. `part` is "message" for a whole answer and "delta" for
// a stream event.
bool answerTyped(const Json& answer, const char* part) {
  return usageTyped(answer) && typed(answer, "error", T::object) &&
         typed(member(answer, "error"), "message", T::string) &&
         typedList(answer, "choices", [part](const Json& c) {
           return typed(c, part, T::object) && partTyped(member(c, part)) &&
                  typed(c, "finish_reason", T::string);
         });
}

// The usage record when a count is above 0.
std::optional<Usage> usageOf(const Json& answer) {
  const Json& usage = member(answer, "usage");
  const int64_t in = countOf(usage, "prompt_tokens");
  const int64_t out = countOf(usage, "completion_tokens");
  if (in <= 0 && out <= 0) return std::nullopt;
  // With 120 prompt tokens, 100 of them cached, and 30 completion tokens this gives {120, 100, 0,
  // 30}.
  return Usage{in, countOf(member(usage, "prompt_tokens_details"), "cached_tokens"), 0, out};
}

// The fallback list is static because a reference is returned; callers can loop over the result
// without testing for a missing list.
const Json& listOf(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : empty;
}

// The sentence of a "length" or "content_filter" ending; empty for any other.
std::string stopped(std::string_view reason, std::string_view host) {
  if (reason == "length") return std::string(host) + " stopped the answer early (max tokens)";
  if (reason == "content_filter") {
    return std::string(host) + " stopped the answer with its content filter";
  }
  return {};
}

// A header name as HTTP writes it: each dash-separated word capitalised.
std::string canonicalHeader(std::string_view name) {
  std::string out(name);
  // True at the start and after a dash: "x-api-KEY" becomes "X-Api-Key". Characters other than
  // ASCII letters stay as they are.
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

// HTTP header names ignore case, so a configured "content-type" has to match the built-in
// "Content-Type".
bool sameHeader(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowerText(a) == lowerText(b);
}

Status emit(const UpdateFunc& update, const Update& u) { return update(u); }

}  // namespace

// Specific codes come before the ranges: 503 is reported as a server error, while 422 falls
// through to the last sentence about tool calling. A 400 gets here after the retry without
// streaming was refused as well.
Error compatHTTPError(int status, std::string_view host, std::string_view model) {
  const std::string h(host);
  const std::string code = std::to_string(status);
  if (status == 401 || status == 403) {
    return Error(h + " rejected the request (" + code +
                 "); check the API key if this server requires one");
  }
  if (status == 402) {
    return Error(h +
                 " refused the request for payment (HTTP 402): add credits or check the plan's "
                 "usage");
  }
  if (status == 404) {
    // The status does not tell a missing model from a wrong base path, so the sentence names both.
    return Error("model " + Quote(model) + " or /chat/completions endpoint was not found on " + h);
  }
  if (status == 429) return Error(h + " rate limit reached; try again shortly");
  if (status >= 500) return Error(h + " returned server error " + code);
  return Error(h + " rejected the request (HTTP " + code + "); check that model " + Quote(model) +
               " supports tool calling");
}

// Validates the address before anything is stored, then turns the conversation and the tools into
// the JSON that later requests repeat. Blank settings fall back to kCompatBase and kCompatModel.
Result<compatStep> compatStep::make(OpenAICompat p, std::string_view system,
                                    const std::vector<Message>& messages,
                                    const std::vector<Tool>& tools) {
  std::string base(trimSpace(p.BaseURL));
  if (base.empty()) base = kCompatBase;
  const size_t scheme = base.find("://");
  const std::string name = lowerText(base.substr(0, scheme == std::string::npos ? 0 : scheme));
  if ((name != "http" && name != "https") || hostOf(base).empty()) {
    return Fail(
        "enter a valid http:// or https:// base URL (for example http://127.0.0.1:11434/v1)");
  }
  VANTEL_TRY_STATUS(checkModelAddress(base));

  compatStep s;
  s.host_ = hostPortOf(base);
  // Decides later whether a failed connection is explained by a local server that is not running
  // or by the network.
  s.local_ = loopbackHost(hostOf(base));
  s.model_ = trimSpace(p.Model);
  if (s.model_.empty()) s.model_ = kCompatModel;
  if (base.ends_with('/')) base.pop_back();
  s.endpoint_ = base + "/chat/completions";
  // The client is kept as a plain pointer and not owned, so it must live as long as the step.
  s.client_ = p.Client != nullptr ? p.Client : &modelClient();
  if (!system.empty()) {
    s.messages_.push_back(entry{Json{{"role", "system"}, {"content", std::string(system)}}, {}});
  }
  for (const Message& m : messages) {
    // The empty second member marks a message whose content is final; body tests it to tell these
    // from tool outputs.
    s.messages_.push_back(entry{Json{{"role", m.Role}, {"content", m.Text}}, {}});
  }
  for (const Tool& t : tools) {
    s.tools_.push_back(Json{
        {"type", "function"},
        {"function",
         {{"name", t.Name}, {"description", t.Description}, {"parameters", Json(t.Parameters)}}}});
  }
  // Moved last, because the lines above still read the settings from p.
  s.p_ = std::move(p);
  return s;
}

// Pairs calls and outputs by position, so outputs[i] must belong to calls[i]; surplus entries on
// either side are dropped. Call it after step, whose assistant message has to stand before the
// tool messages that refer to its call ids.
void compatStep::results(const std::vector<toolCall>& calls,
                         const std::vector<toolOutputRef>& outputs) {
  for (size_t i = 0; i < calls.size() && i < outputs.size(); ++i) {
    messages_.push_back(entry{Json{{"role", "tool"},
                                   {"tool_call_id", calls[i].ID},
                                   {"content", Json()}},  // the output's text when a body is built
                              outputs[i]});
  }
}

std::string compatStep::body(bool last) const {
  Json messages = Json::array();
  for (const entry& e : messages_) {
    if (e.output == nullptr) {
      messages.push_back(e.message);
      continue;
    }
    Json message = e.message;
    // The output is rendered anew for each request, into a copy, so the stored entry keeps its
    // null content.
    message["content"] = e.output->MarshalJSON();
    messages.push_back(std::move(message));
  }
  Json body = Json{{"model", model_}, {"messages", std::move(messages)}, {"stream", !plain_}};
  // Streamed answers carry token counts only on request. The option belongs to streaming and is
  // left out of a plain request.
  if (!plain_) body["stream_options"] = Json{{"include_usage", true}};
  if (!tools_.empty()) {
    body["tools"] = tools_;
    // On the last step the tools stay listed but may not be called, so the model has to finish
    // with text.
    if (last) body["tool_choice"] = "none";
  }
  return GoJSON(body);
}

Result<compatAnswer> compatStep::whole(std::string_view body, const UpdateFunc& update) const {
  // A body past the limit was cut, so it is not the server's document.
  const Json answer = body.size() > kWholeAnswerBytes ? Json(Json::value_t::discarded)
                                                      : Json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answerTyped(answer, "message")) {
    return Fail("local/OpenAI-compatible server returned invalid JSON");
  }
  compatAnswer out;
  out.usage = usageOf(answer);
  const Json& choices = listOf(answer, "choices");
  if (choices.empty()) return Fail("model returned no response choices");
  const Json& first = choices.front();
  // Tested before any update goes out, so nothing of a truncated or filtered answer is shown. In a
  // stream, earlier pieces may already have been.
  if (std::string why = stopped(textOf(first, "finish_reason"), host_); !why.empty()) {
    return Fail(std::move(why));
  }
  const Json& message = member(first, "message");
  if (std::string thinking = textOf(message, "reasoning_content"); !thinking.empty()) {
    Update u;
    u.Thinking = std::move(thinking);
    VANTEL_TRY_STATUS(emit(update, u));
  }
  out.text = textOf(message, "content");
  if (!out.text.empty()) {
    Update u;
    u.Delta = out.text;
    VANTEL_TRY_STATUS(emit(update, u));
  }
  for (const Json& call : listOf(message, "tool_calls")) out.calls.push_back(call);
  return out;
}

// Keeps the real error aside and returns kReadDone to stop the transfer. exchange must look at
// failure() first, or the stop would pass for a normal end.
Status compatStep::streamReader::fail(Error err) {
  failure_ = std::move(err);
  return Fail(kReadDone);
}

Status compatStep::streamReader::line(std::string_view line) {
  line = trimSpace(line);
  // Blank lines, comments and other event fields carry nothing that is needed here. The blank
  // after the colon is optional, hence the second trim.
  if (!line.starts_with("data:")) return Ok();
  const std::string_view data = trimSpace(line.substr(5));
  if (data == "[DONE]") {
    finished_ = true;
    return Fail(kReadDone);
  }
  const Json chunk = Json::parse(data, nullptr, false);
  if (chunk.is_discarded() || !chunk.is_object() || !answerTyped(chunk, "delta")) {
    return fail(Error("local/OpenAI-compatible server sent an invalid stream event"));
  }
  // Servers can report a failure inside a stream that began with status 200, so the error is
  // looked for before the choices.
  if (const auto it = chunk.find("error"); it != chunk.end() && it->is_object()) {
    return fail(Error(host_ + ": " + cutMarked(textOf(*it, "message"), kQuotedBytes)));
  }
  // Events without counts leave the earlier record alone, and a later record replaces it, so
  // running totals are not added up.
  if (std::optional<Usage> usage = usageOf(chunk)) out_.usage = usage;
  for (const Json& c : listOf(chunk, "choices")) VANTEL_TRY_STATUS(choice(c));
  return Ok();
}

Status compatStep::streamReader::choice(const Json& choice) {
  const Json& delta = member(choice, "delta");
  // Servers use either name for the reasoning text; the missing one adds nothing.
  const std::string thinking = textOf(delta, "reasoning_content") + textOf(delta, "reasoning");
  if (!thinking.empty()) {
    Update u;
    u.Thinking = thinking;
    if (Status s = update_(u); !s) return fail(std::move(s).error());
  }
  if (std::string piece = textOf(delta, "content"); !piece.empty()) {
    out_.text += piece;
    Update u;
    u.Delta = std::move(piece);
    if (Status s = update_(u); !s) return fail(std::move(s).error());
  }
  for (const Json& piece : listOf(delta, "tool_calls")) {
    const int64_t index = countOf(piece, "index");
    if (index < 0 || index >= kMaxIndex)
      return fail(Error(host_ + " sent an invalid tool call index"));
    // Creates the entries up to the index: a first piece with index 2 makes calls 0, 1 and 2.
    // Those that never receive a name are dropped in step.
    while (out_.calls.size() <= static_cast<size_t>(index)) {
      out_.calls.push_back(
          Json{{"id", ""}, {"type", ""}, {"function", {{"name", ""}, {"arguments", ""}}}});
    }
    Json& call = out_.calls[static_cast<size_t>(index)];
    // The id is replaced while name and arguments are appended, so an id repeated on every piece
    // does not grow. Arguments arriving as {"a": and then 1} join to {"a":1}.
    if (std::string id = textOf(piece, "id"); !id.empty()) call["id"] = std::move(id);
    const Json& function = member(piece, "function");
    // get_ref throws unless the value is a string, which is why new entries start with empty
    // texts.
    call["function"]["name"].get_ref<std::string&>() += textOf(function, "name");
    call["function"]["arguments"].get_ref<std::string&>() += textOf(function, "arguments");
  }
  const std::string reason = textOf(choice, "finish_reason");
  if (std::string why = stopped(reason, host_); !why.empty()) return fail(Error(std::move(why)));
  // Reading goes on after the finish reason, because the event with the token counts follows it.
  // Should the stream end without "[DONE]", the answer still counts as complete.
  if (!reason.empty()) finished_ = true;
  return Ok();
}

// Sends the request at most twice. A 400 to a streaming request sets plain_ and repeats it without
// streaming; a second 400 is then reported. plain_ stays set, so later steps skip the streaming
// attempt.
std::expected<compatAnswer, stepFailure> compatStep::exchange(const Context& ctx, bool last,
                                                              const UpdateFunc& update) {
  auto failed = [](Error e) { return std::unexpected(stepFailure{std::move(e), false, {}}); };
  for (;;) {
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = {{"Content-Type", "application/json"}};
    if (const std::string_view key = trimSpace(p_.APIKey); !key.empty()) {
      request.headers.push_back({"Authorization", "Bearer " + std::string(key)});
    }
    for (const auto& [name, value] : p_.Headers) {
      // Configured headers replace the built-in ones of the same name, so an "authorization" entry
      // takes the place of the bearer key instead of being sent beside it.
      std::erase_if(request.headers, [&](const HttpHeader& h) { return sameHeader(h.name, name); });
      request.headers.push_back({canonicalHeader(name), value});
    }
    request.body = body(last);

    // Created inside the loop so that a retry starts with an empty answer. The line splitter's
    // callback refers to the reader, which therefore has to be declared first.
    streamReader events(host_, update);
    streamLines lines([&](std::string_view line) { return events.line(line); });
    std::string wholeBody;
    bool sse = false;
    const modelExchange got = sendModelRequest(
        ctx, *client_, request,
        [&](const HttpResponseHead& head) {
          const std::string* type = head.Header("Content-Type");
          // The reply's own type decides how it is read, not what was asked for, since a server
          // may ignore the stream setting.
          sse = type != nullptr && type->find("text/event-stream") != std::string::npos;
          return head.status >= 200 && head.status <= 299;
        },
        [&](std::string_view chunk) -> Status {
          if (sse) return lines.feed(chunk);
          // One byte past the limit is kept, so a cut answer fails to decode.
          return AppendBounded(wholeBody, kWholeAnswerBytes + 1, chunk) ? Status(Fail(kReadDone))
                                                                        : Ok();
        });
    const int status = got.head.status;

    if (events.failure()) return failed(std::move(*events.failure()));
    // No status means that no response arrived. Cancellation is tested first, or it would be
    // reported as a network problem.
    if (status == 0) {
      if (!ctx.Err()) return failed(ctx.Err().error());
      return failed(Error(local_ ? "could not reach " + host_ +
                                       ": check that your local model server is running"
                                 : "could not reach " + host_ + "; check the network"));
    }
    if (status == 400 && !plain_) {
      plain_ = true;
      continue;
    }
    if (status < 200 || status > 299) {
      return std::unexpected(httpFailure(got.head, compatHTTPError(status, host_, model_)));
    }
    if (!ctx.Err()) return failed(ctx.Err().error());
    // A stop by the reader and a cut stream are let through along with a normal end. Whether the
    // answer is complete is settled below, by finished() for a stream and by decoding for a whole
    // document.
    const bool read = got.sent || got.sent.error().Is(kReadDone) || got.sent.error().Is(kStreamCut);
    if (!read) {
      return failed(Error::Wrap("reading the stream from " + host_, got.sent.error()));
    }
    if (!sse) {
      auto answer = whole(wholeBody, update);
      if (!answer) return failed(std::move(answer).error());
      return std::move(*answer);
    }
    if (got.sent) {
      if (Status s = lines.finish(); !s && events.failure()) {
        return failed(std::move(*events.failure()));
      } else if (!s) {
        return failed(Error::Wrap("reading the stream from " + host_, std::move(s).error()));
      }
    }
    // Set by a finish reason or "[DONE]"; without either, the text received so far is not passed
    // off as an answer.
    if (events.finished()) return events.take();
    return failed(Error("the stream from " + host_ + " ended before the answer completed"));
  }
}

// Reports the usage, then writes the assistant's message to the history in normalised form and
// returns the same calls for running. A failure before that leaves the history as it was.
std::expected<stepReply, stepFailure> compatStep::step(const Context& ctx, bool last,
                                                       const UpdateFunc& update) {
  auto got = exchange(ctx, last, update);
  if (!got) return std::unexpected(std::move(got).error());
  if (got->usage) {
    Update u;
    u.Usage = got->usage;
    if (Status s = update(u); !s)
      return std::unexpected(stepFailure{std::move(s).error(), false, {}});
  }
  // Copies the text, so it must come before the line that moves it into the reply.
  Json message = Json{{"role", "assistant"}, {"content", got->text}};
  Json calls = Json::array();
  stepReply reply{std::move(got->text), {}};
  for (size_t i = 0; i < got->calls.size(); ++i) {
    Json& call = got->calls[i];
    const Json& function = member(call, "function");
    const std::string name = textOf(function, "name");
    if (trimSpace(name).empty()) continue;
    std::string id = textOf(call, "id");
    // Some servers send no id, yet the tool message must refer to one. With 5 stored messages the
    // first call becomes "call_5_0"; the history grows with every step, so made-up ids do not
    // repeat.
    if (id.empty()) id = "call_" + std::to_string(messages_.size()) + "_" + std::to_string(i);
    const std::string arguments = textOf(function, "arguments");
    calls.push_back(Json{{"id", id},
                         {"type", "function"},
                         {"function", {{"name", name}, {"arguments", arguments}}}});
    // The id is moved here after its copy went into the history; both must be equal, since results
    // uses this one as tool_call_id.
    reply.calls.push_back(toolCall{std::move(id), name, arguments});
  }
  if (!calls.empty()) message["tool_calls"] = std::move(calls);
  messages_.push_back(entry{std::move(message), {}});
  return reply;
}

Result<std::string> OpenAICompat::Turn(const Context& ctx, std::string_view system,
                                       const std::vector<Message>& messages, Toolbox* toolbox,
                                       const UpdateFunc& update) {
  // A turn without a toolbox gets an empty tool list, and the request body then leaves out "tools"
  // altogether. A bad address fails here, before any status is shown.
  Result<compatStep> s = compatStep::make(
      *this, system, messages, toolbox != nullptr ? toolbox->Tools() : std::vector<Tool>{});
  if (!s) return Fail(std::move(s).error());
  Update asking;
  asking.Status =
      "Asking " + std::string(trimSpace(Model).empty() ? kCompatModel : trimSpace(Model));
  VANTEL_TRY_STATUS(update(asking));
  return runTurn(ctx, *s, toolbox, s->budget(), update);
}

}  // namespace vantel::agent
