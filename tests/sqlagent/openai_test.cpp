// The OpenAI provider against a loopback stand-in of the Responses API over the real HTTP
// client: a round trip with encrypted reasoning and two function calls, the bodies and headers
// sent, the namespace tool, the built-in root under a ChatGPT sign-in, the service's failures with
// their retry class, and the stream's limits.
#include "sqlagent/providers/openai.h"

#include <gtest/gtest.h>

#include "fixtures/anthropic_peer.h"
#include "seen_updates.h"
#include "sqlagent/providers/stream_lines.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using fixtures::AnthropicPeer;
using fixtures::Event;
using fixtures::PeerAnswer;
using nlohmann::json;

// A brace list whose elements are all pairs starting with a string becomes a JSON object in
// nlohmann, so the nested braces here and below build objects; an array has to be asked for with
// json::array.
json Done(json item) { return {{"type", "response.output_item.done"}, {"item", std::move(item)}}; }
json Delta(std::string piece) {
  return {{"type", "response.output_text.delta"}, {"delta", std::move(piece)}};
}
// Without a usage argument the response stays an empty object with no "usage" member at all, which
// is the case where step reports no usage line.
json Completed(json usage = nullptr) {
  json response = json::object();
  if (!usage.is_null()) response["usage"] = std::move(usage);
  return {{"type", "response.completed"}, {"response", std::move(response)}};
}

// The events of an answer that is one text message.
std::vector<std::string> TextAnswer(const std::string& text) {
  // The text travels twice, as a delta and inside the finished message item. The tests expect it
  // once in the result, because the answer's text is gathered from the deltas while the item is
  // kept for the next request's input.
  return {Event(Delta(text)),
          Event(Done({{"type", "message"},
                      {"role", "assistant"},
                      {"content", json::array({{{"type", "output_text"}, {"text", text}}})}})),
          Event(Completed())};
}

class OpenAITest : public ::testing::Test {
 protected:
  // Each call builds a fresh provider, so a test may change its copy freely. Base ends in "/v1"
  // and the provider adds "/responses", which gives the path "/v1/responses" checked below.
  OpenAI provider() const {
    OpenAI o;
    o.Model = "gpt-test";
    // The token comes from a callback returning a Result, so a test can replace it with one that
    // fails.
    o.Token = [](const Context&) { return Result<std::string>("sk-test-token"); };
    o.Base = peer_.base() + "/v1";
    return o;
  }
  // The default for tools is a null Json, the same value namespaceTool returns for a null toolbox.
  openAIStep stepper(Json tools = Json()) const {
    return openAIStep(provider(), "You help.", {{"user", "how many users?"}}, std::move(tools));
  }
  static Toolbox Box(Access access, bool approve, bool gateway = false, bool writes = false) {
    Toolbox box;
    box.access = access;
    // Without approve the callback stays unset, and its presence is what namespaceTool's wording
    // depends on under kAccessAsk. The default Decision is just a value to return; the tests here
    // do not run a tool through the box.
    if (approve) box.oversight.Approve = [](const Context&, const Approval&) { return Decision{}; };
    box.gateway = gateway;
    box.gatewayWrites = writes;
    return box;
  }

  // Must stay above ca_, whose initializer asks this peer for its CA file: members are built in
  // declaration order and destroyed in reverse, so the guard also ends before the peer does.
  AnthropicPeer peer_{fixtures::HttpServer::Scheme::kHttps, R"(.*/responses)"};
  // The peer speaks HTTPS with its own CA, so the variable OpenSSL reads for its trusted roots is
  // pointed at that CA's file while the test runs.
  vantel::testing::EnvGuard ca_{"SSL_CERT_FILE", peer_.server().ca_file().string()};
};

