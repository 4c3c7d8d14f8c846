// Bedrock replies: streamed ones assembled from frames built here (text and tool blocks by
// index, updates, stored blocks, exceptions that may or may not be retried) and plain ones.
#include "sqlagent/providers/bedrock_reply.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/bedrock_frames.h"

namespace vantel::agent {
namespace {

// What one streamed reply produced: its final result or failure, the updates in the order they
// came, and whether it found the credentials rejected.
struct fed {
  std::expected<bedrockReply, stepFailure> reply;
  std::vector<std::string> deltas;
  std::vector<std::string> thinking;
  bool rejected = false;
};

// Drives a whole stream as a caller would: the reader cuts the body into frames, the reply state
// takes them one at a time, and finish() is asked for the result only if the entire body was read
// without a failure.
fed feed(const std::string& body, const std::string& profile = "") {
  bedrockStreamReply state(profile);
  fed out;
  UpdateFunc update = [&](const Update& u) -> Status {
    if (!u.Delta.empty()) out.deltas.push_back(u.Delta);
    if (!u.Thinking.empty()) out.thinking.push_back(u.Thinking);
    return Ok();
  };
  // The frame callback can return just a Status, which has no room for the retryable flag. The
  // full failure is kept here, and the Status returned below merely stops the reader.
  std::optional<stepFailure> failed;
  auto st = readEventStream(bedrockBytesReader(body), [&](const bedrockFrame& f) -> Status {
    auto r = state.onFrame(f, update);
    if (r) return Ok();
    failed = r.error();
    return Fail(r.error().err);
  });
  out.rejected = state.credentialsRejected();
  // Tested before st, because a refused frame makes st fail as well and the branch for st would
  // lose the retryable flag. That branch is left for errors of the reader itself.
  if (failed) {
    out.reply = std::unexpected(*failed);
  } else if (!st) {
    out.reply = std::unexpected(stepFailure{st.error()});
  } else {
    out.reply = state.finish();
  }
  return out;
}

// The kind of exception travels in a header, not in the payload, so the default payload can be an
// empty object.
std::string exceptionFrame(std::string_view type, std::string_view payload = "{}") {
  return frameOf(stringHeader(":message-type", "exception") + stringHeader(":exception-type", type),
                 payload);
}

TEST(BedrockReply, TextAroundAGapAndAToolInPieces) {
  // Index 1 is left out on purpose, and the tool input is cut in the middle of its JSON, so
  // neither fragment can be parsed alone.
  std::string body =
      eventFrame("messageStart", R"({"role":"assistant"})") +
      eventFrame("contentBlockDelta", R"({"contentBlockIndex":0,"delta":{"text":"Look"}})") +
      eventFrame("contentBlockDelta", R"({"contentBlockIndex":2,"delta":{"text":"ing"}})") +
      eventFrame(
          "contentBlockDelta",
          R"({"contentBlockIndex":3,"delta":{"reasoningContent":{"text":"hm","signature":"s1"}}})") +
      eventFrame(
          "contentBlockStart",
          R"({"contentBlockIndex":4,"start":{"toolUse":{"toolUseId":"t1","name":"run_sql"}}})") +
      eventFrame("contentBlockDelta",
                 R"({"contentBlockIndex":4,"delta":{"toolUse":{"input":"{\"sql\":"}}})") +
      eventFrame("contentBlockDelta",
                 R"({"contentBlockIndex":4,"delta":{"toolUse":{"input":"\"select 1\"}"}}})") +
      eventFrame("contentBlockStop", R"({"contentBlockIndex":4})") +
      eventFrame("messageStop", R"({"stopReason":"tool_use"})") +
      eventFrame("metadata", R"({"usage":{"inputTokens":5,"outputTokens":7}})");
  auto out = feed(body);
  ASSERT_TRUE(out.reply) << out.reply.error().err.message();
  // The text runs on across blocks 0 and 2, while the updates keep the two pieces apart. The
  // reasoning text is reported as thinking and stays out of the answer.
  EXPECT_EQ(out.reply->text, "Looking");
  EXPECT_EQ(out.deltas, (std::vector<std::string>{"Look", "ing"}));
  EXPECT_EQ(out.thinking, (std::vector<std::string>{"hm"}));
  EXPECT_EQ(out.reply->stopReason, "tool_use");
  EXPECT_EQ(out.reply->usage["outputTokens"], 7);
  ASSERT_EQ(out.reply->calls.size(), 1u);
  EXPECT_EQ(out.reply->calls[0].ID, "t1");
  EXPECT_EQ(out.reply->calls[0].Name, "run_sql");
  // Joined from the fragments {"sql": and "select 1"}, in the order they arrived.
  EXPECT_EQ(out.reply->calls[0].Arguments, R"({"sql":"select 1"})");
  // The stored blocks follow the index order and the gap leaves no empty entry. The two texts stay
  // separate blocks here, the reasoning keeps its signature, and the tool input is a parsed
  // object, not the string it was streamed as.
  EXPECT_EQ(out.reply->blocks, Json::parse(R"([
    {"text":"Look"},
    {"text":"ing"},
    {"reasoningContent":{"reasoningText":{"text":"hm","signature":"s1"}}},
    {"toolUse":{"toolUseId":"t1","name":"run_sql","input":{"sql":"select 1"}}}])"));
}

