// The Bedrock provider against a loopback stand-in of the Converse streaming operation over the
// real HTTP client, reached through BEDROCK_BASE_URL: blocks assembled from frames, the path and
// body sent, plain JSON answers, stream exceptions and their retry class, and refused
// credentials.
#include "sqlagent/providers/bedrock.h"

#include <gtest/gtest.h>

#include "fixtures/bedrock_peer.h"
#include "seen_updates.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using fixtures::AnthropicPeer;
using fixtures::BedrockEvent;
using fixtures::BedrockException;
using fixtures::BedrockStream;
using fixtures::BedrockText;
using fixtures::PeerAnswer;
using nlohmann::json;

// Drives bedrockStep and Bedrock::Turn against a local peer and checks the requests sent and the
// replies built from its answers. A test pushes one or more answers, takes a step, then looks at
// the reply, the updates seen, the next request body and what the peer recorded. The BedrockTest
// fixture supplies the peer, the base URL pointing at it and fixed credentials. An answer has to
// be pushed before the step that consumes it, and a stepper keeps its history from step to step.
// The two endpoint tests at the end need no peer.
constexpr char kSonnet[] = "us.anthropic.claude-sonnet-4-5-20250929-v1:0";

Tool tool(std::string name) { return Tool{std::move(name), "a tool", json{{"type", "object"}}}; }

class BedrockTest : public ::testing::Test {
 protected:
  // Replaces the credential source with a fixed one, so signing needs no AWS set-up on the
  // machine. The session token is set, and so the requests carry a security token header.
  Bedrock provider(std::string profile = "") const {
    Bedrock b = bedrockFromSettings(std::move(profile), "us-east-1", "");
    b.Credentials = [](const Context&) {
      return Result<AWSCredentials>(AWSCredentials{"AKIDTEST", "secret", "token", {}});
    };
    return b;
  }
  // The history starts with one user message, so the message counts in the tests begin at 1 before
  // any step.
  bedrockStep stepper(Bedrock b, std::string model = kSonnet, std::string system = "You help.",
                      std::vector<Tool> tools = {}) const {
    return bedrockStep(std::move(b), "us-east-1", std::move(model), system,
                       {{"user", "how many users?"}}, tools);
  }

  // Has to stay above base_: members are initialised in the order they are declared, and base_
  // asks the peer for its address.
  AnthropicPeer peer_{fixtures::HttpServer::Scheme::kHttp, fixtures::kBedrockRoute};
  // The added slash is the one that the endpoint drops, so the request path still starts with a
  // single slash.
  vantel::testing::EnvGuard base_{"BEDROCK_BASE_URL", peer_.base() + "/"};
  Context ctx_ = Context::Background();
};

