#include "sqlagent/providers/bedrock_reply.h"

#include "sqlagent/providers/bedrock_errors.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

std::unexpected<stepFailure> badEvent() {
  return std::unexpected(stepFailure{Error(std::string(kBedrockBadEvent))});
}

std::string stringAt(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

bedrockStreamReply::block& bedrockStreamReply::at(int index) {
  if (blocks_.size() <= static_cast<std::size_t>(index)) blocks_.resize(index + 1);
  return blocks_[index];
}

std::expected<void, stepFailure> bedrockStreamReply::onFrame(const bedrockFrame& frame,
                                                             const UpdateFunc& update) {
  if (frame.messageType == "exception" || frame.messageType == "error") {
    const std::string& type = frame.exceptionType;
    int status = 400;
    if (type == "throttlingException") status = 429;
    if (type == "internalServerException" || type == "modelStreamErrorException" ||
        type == "serviceUnavailableException") {
      status = 503;
    }
    auto failure = bedrockHTTPError(status, type, frame.payload, profile_);
    credentialsRejected_ = credentialsRejected_ || failure.credentialsRejected;
    return std::unexpected(stepFailure{std::move(failure.error), status != 400 && !shown_});
  }
  Json event = Json::parse(frame.payload, nullptr, false);
  if (event.is_discarded() || !event.is_object()) return badEvent();
  int index = 0;
  if (auto it = event.find("contentBlockIndex"); it != event.end()) {
    if (!it->is_number_integer()) return badEvent();
    auto value = it->get<std::int64_t>();
    if (value < 0 || value >= kBedrockBlockLimit) return badEvent();
    index = static_cast<int>(value);
  }
  const std::string& type = frame.eventType;
  if (type == "messageStop") {
    stopReason_ = stringAt(event, "stopReason");
  } else if (type == "contentBlockStart") {
    auto start = event.find("start");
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
      text_ += piece;
      if (!piece.empty()) return sent(piece, false);
    } else if (auto use = delta->find("toolUse"); use != delta->end()) {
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
  if (!stopReason_) {
    return std::unexpected(
        stepFailure{Error("the AWS Bedrock stream ended before the answer completed")});
  }
  bedrockReply reply;
  reply.text = text_;
  reply.stopReason = *stopReason_;
  reply.usage = usage_;
  for (const block& b : blocks_) {
    if (b.kind == "text" && !b.text.empty()) {
      reply.blocks.push_back({{"text", b.text}});
    } else if (b.kind == "tool") {
      std::string input = trimSpace(b.input).empty() ? "{}" : b.input;
      Json parsed = Json::parse(input, nullptr, false);
      if (parsed.is_discarded()) {
        return std::unexpected(stepFailure{Error("Bedrock sent invalid tool arguments")});
      }
      reply.blocks.push_back(
          {{"toolUse", {{"toolUseId", b.id}, {"name", b.name}, {"input", std::move(parsed)}}}});
      reply.calls.push_back(toolCall{b.id, b.name, input});
    } else if (b.kind == "reasoning") {
      Json text = {{"text", b.text}};
      if (!b.signature.empty()) text["signature"] = b.signature;
      reply.blocks.push_back({{"reasoningContent", {{"reasoningText", std::move(text)}}}});
    }
  }
  return reply;
}

}  // namespace vantel::agent