TEST(BedrockReply, Failures) {
  const std::string rate = "AWS Bedrock rate limit reached; try again shortly";
  const std::string text =
      eventFrame("contentBlockDelta", R"({"contentBlockIndex":0,"delta":{"text":"a"}})");
  const std::string stop = eventFrame("messageStop", R"({"stopReason":"end_turn"})");
  // Builds a tool call with a single input fragment. Dumping the fragment as a JSON string escapes
  // its quotes, so even broken input such as {"a": sits in a well-formed event. Neither event
  // states an index, and the two still have to land in the same block.
  auto tool = [](std::string_view input) {
    return eventFrame("contentBlockStart",
                      R"({"start":{"toolUse":{"toolUseId":"t","name":"n"}}})") +
           eventFrame("contentBlockDelta", std::string(R"({"delta":{"toolUse":{"input":)") +
                                               Json(std::string(input)).dump() + "}}}");
  };
  struct Case {
    const char* name;
    std::string body;
    std::string error;
    bool retryable;
  };
  // The same throttling exception may be retried when it comes first, but not after text has been
  // passed on, as a second attempt would send the user that text again. The rows for a missing
  // stop and for an empty body show that a stream which simply ends isn't taken as a complete
  // answer. The bad tool input fails even with a proper messageStop behind it.
  const Case cases[] = {
      {"throttled first", exceptionFrame("throttlingException"), rate, true},
      {"throttled after text", text + exceptionFrame("throttlingException"), rate, false},
      {"unavailable first", exceptionFrame("serviceUnavailableException"),
       "AWS Bedrock is temporarily unavailable; try again shortly", true},
      {"validation", exceptionFrame("validationException", R"({"message":"bad"})"),
       "AWS Bedrock rejected the request (400 Bad Request); check the model ID, region, and "
       "request size",
       false},
      {"index 256", eventFrame("contentBlockDelta", R"({"contentBlockIndex":256})"),
       std::string(kBedrockBadEvent), false},
      {"negative index", eventFrame("contentBlockDelta", R"({"contentBlockIndex":-1})"),
       std::string(kBedrockBadEvent), false},
      {"payload not JSON", eventFrame("contentBlockDelta", "{"), std::string(kBedrockBadEvent),
       false},
      {"no stop", text, "the AWS Bedrock stream ended before the answer completed", false},
      {"empty answer", "", "the AWS Bedrock stream ended before the answer completed", false},
      {"bad tool input", tool("{\"a\":") + stop, "Bedrock sent invalid tool arguments", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = feed(c.body);
    ASSERT_FALSE(out.reply);
    EXPECT_EQ(out.reply.error().err.message(), c.error);
    EXPECT_EQ(out.reply.error().retryable, c.retryable);
  }

  // Input of nothing but spaces counts as no arguments and becomes {}. The text block uses index
  // 255, the highest one accepted; 256 is refused in the table above.
  auto blank = feed(
      tool("  ") +
      eventFrame("contentBlockDelta", R"({"contentBlockIndex":255,"delta":{"text":"x"}})") + stop);
  ASSERT_TRUE(blank.reply) << blank.reply.error().err.message();
  ASSERT_EQ(blank.reply->calls.size(), 1u);
  EXPECT_EQ(blank.reply->calls[0].Arguments, "{}");

  // An expired token inside a stream has to set the rejected flag as well as give the advice, and
  // the profile passed to the reply state is the one named in the text.
  auto expired = feed(exceptionFrame("expiredTokenException"), "dev");
  ASSERT_FALSE(expired.reply);
  EXPECT_TRUE(expired.rejected);
  EXPECT_EQ(expired.reply.error().err.message(),
            "AWS credentials for profile dev are expired or invalid; refresh credentials or run "
            "aws sso login --profile dev");
}

TEST(BedrockPlainReply, BlocksCallsAndLimits) {
  std::vector<std::string> deltas;
  std::vector<std::string> thinking;
  UpdateFunc update = [&](const Update& u) -> Status {
    if (!u.Delta.empty()) deltas.push_back(u.Delta);
    if (!u.Thinking.empty()) thinking.push_back(u.Thinking);
    return Ok();
  };
  // One block of each kind, plus a second tool call: the null input has to become {} just as blank
  // streamed input does, and the other has to keep its object.
  const std::string body = R"({"output":{"message":{"role":"assistant","content":[
      {"reasoningContent":{"reasoningText":{"text":"think","signature":"s"}}},
      {"text":"Hello"},
      {"toolUse":{"toolUseId":"a","name":"n","input":null}},
      {"toolUse":{"toolUseId":"b","name":"n","input":{"x":1}}}]}},
    "stopReason":"tool_use","usage":{"inputTokens":3}})";
  auto reply = converseJSON(body, update);
  ASSERT_TRUE(reply) << reply.error().err.message();
  EXPECT_EQ(reply->text, "Hello");
  // A plain reply reports through the same callback as a streamed one, with the text of a block
  // arriving in one piece.
  EXPECT_EQ(deltas, (std::vector<std::string>{"Hello"}));
  EXPECT_EQ(thinking, (std::vector<std::string>{"think"}));
  ASSERT_EQ(reply->calls.size(), 2u);
  EXPECT_EQ(reply->calls[0].Arguments, "{}");
  EXPECT_EQ(reply->calls[1].Arguments, R"({"x":1})");
  EXPECT_EQ(reply->stopReason, "tool_use");
  EXPECT_EQ(reply->blocks.size(), 4u);

  // The first body is one byte over the limit and all spaces. It would also fail as JSON, so
  // getting the size text shows that the length is checked before parsing. The last body is valid
  // JSON whose content entry is a number where an object is expected.
  const std::pair<std::string, const char*> failures[] = {
      {std::string(kBedrockPlainLimit + 1, ' '), "AWS Bedrock response exceeded size limit"},
      {"{", "invalid AWS Bedrock response"},
      {R"({"output":{"message":{"content":[7]}}})", "invalid AWS Bedrock response content block"},
  };
  for (const auto& [text, want] : failures) {
    auto got = converseJSON(text, update);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().err.message(), want);
  }
  // At the limit itself the answer is decoded, not refused for its size.
  std::string padded = R"({"stopReason":"end_turn"})";
  // Spaces after a JSON value are allowed, so the padding brings the body to exactly the limit
  // without spoiling it. The body has no output either, which shows that a reply without content
  // is accepted.
  padded.resize(kBedrockPlainLimit, ' ');
  EXPECT_TRUE(converseJSON(padded, update));
}

}  // namespace
}  // namespace vantel::agent
