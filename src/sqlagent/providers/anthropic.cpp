/*
 * Runs a chat turn against Anthropic's Messages API. Turn checks the address, builds an
 * anthropicStep and lets runTurn drive it: a step turns the history into a request body,
 * Anthropic::stream sends it, and the response passes through streamLines into an eventReader,
 * which rebuilds the content blocks by index while passing pieces to the update callback. The
 * finished answer joins the history, and results() adds the tool outputs behind it, so the next
 * body carries both in order. The reader stops a read with kReadDone on success and on failure
 * alike; its complete() and failure() tell the two apart.
 */
#include "sqlagent/providers/anthropic.h"

#include <optional>

#include "sqlagent/providers/json_fields.h"
#include "sqlagent/providers/stream_lines.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

constexpr size_t kQuotedBytes = 300;
// The index from the stream sizes the block vectors, so this bound (0 to 255 pass) keeps one event
// from forcing a huge allocation.
constexpr int kMaxIndex = 256;

Error invalidEvent() { return Error("invalid Anthropic stream event"); }

Json ephemeral() { return Json{{"type", "ephemeral"}}; }

// Appends in place: a block's text grows by one piece per event, so copying it would be
// quadratic in the answer's length.
void appendText(Json& block, const char* key, const std::string& piece) {
  // operator[] adds a null member when the key is absent; the else branch then replaces it with
  // the first piece.
  Json& text = block[key];
  if (text.is_string()) {
    text.get_ref<std::string&>() += piece;
  } else {
    text = piece;
  }
}

// The events of one request, in the order they stream.
class eventReader {
 public:
  eventReader(const UpdateFunc& update) : update_(update) {}

