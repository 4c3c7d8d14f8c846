/*
 * Turns a Converse answer into a bedrockReply and passes text and reasoning to the update callback
 * on the way. converseJSON does this in one pass over a complete JSON body. For a stream, onFrame
 * takes the frames in order and gathers their pieces by block index, and finish builds the reply
 * after the last frame. A malformed event or an update that fails comes back as a stepFailure.
 */
#include "sqlagent/providers/bedrock_reply.h"

#include "sqlagent/providers/bedrock_errors.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

std::unexpected<stepFailure> badEvent() {
  return std::unexpected(stepFailure{Error(std::string(kBedrockBadEvent))});
}

// Lenient by design of its result: a value that is no object, a missing member and a member of
// another type all give "", so callers cannot tell these apart.
std::string stringAt(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::expected<bedrockReply, stepFailure> converseJSON(std::string_view body,
                                                      const UpdateFunc& update) {
  auto fail = [](const char* message) { return std::unexpected(stepFailure{Error(message)}); };
  // Checked before parsing, so an oversized body costs no parse.
  if (body.size() > kBedrockPlainLimit) return fail("AWS Bedrock response exceeded size limit");
  Json answer = Json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return fail("invalid AWS Bedrock response");
  bedrockReply reply;
  reply.stopReason = stringAt(answer, "stopReason");
  if (auto u = answer.find("usage"); u != answer.end()) reply.usage = *u;
  const Json* content = nullptr;
  if (auto out = answer.find("output"); out != answer.end() && out->is_object()) {
    if (auto msg = out->find("message"); msg != out->end() && msg->is_object()) {
      if (auto c = msg->find("content"); c != msg->end()) content = &*c;
    }
  }
  // An answer without content is still a success: the reply carries the stop reason and usage,
  // with no text or calls.
  if (content == nullptr || content->is_null()) return reply;
  if (!content->is_array()) return fail("invalid AWS Bedrock response");
  auto send = [&](std::string piece, bool thinking) -> Status {
    if (piece.empty()) return Ok();
    Update u;
    (thinking ? u.Thinking : u.Delta) = std::move(piece);
    return update(u);
  };
  for (const Json& block : *content) {
    if (!block.is_object()) return fail("invalid AWS Bedrock response content block");
    // The three tests in this loop are independent, so a block with several of these members
    // contributes each of them, reasoning first.
    if (auto r = block.find("reasoningContent"); r != block.end()) {
      if (!r->is_object()) return fail("invalid AWS Bedrock response content block");
      std::string thought;
      if (auto rt = r->find("reasoningText"); rt != r->end()) thought = stringAt(*rt, "text");
      // The text is looked for inside "reasoningText" first and directly under "reasoningContent"
      // only when that gave nothing.
      if (thought.empty()) thought = stringAt(*r, "text");
      if (auto st = send(thought, true); !st) return std::unexpected(stepFailure{st.error()});
    }
    if (auto t = block.find("text"); t != block.end()) {
      if (!t->is_string()) return fail("invalid AWS Bedrock response content block");
      reply.text += t->get<std::string>();
      if (auto st = send(t->get<std::string>(), false); !st) {
        return std::unexpected(stepFailure{st.error()});
      }
    }
    if (auto use = block.find("toolUse"); use != block.end()) {
      if (!use->is_object()) return fail("invalid AWS Bedrock response content block");
      // Arguments are handed on as JSON text. A missing, null or empty-string input becomes "{}",
      // so a tool without parameters still gets an object.
      std::string input = "{}";
      if (auto in = use->find("input"); in != use->end() && !in->is_null()) {
        std::string dumped = in->dump();
        if (!trimSpace(dumped).empty() && dumped != "\"\"") input = std::move(dumped);
      }
      reply.calls.push_back(toolCall{stringAt(*use, "toolUseId"), stringAt(*use, "name"), input});
    }
    // Stored whole, including members not read above, such as the signature of a reasoning block.
    reply.blocks.push_back(block);
  }
  return reply;
}

// Grows the list so that the index exists; a skipped index leaves a block that finish passes over.
// The index must already be range-checked, as onFrame does, and the reference should not be kept
// across another call, which may move the blocks.
bedrockStreamReply::block& bedrockStreamReply::at(int index) {
  if (blocks_.size() <= static_cast<std::size_t>(index)) blocks_.resize(index + 1);
  return blocks_[index];
}

std::expected<void, stepFailure> bedrockStreamReply::onFrame(const bedrockFrame& frame,
                                                             const UpdateFunc& update) {
  if (frame.messageType == "exception" || frame.messageType == "error") {
    const std::string& type = frame.exceptionType;
    // An exception frame has a type but no HTTP status, so one is chosen for bedrockHTTPError;
    // types not named here count as a bad request.
    int status = 400;
    if (type == "throttlingException") status = 429;
    if (type == "internalServerException" || type == "modelStreamErrorException" ||
        type == "serviceUnavailableException") {
      status = 503;
    }
    auto failure = bedrockHTTPError(status, type, frame.payload, profile_);
    // Once set, the flag stays set for the rest of the stream.
    credentialsRejected_ = credentialsRejected_ || failure.credentialsRejected;
    // The second value is true only for 429 or 503 while shown_ is false: a throttling exception
    // before the first visible piece gives true, the same one after it gives false.
    return std::unexpected(stepFailure{std::move(failure.error), status != 400 && !shown_});
  }
  Json event = Json::parse(frame.payload, nullptr, false);
  if (event.is_discarded() || !event.is_object()) return badEvent();
  int index = 0;
  if (auto it = event.find("contentBlockIndex"); it != event.end()) {
    if (!it->is_number_integer()) return badEvent();
    auto value = it->get<std::int64_t>();
    // The index decides how far at() grows the list, so the limit keeps a single event from
    // forcing a huge allocation. An event without an index uses 0.
    if (value < 0 || value >= kBedrockBlockLimit) return badEvent();
    index = static_cast<int>(value);
  }
  const std::string& type = frame.eventType;
  if (type == "messageStop") {
    // Even an empty reason sets the optional, and finish takes that as proof that the answer
    // completed.
    stopReason_ = stringAt(event, "stopReason");
  } else if (type == "contentBlockStart") {
    auto start = event.find("start");
    // Only tool blocks need their start event, which carries the id and name; text and reasoning
    // blocks get their kind from their deltas.
    if (start != event.end() && start->is_object() && start->contains("toolUse")) {
      const Json& use = (*start)["toolUse"];
      block& b = at(index);
      b.kind = "tool";
      b.id = stringAt(use, "toolUseId");
      b.name = stringAt(use, "name");
    }
  } else if (type == "contentBlockDelta") {
    block& b = at(index);
    auto delta = event.find("delta");
    if (delta == event.end() || !delta->is_object()) return {};
    auto sent = [&](std::string piece, bool thinking) -> std::expected<void, stepFailure> {
      // Set before the update runs, so a piece counts as shown even when the callback fails.
      shown_ = true;
      Update u;
      (thinking ? u.Thinking : u.Delta) = std::move(piece);
      if (auto st = update(u); !st) return std::unexpected(stepFailure{std::move(st.error())});
      return {};
    };
    if (auto t = delta->find("text"); t != delta->end() && t->is_string()) {
      std::string piece = t->get<std::string>();
      b.text += piece;
      b.kind = "text";
      // text_ joins the text of all blocks in order of arrival, while b.text keeps this block's
      // share.
      text_ += piece;
      if (!piece.empty()) return sent(piece, false);
    } else if (auto use = delta->find("toolUse"); use != delta->end()) {
      // Arguments come as fragments of JSON text, such as {"a" and then :1}, which may not parse
      // on their own; finish parses the joined text.
      b.input += stringAt(*use, "input");
      b.kind = "tool";
    } else if (auto r = delta->find("reasoningContent"); r != delta->end()) {
      std::string piece = stringAt(*r, "text");
      b.text += piece;
      b.signature += stringAt(*r, "signature");
      b.kind = "reasoning";
      if (!piece.empty()) return sent(piece, true);
    }
  } else if (type == "metadata") {
    if (auto u = event.find("usage"); u != event.end()) usage_ = *u;
  }
  return {};
}

std::expected<bedrockReply, stepFailure> bedrockStreamReply::finish() {
  // Without a messageStop event the stream was cut off, so the gathered text is not passed off as
  // a finished reply.
  if (!stopReason_) {
    return std::unexpected(
        stepFailure{Error("the AWS Bedrock stream ended before the answer completed")});
  }
  bedrockReply reply;
  reply.text = text_;
  reply.stopReason = *stopReason_;
  reply.usage = usage_;
  for (const block& b : blocks_) {
    // Empty text blocks are left out, and the others follow in index order.
    if (b.kind == "text" && !b.text.empty()) {
      reply.blocks.push_back({{"text", b.text}});
    } else if (b.kind == "tool") {
      // A tool block that received no argument text stands for a call without arguments.
      std::string input = trimSpace(b.input).empty() ? "{}" : b.input;
      Json parsed = Json::parse(input, nullptr, false);
      if (parsed.is_discarded()) {
        return std::unexpected(stepFailure{Error("Bedrock sent invalid tool arguments")});
      }
      reply.blocks.push_back(
          {{"toolUse", {{"toolUseId", b.id}, {"name", b.name}, {"input", std::move(parsed)}}}});
      // The call carries the arguments as text, while the block above holds the parsed value.
      reply.calls.push_back(toolCall{b.id, b.name, input});
    } else if (b.kind == "reasoning") {
      Json text = {{"text", b.text}};
      // The signature is added only when one arrived; the block itself is kept even when its text
      // is empty.
      if (!b.signature.empty()) text["signature"] = b.signature;
      reply.blocks.push_back({{"reasoningContent", {{"reasoningText", std::move(text)}}}});
    }
  }
  return reply;
}

}  // namespace vantel::agent