// Two steps on one openAIStep: the first collects finished items and calls, results() adds the
// tool outputs, and the second step must send all of it after the user's message.
TEST_F(OpenAITest, ReasoningAndTwoCallsGoBackAsSentThenTheOutputsInCallOrder) {
  const json reasoning = {{"type", "reasoning"},
                          {"id", "rs_1"},
                          {"summary", json::array()},
                          {"encrypted_content", "ZW5jcnlwdGVk"}};
  const json query = {{"type", "function_call"},
                      {"id", "fc_1"},
                      {"call_id", "call_a"},
                      {"name", "vantel.run_query"},
                      {"arguments", R"({"sql":"SELECT count(*) FROM users"})"}};
  // This call has no "arguments" member. It must be read as empty arguments, and go back in the
  // second request without the member being added.
  const json schema = {
      {"type", "function_call"}, {"id", "fc_2"}, {"call_id", "call_b"}, {"name", "list_schema"}};
  // Two kinds of delta are mixed in that must not surface: the reasoning summary "hidden" and the
  // argument piece "{". Neither may show up in the text or the updates, and the arguments are
  // taken from the finished item instead.
  peer_.Push(PeerAnswer{
      200,
      {},
      {Event({{"type", "response.reasoning_summary_text.delta"}, {"delta", "hidden"}}),
       Event(Done(reasoning)), Event(Delta("Let me ")), Event(Delta("look.")), Event(Done(query)),
       Event({{"type", "response.function_call_arguments.delta"}, {"delta", "{"}}),
       Event(Done(schema)),
       Event(Completed({{"input_tokens", 120},
                        {"output_tokens", 30},
                        {"input_tokens_details", {{"cached_tokens", 100}}}}))}});
  const Toolbox box = Box(kAccessAsk, true);
  openAIStep s = stepper(namespaceTool(&box));
  Seen seen;
  auto first = s.step(Context::Background(), false, seen.func());
  ASSERT_TRUE(first.has_value()) << first.error().err.message();
  EXPECT_EQ(first->text, "Let me look.");
  // Calls are listed in the order their items finished, query before schema; the size is asserted
  // first because the lines below index into the vector.
  ASSERT_EQ(first->calls.size(), 2u);
  EXPECT_EQ(first->calls[0].ID, "call_a");
  EXPECT_EQ(first->calls[0].Name, "vantel.run_query");
  EXPECT_EQ(first->calls[0].Arguments, R"({"sql":"SELECT count(*) FROM users"})");
  EXPECT_EQ(first->calls[1].ID, "call_b");
  EXPECT_EQ(first->calls[1].Arguments, "");
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"delta Let me ", "delta look.", "usage 120/100/0/30"}));

  // The outputs are held by shared pointer, so the step and the test look at the same objects
  // after results() returns.
  auto a = std::make_shared<toolOutput>(toolOutput{R"({"rows":[[3]]})", false, "1 row"});
  auto b = std::make_shared<toolOutput>(toolOutput{"{\"error\":\"gone\"}", true, "failed"});
  // Outputs are matched to calls by position: calls[0] is call_a, so the text of a goes under
  // "call_a" and that of b under "call_b". The other two members of toolOutput do not appear in
  // the request, so the failure of b shows to the model through its text alone.
  s.results(first->calls, {a, b});
  a->text = "compacted later";  // the next body carries the text as it is then
  peer_.Push(PeerAnswer{200, {}, TextAnswer("There are 3.")});
  // The second argument forbids further tool calls: true puts "tool_choice" as "none" in the body,
  // while false in the first step leaves the member out.
  auto second = s.step(Context::Background(), true, noUpdate());
  ASSERT_TRUE(second.has_value()) << second.error().err.message();
  EXPECT_EQ(second->text, "There are 3.");
  EXPECT_TRUE(second->calls.empty());

  // Kept in a local because one, two and ns below are references into it.
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 2u);
  const json& one = requests[0].body;
  const json& two = requests[1].body;
  EXPECT_EQ(one["model"], "gpt-test");
  EXPECT_EQ(one["instructions"], "You help.");
  // The service is told not to store the response, hence the "include" of encrypted reasoning: the
  // conversation's state has to come back in the next request's input.
  EXPECT_EQ(one["store"], false);
  EXPECT_EQ(one["stream"], true);
  EXPECT_EQ(one["include"], json::array({"reasoning.encrypted_content"}));
  EXPECT_FALSE(one.contains("tool_choice"));
  EXPECT_FALSE(one.contains("max_output_tokens") || one.contains("reasoning"));
  EXPECT_EQ(two["tool_choice"], "none");
  ASSERT_EQ(one["tools"].size(), 1u);
  const json& ns = one["tools"][0];
  EXPECT_EQ(ns["type"], "namespace");
  EXPECT_EQ(ns["name"], "vantel");
  EXPECT_EQ(ns["description"], kToolsWrite);
  // The namespace carries the toolbox's functions under their own names in the toolbox's order,
  // while the scripted call above names its function with the prefix "vantel.".
  ASSERT_EQ(ns["tools"].size(), box.Tools().size());
  EXPECT_EQ(ns["tools"][0]["type"], "function");
  EXPECT_EQ(ns["tools"][0]["name"], box.Tools()[0].Name);
  EXPECT_EQ(ns["tools"][0]["strict"], false);
  EXPECT_EQ(ns["tools"][0]["parameters"], box.Tools()[0].Parameters);
  EXPECT_EQ(one["input"], json::parse(R"([{"role":"user","content":"how many users?"}])"));
  // The input is made of finished items, compared whole down to the reasoning's id and encrypted
  // content. The words "Let me look." are missing from it because they came as deltas with no
  // message item to close them.
  EXPECT_EQ(two["input"], json::array({json{{"role", "user"}, {"content", "how many users?"}},
                                       reasoning, query, schema,
                                       json{{"type", "function_call_output"},
                                            {"call_id", "call_a"},
                                            {"output", "compacted later"}},
                                       json{{"type", "function_call_output"},
                                            {"call_id", "call_b"},
                                            {"output", "{\"error\":\"gone\"}"}}}));
  for (const auto& r : requests) {
    EXPECT_EQ(r.path, "/v1/responses");
    EXPECT_EQ(r.headers.find("Authorization")->second, "Bearer sk-test-token");
    EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(r.headers.find("Accept")->second, "text/event-stream");
  }
}