  // One "data:" line; kReadDone once the answer is complete.
  Status line(std::string_view line) {
    // The other lines of the event stream, such as "event:" and blank ones, can be skipped because
    // the JSON repeats the event's type.
    if (!line.starts_with("data:")) return Ok();
    // With exceptions off, bad JSON comes back as a discarded value, which the next line rejects.
    Json event = Json::parse(trimSpace(line.substr(5)), nullptr, false);
    if (event.is_discarded() || !event.is_object()) return fail(invalidEvent());
    int index = 0;
    if (const auto it = event.find("index"); it != event.end()) {
      // The type test must come first, as get<int64_t>() throws on a string; the range test must
      // come before the narrowing to int. An event without an index counts as index 0.
      if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() >= kMaxIndex) {
        return fail(invalidEvent());
      }
      index = static_cast<int>(it->get<int64_t>());
    }
    const std::string type = textOf(event, "type");
    if (type == "message_start") return messageStart(event);
    if (type == "content_block_start") return blockStart(event, index);
    if (type == "content_block_delta") return blockDelta(event, index);
    if (type == "message_delta") return messageDelta(event);
    if (type == "message_stop") return messageStop();
    if (type == "error") return streamError(event);
    // Unknown event types are ignored, so pings and later additions to the protocol do not end the
    // turn.
    return Ok();
  }

  bool complete() const { return complete_; }
  std::optional<stepFailure>& failure() { return failure_; }
  Anthropic::streamed take() { return std::move(out_); }

 private:
  // Keeps the failure aside and returns kReadDone to stop the read. The caller has to look at
  // failure(), because the returned status is the same as after a complete answer.
  Status fail(Error err, bool retryable = false) {
    failure_ = stepFailure{std::move(err), retryable, Duration::zero()};
    return Fail(kReadDone);
  }

  Status messageStart(const Json& event) {
    const Json& usage = member(member(event, "message"), "usage");
    const int64_t read = countOf(usage, "cache_read_input_tokens");
    const int64_t written = countOf(usage, "cache_creation_input_tokens");
    // The API counts cached tokens apart from input_tokens, so the total is their sum: 100 new,
    // 900 read and 50 written give 1050.
    usage_ = Usage{countOf(usage, "input_tokens") + read + written, read, written,
                   countOf(usage, "output_tokens")};
    return Ok();
  }

  Status blockStart(const Json& event, int index) {
    if (blocks_.size() <= static_cast<size_t>(index)) {
      // Skipped indexes become null places: a first start at index 2 leaves 0 and 1 null, and
      // messageStop passes over them. args_ grows to the same size, so one bounds check serves
      // both vectors.
      blocks_.resize(static_cast<size_t>(index) + 1);
      args_.resize(blocks_.size());
    }
    const auto it = event.find("content_block");
    // A start event without a content_block leaves the place null, and a delta for it then fails
    // as an invalid event.
    blocks_[static_cast<size_t>(index)] = it != event.end() ? *it : Json();
    output_ = true;
    return Ok();
  }

  Status blockDelta(const Json& event, int index) {
    // A delta is accepted only for a block that an earlier start event opened; this also guards
    // the access to args_ below.
    if (static_cast<size_t>(index) >= blocks_.size() ||
        !blocks_[static_cast<size_t>(index)].is_object()) {
      return fail(invalidEvent());
    }
    Json& block = blocks_[static_cast<size_t>(index)];
    const Json& delta = member(event, "delta");
    const std::string kind = textOf(delta, "type");
    Update update;
    if (kind == "text_delta") {
      const std::string piece = textOf(delta, "text");
      out_.text += piece;
      appendText(block, "text", piece);
      output_ = true;
      update.Delta = piece;
    } else if (kind == "thinking_delta") {
      const std::string piece = textOf(delta, "thinking");
      appendText(block, "thinking", piece);
      // An empty piece has nothing to show, so the callback is not called for it.
      if (piece.empty()) return Ok();
      update.Thinking = piece;
    } else if (kind == "signature_delta") {
      // The signature is set whole, not appended. It stays in the block because the thinking goes
      // back to the API in the next request, and the API checks it against that signature.
      block["signature"] = textOf(delta, "signature");
      return Ok();
    } else if (kind == "input_json_delta") {
      // A fragment is seldom valid JSON by itself: {"a": and 1} parse only once joined, so parsing
      // waits for messageStop.
      args_[static_cast<size_t>(index)] += textOf(delta, "partial_json");
      return Ok();
    } else {
      return Ok();
    }
    // An error from the callback ends the request and becomes its failure, not to be retried.
    if (Status s = update_(update); !s) return fail(std::move(s).error());
    return Ok();
  }

  Status messageDelta(const Json& event) {
    const std::string stop = textOf(member(event, "delta"), "stop_reason");
    if (!stop.empty()) out_.stop = stop;
    const int64_t output = countOf(member(event, "usage"), "output_tokens");
    // This count is a running total, so it replaces the earlier one: 1 at the start and 250 here
    // give 250, not 251. A missing or zero count leaves the old value.
    if (output > 0) usage_.Output = output;
    return Ok();
  }

  // Turns the collected blocks into the form that the history sends back, reports the usage and
  // marks the answer complete. complete_ is set last, so bad tool arguments or a failing callback
  // leave a failure and not a finished answer.
  Status messageStop() {
    for (size_t i = 0; i < blocks_.size(); ++i) {
      Json& block = blocks_[i];
      if (!block.is_object()) continue;
      if (textOf(block, "type") == "tool_use") {
        // A tool called without arguments sends no fragments and gets {}; anything that does not
        // parse to an object, such as [1] or a cut {"a":, fails the request.
        Json input = args_[i].empty() ? Json::object() : Json::parse(args_[i], nullptr, false);
        if (input.is_discarded() || !input.is_object()) {
          return fail(Error("Claude sent invalid tool arguments"));
        }
        block["input"] = std::move(input);
      }
      // Empty text blocks are left out, since the API refuses them when they come back in the
      // history.
      if (textOf(block, "type") == "text" && textOf(block, "text").empty()) continue;
      out_.blocks.push_back(block);
    }
    Update update;
    update.Usage = usage_;
    if (Status s = update_(update); !s) return fail(std::move(s).error());
    complete_ = true;
    return Fail(kReadDone);
  }

  Status streamError(const Json& event) {
    const Json& error = member(event, "error");
    const std::string type = textOf(error, "type");
    // An overload may be retried only while no block or text has arrived; after that a repeat
    // would pass the callback the same pieces twice.
    return fail(anthropicError(0, type, textOf(error, "message")),
                type == "overloaded_error" && !output_);
  }

  // Held by reference, so the callback must outlive the reader.
  const UpdateFunc& update_;
  std::vector<Json> blocks_;  // a null place is empty
  std::vector<std::string> args_;
  Usage usage_;
  bool output_ = false;  // a text piece or a content block arrived
  bool complete_ = false;
  std::optional<stepFailure> failure_;
  Anthropic::streamed out_;
};

std::string endpoint(std::string_view base) {
  std::string root(base.empty() ? kAnthropicRoot : base);
  if (root.ends_with('/')) root.pop_back();
  return root + "/v1/messages";
}

}  // namespace