TEST_F(BedrockTest, AssemblesTextAndToolBlocksAndSignsTheStreamedPath) {
  // Text blocks open with their first delta and have no start event, while the tool block gets its
  // ID and name from one. Index 1 is skipped, which leaves an empty block between the two texts.
  // The tool input arrives in two pieces, neither of them valid JSON alone.
  peer_.Push(BedrockStream({
      BedrockEvent("messageStart", {{"role", "assistant"}}),
      BedrockEvent("contentBlockDelta", {{"contentBlockIndex", 0}, {"delta", {{"text", "Two"}}}}),
      BedrockEvent("contentBlockDelta",
                   {{"contentBlockIndex", 2}, {"delta", {{"text", " users"}}}}),
      BedrockEvent("contentBlockStart",
                   {{"contentBlockIndex", 3},
                    {"start", {{"toolUse", {{"toolUseId", "t1"}, {"name", "run_sql"}}}}}}),
      BedrockEvent("contentBlockDelta",
                   {{"contentBlockIndex", 3}, {"delta", {{"toolUse", {{"input", R"({"sql":)"}}}}}}),
      BedrockEvent("contentBlockDelta", {{"contentBlockIndex", 3},
                                         {"delta", {{"toolUse", {{"input", R"("select 1"})"}}}}}}),
      BedrockEvent("messageStop", {{"stopReason", "tool_use"}}),
      BedrockEvent("metadata", {{"usage",
                                 {{"inputTokens", 100},
                                  {"outputTokens", 7},
                                  {"cacheReadInputTokens", 20},
                                  {"cacheWriteInputTokens", 3}}}}),
  }));
  bedrockStep s = stepper(provider());
  Seen seen;
  auto reply = s.step(ctx_, false, seen.func());
  ASSERT_TRUE(reply) << reply.error().err.message();
  // The reply joins the text blocks with nothing between them; the space comes from the second
  // delta.
  EXPECT_EQ(reply->text, "Two users");
  ASSERT_EQ(reply->calls.size(), 1u);
  EXPECT_EQ(reply->calls[0].ID, "t1");
  EXPECT_EQ(reply->calls[0].Name, "run_sql");
  EXPECT_EQ(json::parse(reply->calls[0].Arguments), json({{"sql", "select 1"}}));
  // The first usage number is the whole input: 100 fresh tokens, 20 read from the cache and 3
  // written to it make 123. Then come cache reads, cache writes and output.
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"delta Two", "delta  users", "usage 123/20/3/7"}));

  // The next body carries the stored assistant message: the empty block 1 is not kept.
  const json next = s.body();
  // Message 0 is the user's question, and the finished step has added the answer behind it.
  const json& assistant = next["messages"][1];
  EXPECT_EQ(assistant["role"], "assistant");
  // The two texts stay separate blocks here although the reply joined them, and the tool input is
  // stored as an object and not as the streamed string. The cache point is last because this is
  // now the newest message.
  EXPECT_EQ(
      assistant["content"],
      json::parse(R"([{"text":"Two"},{"text":" users"},)"
                  R"({"toolUse":{"toolUseId":"t1","name":"run_sql","input":{"sql":"select 1"}}},)"
                  R"({"cachePoint":{"type":"default"}}])"));

  const auto seenRequests = peer_.requests();
  ASSERT_EQ(seenRequests.size(), 1u);
  // The colon in the model ID is escaped once in the path that is sent; the second escape exists
  // only in the form that is signed.
  EXPECT_EQ(seenRequests[0].target,
            "/model/us.anthropic.claude-sonnet-4-5-20250929-v1%3A0/converse-stream");
  const auto& h = seenRequests[0].headers;
  EXPECT_EQ(h.find("Accept")->second, "application/vnd.amazon.eventstream");
  EXPECT_EQ(h.find("X-Amz-Security-Token")->second, "token");
  const std::string auth = h.find("Authorization")->second;
  EXPECT_TRUE(auth.starts_with("AWS4-HMAC-SHA256 Credential=AKIDTEST/")) << auth;
  // The text runs from the region to the comma after the last signed header, so an extra or
  // missing name in the list fails the test.
  EXPECT_TRUE(
      auth.contains("/us-east-1/bedrock/aws4_request, SignedHeaders=accept;content-type;"
                    "host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "))
      << auth;
}