// The description says write when either an approver exists under kAccessAsk or the box is a
// gateway with writes on. For a gateway the approver does not count: the fourth case writes
// without one, the fifth has one and is still read-only.
TEST_F(OpenAITest, NamespaceSaysWhetherTheToolsCanLeadToAWrite) {
  struct Case {
    const char* name;
    Toolbox box;
    bool writes;
  };
  const Case cases[] = {
      {"ask with approval", Box(kAccessAsk, true), true},
      {"ask without approval", Box(kAccessAsk, false), false},
      {"no access with approval", Box(kAccessNone, true), false},
      {"gateway with writes", Box(kAccessResults, false, true, true), true},
      {"gateway without writes", Box(kAccessResults, true, true, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json tools = namespaceTool(&c.box);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0]["description"], c.writes ? kToolsWrite : kToolsReadOnly);
  }
  EXPECT_TRUE(namespaceTool(nullptr).is_null());
}

TEST_F(OpenAITest, TurnWithoutToolboxForbidsToolsFromTheFirstRequest) {
  // The spaces around the answer are there to show that Turn trims it; step's own text is compared
  // untrimmed, as with the delta "Let me " above.
  peer_.Push(PeerAnswer{200, {}, TextAnswer("  Three users. ")});
  Seen seen;
  OpenAI o = provider();
  o.Base += "/";  // one trailing slash is dropped
  auto got = o.Turn(Context::Background(), "sys", {{"user", "how many?"}}, nullptr, seen.func());
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, "Three users.");
  // The status line comes from Turn ahead of the answer's deltas; a bare step reports none, as the
  // first test's updates show.
  EXPECT_EQ(seen.lines.front(), "status Asking gpt-test");
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/responses");
  EXPECT_TRUE(requests[0].body["tools"].is_null());
  EXPECT_EQ(requests[0].body["tool_choice"], "none");

  // No answer is pushed for this turn, since the token's failure is expected back word for word
  // instead of a service reply.
  o.Token = [](const Context&) { return Result<std::string>(Fail("no OpenAI key is saved")); };
  EXPECT_EQ(
      o.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, noUpdate()).error().message(),
      "no OpenAI key is saved");
}

TEST_F(OpenAITest, APlanGoesToTheBuiltInRootWhateverTheBase) {
  // A plan ignores Base, so moving the built-in root is what brings the request to the peer.
  setOpenAIRootForTests(peer_.base() + "/v1");
  OpenAI o = provider();
  o.Plan = true;
  o.Base = "http://10.1.2.3/elsewhere";  // neither used nor refused under a plan
  peer_.Push(PeerAnswer{200, {}, TextAnswer("ok")});
  auto got = o.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, noUpdate());
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // The same status without a plan reads as a rejected API key in the table below; under a plan it
  // asks the user to sign in again.
  peer_.Push(PeerAnswer{401, {}, {R"({"error":{"code":"invalid_token","message":"expired"}})"}});
  EXPECT_EQ(
      o.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, noUpdate()).error().message(),
      "ChatGPT sign-in expired or was revoked. Sign in again in the agent sidebar");
  setOpenAIRootForTests("");
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/v1/responses");
}