// Either the HTTP status or the error type picks the sentence, because an error inside a stream
// arrives with status 0 and has only its type. Other errors quote the service's message, cut to
// kQuotedBytes, or the status text when the message is empty.
Error anthropicError(int status, std::string_view type, std::string_view message) {
  if (status == 401 || type == "authentication_error") {
    return Error("Anthropic rejected the API key. Replace it in the agent settings");
  }
  if (status == 429 || type == "rate_limit_error") {
    return Error("Anthropic rate limit reached; try again shortly");
  }
  if (status == 529 || type == "overloaded_error") {
    return Error("Anthropic is overloaded; try again shortly");
  }
  const std::string_view said = message.empty() ? StatusText(status) : message;
  return Error("Anthropic: " + cutBytes(said, kQuotedBytes));
}

// Builds a marked copy, so the marks do not pile up in the history as it grows. A list that is
// empty, or whose newest message has no usable content, comes back unmarked.
Json cached(const Json& messages) {
  if (!messages.is_array() || messages.empty()) return messages;
  const Json& newest = messages.back();
  const auto content = newest.find("content");
  if (content == newest.end()) return messages;
  Json blocks;
  if (content->is_array()) {
    blocks = *content;
  } else if (content->is_string()) {
    // The mark belongs to a block, so plain text is first wrapped: "hi" becomes
    // [{"type":"text","text":"hi"}].
    blocks = Json::array({Json{{"type", "text"}, {"text", *content}}});
  } else {
    return messages;
  }
  // back() on an empty array is undefined, so this test must stay before it.
  if (blocks.empty()) return messages;
  blocks.back()["cache_control"] = ephemeral();
  Json out = Json::array();
  for (size_t i = 0; i + 1 < messages.size(); ++i) out.push_back(messages[i]);
  out.push_back(Json{{"role", newest.value("role", Json())}, {"content", std::move(blocks)}});
  return out;
}

std::expected<Anthropic::streamed, stepFailure> Anthropic::stream(const Context& ctx,
                                                                  const std::string& body,
                                                                  const UpdateFunc& update) const {
  auto final = [](Error e) { return std::unexpected(stepFailure{std::move(e), false, {}}); };
  // Asked for on each request, so a key changed during a turn is picked up by the next step. If
  // Key fails, nothing is sent.
  Result<std::string> key = Key ? Key() : Result<std::string>(std::string());
  if (!key) return final(std::move(key).error());

  HttpRequest request;
  request.method = "POST";
  request.url = endpoint(Base);
  request.headers = {{"x-api-key", *key},
                     {"anthropic-version", "2023-06-01"},
                     {"Content-Type", "application/json"},
                     {"Accept", "text/event-stream"}};
  request.body = body;

  eventReader events(update);
  streamLines lines([&](std::string_view line) { return events.line(line); });
  const modelExchange got = sendModelRequest(
      ctx, Client != nullptr ? *Client : modelClient(), request,
      [](const HttpResponseHead& head) { return head.status == 200; },
      [&](std::string_view chunk) { return lines.feed(chunk); });
  const int status = got.head.status;

  // The reader's verdict comes before the transport's: it ends the read early itself, so got.sent
  // may hold an error even after a complete answer.
  if (events.failure()) return std::unexpected(std::move(*events.failure()));
  if (events.complete()) return events.take();
  if (!got.sent && status == 0) {
    // The context is tested first, so a cancelled turn is not reported as a network problem.
    if (!ctx.Err()) return final(ctx.Err().error());
    return final(Error("could not reach Anthropic; check the network"));
  }
  if (status != 200) {
    const Json parsed = Json::parse(got.errorBody, nullptr, false);
    // A body that is not a JSON object, such as a proxy's HTML page, yields an empty error, and
    // the message falls back to the status text.
    const Json error = parsed.is_object() ? parsed.value("error", Json::object()) : Json::object();
    return std::unexpected(httpFailure(
        got.head, anthropicError(status, textOf(error, "type"), textOf(error, "message"))));
  }
  if (!ctx.Err()) return final(ctx.Err().error());
  if (got.sent) {
    // Finishing can still hand the reader a last line, so failure and completion are both tested
    // again.
    if (Status s = lines.finish(); !s && events.failure()) {
      return std::unexpected(std::move(*events.failure()));
    }
    if (events.complete()) return events.take();
  } else if (!got.sent.error().Is(kStreamCut)) {
    return final(Error::Wrap("reading the Anthropic stream", got.sent.error()));
  }
  return final(Error("the Anthropic stream ended before the answer completed"));
}