TEST_F(BedrockTest, RequestBodiesCarryCachePointsOnlyForClaude) {
  struct row {
    std::string model;
    std::string system;
    std::vector<Tool> tools;
    int points;  // cache points in the request
  };
  // For a Claude model the cache points sit after the system prompt, after the tools and at the
  // end of the newest message. With neither a system prompt nor tools only the last remains, and
  // another model gets none.
  const std::vector<row> rows = {
      {kSonnet, "You help.", {tool("a"), tool("b")}, 3},
      {kSonnet, "", {}, 1},
      {"meta.llama3-70b-instruct-v1:0", "You help.", {tool("a")}, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.model + " / " + r.system);
    bedrockStep s = stepper(provider(), r.model, r.system, r.tools);
    const json body = s.body();
    EXPECT_EQ(body["inferenceConfig"], json({{"maxTokens", 16384}}));
    EXPECT_FALSE(body.contains("toolChoice") ||
                 body.value("toolConfig", json::object()).contains("toolChoice"));
    int points = 0;
    std::string text = body.dump();
    // Counts the name in the serialised body, so a cache point in an unexpected place is counted
    // too. Each search starts one character past the last match; otherwise it would find the same
    // one again.
    for (std::size_t at = 0; (at = text.find("cachePoint", at)) != std::string::npos; ++at) {
      ++points;
    }
    EXPECT_EQ(points, r.points);
    if (r.points == 3) {
      EXPECT_EQ(body["system"].back(), bedrockCachePoint());
      // Two tools and the cache point, which takes an entry of its own in the list.
      EXPECT_EQ(body["toolConfig"]["tools"].size(), 3u);
      EXPECT_EQ(body["toolConfig"]["tools"].back(), bedrockCachePoint());
      EXPECT_EQ(body["messages"].back()["content"].back(), bedrockCachePoint());
    }
    // An empty prompt or tool list leaves its key out of the body instead of sending an empty
    // value.
    EXPECT_EQ(body.contains("system"), !r.system.empty());
    EXPECT_EQ(body.contains("toolConfig"), !r.tools.empty());
  }

  // The stored history has no cache point: after tool results, only the newest message has one.
  bedrockStep s = stepper(provider());
  // Shared between the test and the step, so that a tool output can still be changed after it was
  // handed in.
  auto out = std::make_shared<toolOutput>(toolOutput{"3 rows", false, "3 rows"});
  s.results({toolCall{"t1", "run_sql", "{}"}}, {out});
  // Changed after results() has returned. The body below shows the new text, so the step must keep
  // the shared output and read it when the body is built.
  out->text = "shortened";
  const json body = s.body();
  ASSERT_EQ(body["messages"].size(), 2u);
  // The question was the newest message before and has lost its cache point now that the tool
  // results follow it.
  EXPECT_EQ(body["messages"][0]["content"].size(), 1u);
  EXPECT_EQ(
      body["messages"][1]["content"][0]["toolResult"],
      json::parse(R"({"toolUseId":"t1","content":[{"text":"shortened"}],"status":"success"})"));
  EXPECT_EQ(body["messages"][1]["content"].back(), bedrockCachePoint());
}

TEST_F(BedrockTest, PlainJSONAnswerWithNullToolInput) {
  // A whole answer as one JSON document, with no event frames; the content type tells the two
  // forms apart.
  PeerAnswer answer;
  answer.type = "application/json";
  answer.chunks = {
      R"({"output":{"message":{"role":"assistant","content":[)"
      R"({"text":"checking"},{"toolUse":{"toolUseId":"t9","name":"list_tables","input":null}}]}},)"
      R"("stopReason":"tool_use","usage":{"inputTokens":5,"outputTokens":1}})"};
  peer_.Push(answer);
  bedrockStep s = stepper(provider());
  auto reply = s.step(ctx_, false, noUpdate());
  ASSERT_TRUE(reply) << reply.error().err.message();
  EXPECT_EQ(reply->text, "checking");
  ASSERT_EQ(reply->calls.size(), 1u);
  // A null input becomes an empty object, so whoever parses the arguments still gets JSON of the
  // expected kind.
  EXPECT_EQ(reply->calls[0].Arguments, "{}");
}

TEST_F(BedrockTest, ThrottlingIsRetryableOnlyBeforeText) {
  // The two answers are used up in order, one for each step below.
  peer_.Push(BedrockStream({BedrockException("throttlingException", "slow down")}));
  peer_.Push(BedrockStream(
      {BedrockEvent("contentBlockDelta", {{"contentBlockIndex", 0}, {"delta", {{"text", "Hi"}}}}),
       BedrockException("throttlingException", "slow down")}));
  bedrockStep s = stepper(provider());
  auto first = s.step(ctx_, false, noUpdate());
  ASSERT_FALSE(first);
  // No text had arrived, so the step can be run again without repeating anything.
  EXPECT_TRUE(first.error().retryable);
  EXPECT_EQ(first.error().err.message(), "AWS Bedrock rate limit reached; try again shortly");
  auto second = s.step(ctx_, false, noUpdate());
  ASSERT_FALSE(second);
  // The same exception, but "Hi" has already gone out as an update, and another try would send the
  // answer's text a second time.
  EXPECT_FALSE(second.error().retryable);
  EXPECT_EQ(second.error().err.message(), "AWS Bedrock rate limit reached; try again shortly");
  // Failed requests leave the history as it was.
  EXPECT_EQ(s.body()["messages"].size(), 1u);
}