TEST_F(OpenAITest, FailuresReadForTheUserWithTheirRetryClass) {
  // The message has 400 letters and the table expects 300 of them, cut with no mark at the end.
  const std::string long400 =
      R"({"error":{"code":"invalid_value","message":")" + std::string(400, 'q') + R"("}})";
  const std::string planLimit = "ChatGPT plan usage limit reached for this app. Manage usage at " +
                                std::string(kChatGPTUsagePage) + ", or use an API key";
  // The field after is the wait in seconds that step should report: 3 for the answer with
  // "Retry-After: 3" and 0 for the others.
  struct Case {
    const char* name;
    bool plan;
    PeerAnswer answer;
    std::string want;
    bool retryable;
    int after;
  };
  // Both plain 429 cases read alike to the user but differ by error code: a spent quota is not
  // worth retrying, a rate limit is. A 503 is retryable too and, having no body, is worded by its
  // reason phrase. Failures that arrive inside a 200 stream are expected as not retryable. In
  // "done first" the [DONE] line ends the reading, so the completion behind it does not count.
  const Case cases[] = {
      {"429 quota",
       false,
       {429, {}, {R"({"error":{"code":"insufficient_quota","message":"You exceeded"}})"}},
       "OpenAI rate limit reached; try again shortly",
       false,
       0},
      {"429 rate",
       false,
       {429,
        {{"Retry-After", "3"}},
        {R"({"error":{"code":"rate_limit_exceeded","message":"slow"}})"}},
       "OpenAI rate limit reached; try again shortly",
       true,
       3},
      {"403 plan limit",
       true,
       {403, {}, {R"({"error":{"code":"subscription_sharing_usage_unavailable"}})"}},
       planLimit,
       false,
       0},
      {"429 plan limit",
       true,
       {429, {}, {R"({"error":{"code":"subscription_sharing_usage_limit_exceeded"}})"}},
       planLimit,
       false,
       0},
      {"401 key",
       false,
       {401, {}, {R"({"error":{"code":"invalid_api_key","message":"bad"}})"}},
       "OpenAI rejected the API key. Replace it in the agent sidebar",
       false,
       0},
      {"400 long", false, {400, {}, {long400}}, "OpenAI: " + std::string(300, 'q'), false, 0},
      {"503 without body", false, {503, {}, {}}, "OpenAI: Service Unavailable", true, 0},
      {"done first",
       false,
       {200, {}, {"data: [DONE]\n\n", Event(Completed())}},
       "the OpenAI stream ended before the answer completed",
       false,
       0},
      {"no completion",
       false,
       {200, {}, {Event(Delta("Hi"))}},
       "the OpenAI stream ended before the answer completed",
       false,
       0},
      {"failed without error",
       false,
       {200, {}, {Event({{"type", "response.failed"}, {"response", json::object()}})}},
       "OpenAI: ",
       false,
       0},
      {"failed with error",
       false,
       {200,
        {},
        {Event({{"type", "response.failed"},
                {"response", {{"error", {{"code", "server_error"}, {"message", "boom"}}}}}})}},
       "OpenAI: boom",
       false,
       0},
      {"error event",
       false,
       {200, {}, {Event({{"type", "error"}, {"code", "x"}, {"message", "overloaded"}})}},
       "OpenAI: overloaded",
       false,
       0},
      {"incomplete",
       false,
       {200,
        {},
        {Event({{"type", "response.incomplete"},
                {"response", {{"incomplete_details", {{"reason", "max_output_tokens"}}}}}})}},
       "OpenAI stopped the answer early (max_output_tokens)",
       false,
       0},
      {"incomplete without details",
       false,
       {200, {}, {Event({{"type", "response.incomplete"}, {"response", json::object()}})}},
       "OpenAI stopped the answer early (unknown reason)",
       false,
       0},
      {"broken line",
       false,
       {200, {}, {"data: {\"type\":\n\n"}},
       "invalid OpenAI stream event",
       false,
       0},
      {"delta of another type",
       false,
       {200, {}, {Event({{"type", "response.output_text.delta"}, {"delta", 5}})}},
       "invalid OpenAI stream event",
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.Push(c.answer);
    OpenAI o = provider();
    o.Plan = c.plan;
    // Needed for the cases under a plan, which do not look at Base; for the others it equals Base.
    // It stays set from before the step is built until it has run.
    setOpenAIRootForTests(peer_.base() + "/v1");
    openAIStep s(o, "", {{"user", "x"}}, Json());
    // The body is taken as text before and after, so a failed step that had added even one item to
    // the input would show, and a retry would then send a different request.
    const std::string before = s.body(false);
    auto got = s.step(Context::Background(), false, noUpdate());
    setOpenAIRootForTests("");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().err.message(), c.want);
    EXPECT_EQ(got.error().retryable, c.retryable);
    EXPECT_EQ(got.error().after, std::chrono::seconds(c.after));
    EXPECT_EQ(s.body(false), before) << "the input stays as it was";
  }
}