// Messages become history entries without outputs, and tools become definitions used by each body.
// The system block's cache mark covers the tools too, because the API's cached prefix runs tools,
// system, messages.
anthropicStep::anthropicStep(Anthropic a, std::string_view system,
                             const std::vector<Message>& messages, const std::vector<Tool>& tools)
    : a_(std::move(a)),
      system_(Json::array(
          {Json{{"type", "text"}, {"text", std::string(system)}, {"cache_control", ephemeral()}}})),
      defs_(Json::array()) {
  for (const Message& m : messages) {
    history_.push_back(entry{Json{{"role", m.Role}, {"content", m.Text}}, {}});
  }
  for (const Tool& t : tools) {
    defs_.push_back(Json{
        {"name", t.Name}, {"description", t.Description}, {"input_schema", Json(t.Parameters)}});
  }
}

void anthropicStep::results(const std::vector<toolCall>& calls,
                            const std::vector<toolOutputRef>& outputs) {
  Json blocks = Json::array();
  for (size_t i = 0; i < calls.size() && i < outputs.size(); ++i) {
    blocks.push_back(Json{{"type", "tool_result"},
                          {"tool_use_id", calls[i].ID},
                          {"content", Json()},  // the output's text when a body is built
                          {"is_error", outputs[i]->error}});
  }
  // Held to the number of blocks, so that output i in body() fills block i even when the two lists
  // differ in length.
  std::vector<toolOutputRef> held(outputs.begin(),
                                  outputs.begin() + static_cast<long>(blocks.size()));
  history_.push_back(
      entry{Json{{"role", "user"}, {"content", std::move(blocks)}}, std::move(held)});
}

std::string anthropicStep::body(bool last) const {
  Json messages = Json::array();
  for (const entry& e : history_) {
    if (e.outputs.empty()) {
      messages.push_back(e.message);
      continue;
    }
    // The outputs' texts go into a copy. The history keeps its null contents, so each body takes
    // whatever the outputs say at that moment.
    Json message = e.message;
    for (size_t i = 0; i < e.outputs.size(); ++i) {
      message["content"][i]["content"] = e.outputs[i]->MarshalJSON();
    }
    messages.push_back(std::move(message));
  }
  Json body = Json{{"model", a_.Model},
                   {"max_tokens", 16000},
                   {"system", system_},
                   {"messages", cached(messages)},
                   {"tools", defs_.empty() ? Json() : defs_},
                   {"stream", true},
                   {"thinking", Json{{"type", "adaptive"}, {"display", "summarized"}}}};
  // On the last step the tools stay listed, since the history may refer to them, but the model is
  // barred from calling one and has to answer in text.
  if (last) body["tool_choice"] = Json{{"type", "none"}};
  return GoJSON(body);
}

std::expected<stepReply, stepFailure> anthropicStep::step(const Context& ctx, bool last,
                                                          const UpdateFunc& update) {
  auto got = a_.stream(ctx, body(last), update);
  if (!got) return std::unexpected(std::move(got).error());
  // Tested before the history changes, so an answer cut off by the limit is not stored.
  if (got->stop == "max_tokens") {
    return std::unexpected(
        stepFailure{Error("Claude stopped the answer early (max tokens)"), false, {}});
  }
  Json content = Json::array();
  for (const Json& b : got->blocks) content.push_back(b);
  stepReply reply{std::move(got->text), {}};
  if (got->stop == "tool_use") {
    for (const Json& b : content) {
      if (textOf(b, "type") != "tool_use") continue;
      reply.calls.push_back(
          toolCall{textOf(b, "id"), textOf(b, "name"), GoJSON(b.value("input", Json::object()))});
    }
  }
  // The whole answer is kept, thinking and tool_use blocks included, because the tool results that
  // follow refer to the ids in it.
  history_.push_back(entry{Json{{"role", "assistant"}, {"content", std::move(content)}}, {}});
  return reply;
}

Result<std::string> Anthropic::Turn(const Context& ctx, std::string_view system,
                                    const std::vector<Message>& messages, Toolbox* toolbox,
                                    const UpdateFunc& update) {
  // Comes before the first request, so the key is not sent to an address that the check refuses.
  VANTEL_TRY_STATUS(checkModelAddress(Base.empty() ? kAnthropicRoot : std::string_view(Base)));
  anthropicStep s(*this, system, messages,
                  toolbox != nullptr ? toolbox->Tools() : std::vector<Tool>{});
  Update asking;
  asking.Status = "Asking " + Model;
  VANTEL_TRY_STATUS(update(asking));
  return runTurn(ctx, s, toolbox, kOutputBudget, update);
}

}  // namespace vantel::agent