TEST_F(BedrockTest, AnswersThatEndTheRequest) {
  using fixtures::BedrockText;
  // One complete frame. A row below drops its last 3 bytes, which cuts into the 4-byte message
  // checksum at its end.
  const std::string cut = BedrockEvent("messageStop", {{"stopReason", "end_turn"}});
  // Builds a plain HTTP error answer. The error type header is sent only when a type is given, so
  // the rows without one have to be told apart by status and message.
  auto status = [](int code, std::string body, std::string type = "") {
    PeerAnswer a;
    a.status = code;
    a.chunks = {std::move(body)};
    if (!type.empty()) a.headers = {{"X-Amzn-Errortype", type}};
    return a;
  };
  struct row {
    std::string name;
    PeerAnswer answer;
    std::string message;  // empty: the step succeeds
    bool retryable = false;
  };
  // The empty answer ends cleanly between frames and still fails, because no stop event came.
  // Running out of tokens fails even with text, while filtered content fails only when there is no
  // text to show. Unavailability gives the same message and retry class whether it comes as status
  // 503 or as an exception in the stream.
  const std::vector<row> rows = {
      {"empty answer", BedrockStream({}),
       "the AWS Bedrock stream ended before the answer completed"},
      {"cut inside a frame", BedrockStream({cut.substr(0, cut.size() - 3)}),
       "the AWS Bedrock stream ended inside an event"},
      {"max tokens", BedrockStream(BedrockText({"partial"}, "max_tokens")),
       "Bedrock stopped the answer early (max tokens)"},
      {"filtered without text", BedrockStream(BedrockText({}, "content_filtered")),
       "Bedrock blocked the response (content filter)"},
      {"filtered with text", BedrockStream(BedrockText({"some"}, "content_filtered")), ""},
      {"no model access",
       status(403,
              R"({"message":"You don't have access to the model with the specified model ID."})",
              "AccessDeniedException:http://internal.amazon.com/coral/"),
       "AWS Bedrock denied access to this model; enable model access in the Bedrock console for "
       "this region and verify bedrock:InvokeModel IAM permissions"},
      {"on-demand throughput",
       status(400, R"({"message":"Invocation with on-demand throughput isn't supported."})"),
       "AWS Bedrock requires an inference profile ID (such as us.anthropic.claude-...) for this "
       "model in this region"},
      {"unavailable", status(503, "{}"),
       "AWS Bedrock is temporarily unavailable; try again shortly", true},
      {"unavailable mid-stream",
       BedrockStream({BedrockException("serviceUnavailableException", "busy")}),
       "AWS Bedrock is temporarily unavailable; try again shortly", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    peer_.Push(r.answer);
    // A new step for each row, so no history carries over from the row before.
    bedrockStep s = stepper(provider());
    auto reply = s.step(ctx_, false, noUpdate());
    if (r.message.empty()) {
      ASSERT_TRUE(reply) << reply.error().err.message();
      continue;
    }
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().err.message(), r.message);
    EXPECT_EQ(reply.error().retryable, r.retryable);
  }

  // An answer that ends without asking for tools runs none of its tool blocks.
  peer_.Push(BedrockStream(
      {BedrockEvent("contentBlockStart",
                    {{"contentBlockIndex", 0},
                     {"start", {{"toolUse", {{"toolUseId", "t1"}, {"name", "run_sql"}}}}}}),
       BedrockEvent("messageStop", {{"stopReason", "end_turn"}})}));
  bedrockStep s = stepper(provider());
  auto reply = s.step(ctx_, false, noUpdate());
  ASSERT_TRUE(reply) << reply.error().err.message();
  // The block has an ID and a name, but the stop reason is end_turn and not tool_use, so no call
  // is handed out.
  EXPECT_TRUE(reply->calls.empty());
  // The question and the stored answer: dropping the calls does not drop the message.
  EXPECT_EQ(s.body()["messages"].size(), 2u);
}

TEST_F(BedrockTest, StreamIsCutAtItsLimit) {
  // Whole frames past 16 MiB with no stop: read in full the body would end between two frames;
  // cut at the limit it ends inside one.
  const std::string frame =
      BedrockEvent("contentBlockDelta",
                   {{"contentBlockIndex", 0}, {"delta", {{"text", std::string(4000, 'x')}}}});
  // Were the limit a multiple of the frame size, the cut would fall between two frames and the
  // error would be a different one. With frames of 4200 bytes, say, 3994 fit into 16 MiB and the
  // cut comes 2416 bytes into the next.
  ASSERT_NE(kBedrockBodyLimit % frame.size(), 0u);
  PeerAnswer answer = BedrockStream({frame});
  // The whole frames that fit, and two more. That is past the limit by more than one frame and
  // still a multiple of the frame size, so the body itself ends on a boundary.
  answer.length = (kBedrockBodyLimit / frame.size() + 2) * frame.size();
  peer_.Push(answer);
  bedrockStep s = stepper(provider());
  auto reply = s.step(ctx_, false, noUpdate());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().err.message(), "the AWS Bedrock stream ended inside an event");
}