// The update list holds the delta alone, with no usage line. The finished message must still join
// the input: index 0 is the user's question and index 1 the answer.
TEST_F(OpenAITest, ACompletionWithoutUsageStillReturnsTheItems) {
  peer_.Push(PeerAnswer{200, {}, TextAnswer("fine")});
  openAIStep s = stepper();
  Seen seen;
  auto got = s.step(Context::Background(), false, seen.func());
  ASSERT_TRUE(got.has_value()) << got.error().err.message();
  EXPECT_EQ(seen.lines, std::vector<std::string>{"delta fine"});
  EXPECT_EQ(json::parse(s.body(false))["input"][1]["type"], "message");
}

TEST_F(OpenAITest, StreamLimitsEndTheRequest) {
  // Builds one line of exactly the given length, newline not counted. Head and tail take 33 and 2
  // bytes, so ping(1024) is padded with 989 letters; a length under 35 would wrap the unsigned
  // subtraction.
  auto ping = [](size_t bytes) {
    const std::string head = R"(data: {"type":"keepalive","pad":")";
    const std::string tail = R"("})";
    return head + std::string(bytes - head.size() - tail.size(), 'p') + tail + "\n";
  };
  // A line of exactly the limit is still read, its unknown event type is passed over, and the
  // answer after it arrives as usual.
  std::vector<std::string> exact = {ping(kStreamLineBytes)};
  for (const std::string& e : TextAnswer("ok")) exact.push_back(e);
  peer_.Push(PeerAnswer{200, {}, exact});
  auto read = stepper().step(Context::Background(), false, noUpdate());
  ASSERT_TRUE(read.has_value()) << read.error().err.message();
  EXPECT_EQ(read->text, "ok");

  // One byte more fails the step as a read error, with the reason from the line reader behind the
  // prefix.
  peer_.Push(PeerAnswer{200, {}, {ping(kStreamLineBytes + 1)}});
  EXPECT_EQ(stepper().step(Context::Background(), false, noUpdate()).error().err.message(),
            "reading the OpenAI stream: a line of the stream is over 8 MiB");

  // Each line is far below the line limit here, and the last field is 40 MiB. The step ends with
  // the message for a missing completion, not the one for a long line.
  peer_.Push(PeerAnswer{200, {}, {ping(1024)}, false, size_t{40} << 20});
  EXPECT_EQ(stepper().step(Context::Background(), false, noUpdate()).error().err.message(),
            "the OpenAI stream ended before the answer completed");
}

TEST(OpenAIUnreachable, AClosedPortCannotBeReached) {
  // Starting a server and destroying it at the end of the block yields a port number that was just
  // free to bind and has no listener now.
  int port = 0;
  {
    fixtures::HttpServer gone(fixtures::HttpServer::Scheme::kHttp);
    gone.Start();
    port = gone.port();
  }
  // Token is left unset, and the step still gets as far as connecting, so the message is about the
  // network.
  OpenAI o;
  o.Model = "m";
  o.Base = "http://127.0.0.1:" + std::to_string(port) + "/v1";
  openAIStep s(o, "", {{"user", "x"}}, Json());
  EXPECT_EQ(s.step(Context::Background(), true, noUpdate()).error().err.message(),
            "could not reach OpenAI; check the network");
}

}  // namespace
}  // namespace vantel::agent