TEST_F(BedrockTest, RefusedCredentialsDropTheProfilesCacheEntry) {
  // Taken from the context's clock, so that the entry is stored and looked up at the same time.
  const SystemTime now = ctx_.clock()->Now();
  // Stored without a session token, unlike the credentials that provider() supplies; the last
  // check of this test depends on that difference.
  storeBedrockCredentials("dev", now, AWSCredentials{"AKIDDEV", "secret", "", {}});
  PeerAnswer refused;
  refused.status = 401;
  refused.chunks = {R"({"message":"The security token included in the request is invalid."})"};
  peer_.Push(refused);
  Bedrock b = provider("dev");
  b.Credentials = nullptr;  // the cache is the source
  bedrockStep s = stepper(b);
  auto reply = s.step(ctx_, false, noUpdate());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().err.message(),
            "AWS credentials for profile dev are expired or invalid; refresh credentials or run "
            "aws sso login --profile dev");
  // The refusal removes the entry, so the next request for this profile cannot pick up the same
  // credentials from the cache.
  EXPECT_FALSE(cachedBedrockCredentials("dev", now));
  // With no token header sent, the request was signed with the cached credentials and not with the
  // fixed ones.
  EXPECT_EQ(peer_.requests().at(0).headers.count("X-Amz-Security-Token"), 0u);
}

TEST_F(BedrockTest, TurnAnswersAndRefusesPlainHTTPToAnotherMachine) {
  peer_.Push(BedrockStream(BedrockText({"Two", " users"})));
  Bedrock b = provider();
  Seen seen;
  auto answer = b.Turn(ctx_, "You help.", {{"user", "how many users?"}}, nullptr, seen.func());
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(*answer, "Two users");
  // The status naming the model comes before any text. No model was set here, so this is also the
  // default.
  EXPECT_EQ(seen.lines.front(), std::string("status Asking ") + kSonnet);

  // The peer is plain HTTP as well and is accepted, being on the loopback address; this host name
  // is not.
  vantel::testing::EnvGuard away("BEDROCK_BASE_URL", "http://models.test");
  Bedrock remote = provider();
  auto refused = remote.Turn(ctx_, "", {{"user", "q"}}, nullptr, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("use https:// for a model server"))
      << refused.error().message();
  // The step refuses the address by itself, so the rule also holds for callers that do not go
  // through Turn.
  bedrockStep direct = stepper(remote);
  EXPECT_FALSE(direct.step(ctx_, false, noUpdate()));
  EXPECT_EQ(peer_.requests().size(), 1u);
}

TEST(BedrockEndpoint, EscapesTheModelAndDropsOneSlash) {
  Bedrock b;
  // With no base set, the region picks the host. The URL ends in converse, while the steps above
  // are seen to post to converse-stream.
  EXPECT_EQ(b.endpointURL("eu-west-1", "eu.anthropic.claude-v1:0"),
            "https://bedrock-runtime.eu-west-1.amazonaws.com/model/eu.anthropic.claude-v1%3A0/"
            "converse");
  b.Base = "http://127.0.0.1:1//";
  // Of the two trailing slashes one remains. The slash inside the model ID is escaped, which keeps
  // the ID a single path segment.
  EXPECT_EQ(b.endpointURL("eu-west-1", "a/b"), "http://127.0.0.1:1//model/a%2Fb/converse");
}

TEST(BedrockEndpoint, OneSharedCachePoint) {
  EXPECT_EQ(bedrockCachePoint(), json::parse(R"({"cachePoint": {"type": "default"}})"));
  // Equal addresses mean that the function returns a reference to one object and does not build a
  // new value on each call.
  EXPECT_EQ(&bedrockCachePoint(), &bedrockCachePoint());
}

}  // namespace
}  // namespace vantel::agent
