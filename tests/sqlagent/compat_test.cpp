// The OpenAI-compatible provider against a loopback chat-completions server over the real HTTP
// client: the address rules, streamed and whole answers, tool calls assembled from pieces, the
// fallback to unstreamed requests, the headers, the failures and the size limits.
#include "sqlagent/providers/compat.h"

#include <gtest/gtest.h>

#include <thread>

#include "fixtures/anthropic_peer.h"
#include "seen_updates.h"
#include "sqlagent/providers/openai.h"
#include "sqlagent/providers/opencode.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using fixtures::AnthropicPeer;
using fixtures::PeerAnswer;
using nlohmann::json;

// The refusal wording that compatStep::make, OpenAI, OpenCode's model list and OpenCode's Turn
// must all give, so a change to it in one provider shows up here.
const std::string kHttpsRule =
    "use https:// for a model server on another machine; plain http:// is only for this "
    "computer (127.0.0.1 or localhost)";

// Frames a chunk as one server-sent event; the blank line is what ends the event. {"a":1} becomes
// the line data: {"a":1} followed by an empty line.
std::string Data(const json& chunk) { return "data: " + chunk.dump() + "\n\n"; }
// With finish left out the chunk carries "finish_reason": null, as chunks in the middle of a
// stream do. A string such as "stop" makes it the closing chunk.
json Piece(json delta, json finish = nullptr) {
  return {{"choices", json::array({{{"delta", std::move(delta)}, {"finish_reason", finish}}})}};
}
// Wraps one fragment of a tool call. The index tells the reader which call the fragment belongs
// to, so fragments with the same index are joined and a new index opens another call.
json CallPiece(int index, json fields) {
  fields["index"] = index;
  return Piece({{"tool_calls", json::array({fields})}});
}
// A whole answer with one message.
std::string Whole(const std::string& text, json usage = nullptr) {
  json answer = {{"choices", json::array({{{"message", {{"role", "assistant"}, {"content", text}}},
                                           {"finish_reason", "stop"}}})}};
  // Without usage the key is missing altogether rather than null.
  if (!usage.is_null()) answer["usage"] = std::move(usage);
  return answer.dump();
}
// Sets the content type to application/json explicitly; the answers pushed as streams leave that
// field at its default. The step goes by what comes back, so this is how a test gets an answer
// read whole even when the request asked for a stream.
PeerAnswer WholeAnswer(std::string body) {
  return PeerAnswer{200, {}, {std::move(body)}, false, 0, "application/json"};
}

// A port nothing listens on any more.
int ClosedPort() {
  // The server runs just long enough to be given a port. It is destroyed on return, after the
  // number has been read.
  fixtures::HttpServer gone(fixtures::HttpServer::Scheme::kHttp);
  gone.Start();
  return gone.port();
}

TEST(CompatAddress, RulesBudgetsAndUnreachableSentences) {
  // Every request that could leave the machine goes to a proxy that is gone, so the transport
  // fails here; this computer's own addresses go direct.
  const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort());
  vantel::testing::EnvGuard proxy("ALL_PROXY", dead);
  vantel::testing::EnvGuard direct("NO_PROXY", "127.0.0.1");
  const int stopped = ClosedPort();
  const std::string stoppedHost = "127.0.0.1:" + std::to_string(stopped);
  // Rows come in three kinds. With an endpoint, the address is accepted. With a refused sentence,
  // it is turned down for that reason. With neither, it is expected to fail with the general
  // sentence about an invalid URL.
  struct Case {
    std::string base;
    std::string refused;   // the sentence when the address is refused
    std::string endpoint;  // otherwise
    bool local = false;
    std::string unreachable;  // when set, a request is sent and fails with this
  };
  const Case cases[] = {
      {"", "", "http://127.0.0.1:11434/v1/chat/completions", true, ""},
      {"  http://LOCALHOST:8080/v1/ ", "", "http://LOCALHOST:8080/v1/chat/completions", true, ""},
      {"http://[::1]/v1", "", "http://[::1]/v1/chat/completions", true, ""},
      {"HTTP://127.9.9.9/v1", "", "HTTP://127.9.9.9/v1/chat/completions", true, ""},
      {"http://10.1.2.3/v1", kHttpsRule, "", false, ""},
      {"http://localhost.example.test/v1", kHttpsRule, "", false, ""},
      {"https://10.1.2.3/v1", "", "https://10.1.2.3/v1/chat/completions", false,
       "could not reach 10.1.2.3; check the network"},
      {"http://" + stoppedHost + "/v1", "", "http://" + stoppedHost + "/v1/chat/completions", true,
       "could not reach " + stoppedHost + ": check that your local model server is running"},
      {"127.0.0.1:11434", "", "", false, ""},
      {"ftp://127.0.0.1/v1", "", "", false, ""},
      {"http:///v1", "", "", false, ""},
  };
  // Shared by the last three rows: a host and port with no scheme, a scheme other than http or
  // https, and a URL with no host.
  const std::string invalid =
      "enter a valid http:// or https:// base URL (for example http://127.0.0.1:11434/v1)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    OpenAICompat p;
    p.BaseURL = c.base;
    p.APIKey = "sk-local";
    auto s = compatStep::make(p, "", {{"user", "x"}}, {});
    if (c.endpoint.empty()) {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().message(), c.refused.empty() ? invalid : c.refused);
      // Turn has to apply the same rule before it reports anything, so the caller's update
      // function must not have run.
      Seen seen;
      EXPECT_FALSE(p.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, seen.func()));
      EXPECT_TRUE(seen.lines.empty()) << "refused before the status";
      continue;
    }
    ASSERT_TRUE(s.has_value()) << s.error().message();
    EXPECT_EQ(s->endpoint(), c.endpoint);
    EXPECT_EQ(s->local(), c.local);
    // The budget follows local(): 32,768 for a server on this computer and six times that,
    // 196,608, for one elsewhere.
    EXPECT_EQ(s->budget(), c.local ? size_t{32'768} : size_t{196'608});
    if (!c.unreachable.empty()) {
      auto got = s->step(Context::Background(), true, noUpdate());
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().err.message(), c.unreachable);
      // A failed connection is final, unlike the 429 and 500 answers further down, which are
      // marked retryable.
      EXPECT_FALSE(got.error().retryable);
    }
  }

  // The OpenAI root of the caller's own and OpenCode's model list obey the same rule, before
  // the key is read or sent.
  OpenAI o;
  o.Base = "http://10.1.2.3/v1";
  int tokenReads = 0;
  // The comma operator counts the call before handing back the token. A count still at 0 after the
  // Turn shows that the address was checked before the key was asked for.
  o.Token = [&tokenReads](const Context&) { return ++tokenReads, Result<std::string>("sk"); };
  EXPECT_EQ(
      o.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, noUpdate()).error().message(),
      kHttpsRule);
  EXPECT_EQ(tokenReads, 0);
  OpenCode oc;
  oc.Base = "http://10.1.2.3";
  EXPECT_EQ(oc.OpenCodeModels(Context::Background(), "sk").error().message(), kHttpsRule);
  oc.Key = [] { return Result<std::string>("sk"); };
  EXPECT_EQ(
      oc.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, noUpdate()).error().message(),
      kHttpsRule);
}

// Gives each test its own loopback server. Answers are pushed before the step that consumes them
// and are served in that order, and requests() keeps what arrived for checking afterwards.
class CompatTest : public ::testing::Test {
 protected:
  // The spaces around the model and the key are deliberate: the tests expect "local-model" and
  // "Bearer sk-local" on the wire, so both values must be trimmed.
  OpenAICompat provider() const {
    OpenAICompat p;
    p.BaseURL = peer_.base() + "/v1";
    p.Model = " local-model ";
    p.APIKey = " sk-local ";
    return p;
  }
  compatStep stepper(std::vector<Tool> tools = {}, OpenAICompat p = {}) const {
    // An empty BaseURL means that the caller passed no provider. Without this swap the step would
    // take the default address on port 11434 instead of the test's server.
    if (p.BaseURL.empty()) p = provider();
    auto s = compatStep::make(p, "You help.", {{"user", "how many users?"}}, tools);
    // EXPECT rather than ASSERT, because gtest's fatal macros need a function that returns void.
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
  }
  // The failure sentences name the host together with its port, which is known only once the
  // server runs, so expected texts are put together from this.
  std::string host() { return "127.0.0.1:" + std::to_string(peer_.server().port()); }

  AnthropicPeer peer_{fixtures::HttpServer::Scheme::kHttp, R"(.*/chat/completions)"};
};

TEST_F(CompatTest, StreamedCallsAreAssembledAndSentBack) {
  // The stream mixes the forms a reader must cope with: a comment line, reasoning under two
  // different keys, and text in two pieces. Call 0 arrives in halves, "run_" plus "query", with
  // its arguments split inside the JSON. Call 1 has a blank name and is dropped. Call 2 has
  // neither id nor arguments. Usage comes in a chunk with no choices after the finish reason, so
  // reading must go on past that reason.
  peer_.Push(PeerAnswer{
      200,
      {},
      {": keep-alive\n\n", Data(Piece({{"role", "assistant"}, {"reasoning_content", "count "}})),
       Data(Piece({{"reasoning", "rows"}})), Data(Piece({{"content", "Let me "}})),
       Data(Piece({{"content", "count."}})),
       Data(CallPiece(0, {{"id", "c1"},
                          {"type", "function"},
                          {"function", {{"name", "run_"}, {"arguments", "{\"sql\":"}}}})),
       Data(CallPiece(0, {{"function", {{"name", "query"}, {"arguments", "\"SELECT 1\"}"}}}})),
       Data(CallPiece(1, {{"function", {{"name", "  "}, {"arguments", "{}"}}}})),
       Data(CallPiece(2, {{"function", {{"name", "list_schema"}}}})),
       Data(Piece(json::object(), "tool_calls")),
       Data({{"choices", json::array()},
             {"usage",
              {{"prompt_tokens", 50},
               {"completion_tokens", 7},
               {"prompt_tokens_details", {{"cached_tokens", 20}}}}}}),
       "data: [DONE]\n\n"}});
  const Tool tool{"run_query", "Run one SELECT.", json{{"type", "object"}}};
  compatStep s = stepper({tool});
  Seen seen;
  auto first = s.step(Context::Background(), false, seen.func());
  ASSERT_TRUE(first.has_value()) << first.error().err.message();
  EXPECT_EQ(first->text, "Let me count.");
  ASSERT_EQ(first->calls.size(), 2u);
  EXPECT_EQ(first->calls[0].ID, "c1");
  EXPECT_EQ(first->calls[0].Name, "run_query");
  EXPECT_EQ(first->calls[0].Arguments, R"({"sql":"SELECT 1"})");
  // Two messages came before the answer; the blank call still holds position 1.
  EXPECT_EQ(first->calls[1].ID, "call_2_2");
  EXPECT_EQ(first->calls[1].Name, "list_schema");
  // Pieces are passed on as they arrive, not joined. The usage chunk has 50 prompt tokens, 20 of
  // them cached, and 7 completion tokens, giving 50/20/0/7; nothing in it fills the third number,
  // which stays 0.
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"thinking count ", "thinking rows", "delta Let me ",
                                      "delta count.", "usage 50/20/0/7"}));

  auto a = std::make_shared<toolOutput>(toolOutput{"[[1]]", false, "1 row"});
  auto b = std::make_shared<toolOutput>(toolOutput{"{}", false, "schema"});
  // Outputs are matched to calls by position, so a answers c1 and b answers call_2_2. This has to
  // happen between the step that returned the calls and the next step, whose request carries them.
  s.results(first->calls, {a, b});
  // The step shares the outputs instead of copying their text. A change made after results()
  // therefore still reaches the next request, as the tool message "compacted later" shows.
  a->text = "compacted later";
  peer_.Push(PeerAnswer{
      200, {}, {Data(Piece({{"content", "One."}})), Data(Piece(json::object(), "stop"))}});
  // Passing true adds "tool_choice": "none" to the request, which tells the model to answer in
  // text instead of calling another tool.
  auto second = s.step(Context::Background(), true, noUpdate());
  ASSERT_TRUE(second.has_value()) << second.error().err.message();
  EXPECT_EQ(second->text, "One.");

  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 2u);
  const json& one = requests[0].body;
  const json& two = requests[1].body;
  EXPECT_EQ(one["model"], "local-model");
  EXPECT_EQ(one["stream"], true);
  EXPECT_EQ(one["stream_options"], (json{{"include_usage", true}}));
  EXPECT_EQ(one["tools"], json::parse(R"([{"type":"function","function":{"name":"run_query",
      "description":"Run one SELECT.","parameters":{"type":"object"}}}])"));
  EXPECT_FALSE(one.contains("tool_choice"));
  EXPECT_EQ(two["tool_choice"], "none");
  EXPECT_EQ(one["messages"], json::parse(R"([{"role":"system","content":"You help."},
      {"role":"user","content":"how many users?"}])"));
  // The history holds what was assembled, not what was streamed: the blank call and the reasoning
  // are gone, the made-up id appears in both the call and its tool message, and a call that never
  // got arguments keeps an empty string.
  EXPECT_EQ(two["messages"], json::parse(R"([{"role":"system","content":"You help."},
      {"role":"user","content":"how many users?"},
      {"role":"assistant","content":"Let me count.","tool_calls":[
        {"id":"c1","type":"function","function":{"name":"run_query","arguments":"{\"sql\":\"SELECT 1\"}"}},
        {"id":"call_2_2","type":"function","function":{"name":"list_schema","arguments":""}}]},
      {"role":"tool","tool_call_id":"c1","content":"compacted later"},
      {"role":"tool","tool_call_id":"call_2_2","content":"{}"}])"));
  for (const auto& r : requests) {
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.headers.find("Authorization")->second, "Bearer sk-local");
    EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
  }
}

TEST_F(CompatTest, A400ToAStreamedRequestSwitchesTheTurnToWholeAnswers) {
  peer_.Push(PeerAnswer{400, {}, {R"({"error":{"message":"stream not supported"}})"}});
  peer_.Push(WholeAnswer(Whole("first")));
  peer_.Push(WholeAnswer(Whole("second")));
  compatStep s = stepper();
  // One step makes two requests here: the streamed one is refused with 400, and the same step asks
  // again unstreamed. Two steps thus use three answers, because plain() then stays set and the
  // second step doesn't try to stream.
  auto first = s.step(Context::Background(), false, noUpdate());
  ASSERT_TRUE(first.has_value()) << first.error().err.message();
  EXPECT_EQ(first->text, "first");
  EXPECT_TRUE(s.plain());
  auto second = s.step(Context::Background(), true, noUpdate());
  ASSERT_TRUE(second.has_value()) << second.error().err.message();
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body["stream"], true);
  // Derives the expected retry from the first body, so nothing except streaming may differ.
  // stream_options has to go as well, since it belongs to streamed requests only.
  json again = requests[0].body;
  again["stream"] = false;
  again.erase("stream_options");
  EXPECT_EQ(requests[1].body, again);
  EXPECT_EQ(requests[2].body["stream"], false);
  EXPECT_FALSE(requests[2].body.contains("stream_options"));

  // A second 400 is final.
  peer_.Push(PeerAnswer{400, {}, {}});
  // Once the step is plain there is no simpler form to fall back to, so the 400 becomes the error.
  EXPECT_EQ(s.step(Context::Background(), true, noUpdate()).error().err.message(),
            host() +
                " rejected the request (HTTP 400); check that model \"local-model\" "
                "supports tool calling");
}

TEST_F(CompatTest, JsonAnsweredToAStreamedRequestIsReadWhole) {
  peer_.Push(WholeAnswer(json{
      {"choices",
       json::array(
           {{{"message",
              {{"content", "Done."},
               {"reasoning_content", "think"},
               {"tool_calls",
                json::array({{{"id", ""},
                              {"type", "function"},
                              {"function", {{"name", "list_schema"}, {"arguments", "{}"}}}}})}}},
             {"finish_reason", "tool_calls"}}})},
      {"usage", {{"prompt_tokens", 0}, {"completion_tokens", 0}}}}
                             .dump()));
  compatStep s = stepper();
  Seen seen;
  auto got = s.step(Context::Background(), false, seen.func());
  ASSERT_TRUE(got.has_value()) << got.error().err.message();
  // Reading one answer whole doesn't switch the mode. Only the 400 fallback above sets plain().
  EXPECT_FALSE(s.plain());
  EXPECT_EQ(got->text, "Done.");
  ASSERT_EQ(got->calls.size(), 1u);
  // An empty id is treated like a missing one. The substitute is built from the number of messages
  // sent, here system and user, and the position of the call: call_2_0.
  EXPECT_EQ(got->calls[0].ID, "call_2_0");
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"thinking think", "delta Done."}))
      << "usage of 0 and 0 is none";
}

TEST_F(CompatTest, HeadersReplaceByNameAndABlankKeySendsNone) {
  OpenAICompat p = provider();
  // Header names are matched without regard to case, so the lower-case "authorization" replaces
  // the key's header instead of adding a second one.
  p.Headers = {{"authorization", "Token own"}, {"x-extra", "1"}};
  peer_.Push(WholeAnswer(Whole("a")));
  ASSERT_TRUE(stepper({}, p).step(Context::Background(), true, noUpdate()).has_value());
  p.Headers.clear();
  // A key of spaces is empty after trimming, and then no Authorization header may be sent at all,
  // not even a bare "Bearer". The custom headers are cleared first, as they would supply one.
  p.APIKey = "  ";
  peer_.Push(WholeAnswer(Whole("b")));
  ASSERT_TRUE(stepper({}, p).step(Context::Background(), true, noUpdate()).has_value());
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.count("Authorization"), 1u);
  EXPECT_EQ(requests[0].headers.find("Authorization")->second, "Token own");
  EXPECT_EQ(requests[0].headers.find("X-Extra")->second, "1");
  EXPECT_EQ(requests[1].headers.count("Authorization"), 0u);
}

TEST_F(CompatTest, FailuresNameTheHost) {
  const std::string h = host();
  const std::string longMessage(400, 'm');
  struct Case {
    const char* name;
    PeerAnswer answer;
    std::string want;  // empty: the answer is complete
    bool retryable = false;
  };
  // A stream is complete once it has a finish reason or [DONE]; with neither, a normal close is
  // still an error. Call indexes run from 0 to 255. The finish reasons "length" and
  // "content_filter" fail the step even though the answer ended properly. A server's own message
  // is cut to 300 characters plus "...", and among the statuses here 429 and 500 are retryable
  // while 501 is not.
  const Case cases[] = {
      {"finish without done", {200, {}, {Data(Piece({{"content", "ok"}}, "stop"))}}, ""},
      {"neither",
       {200, {}, {Data(Piece({{"content", "ok"}}))}},
       "the stream from " + h + " ended before the answer completed"},
      {"index 255",
       {200, {}, {Data(CallPiece(255, {{"function", {{"name", "x"}}}})), "data: [DONE]\n"}},
       ""},
      {"index 256",
       {200, {}, {Data(CallPiece(256, {{"function", {{"name", "x"}}}}))}},
       h + " sent an invalid tool call index"},
      {"index -1",
       {200, {}, {Data(CallPiece(-1, {{"function", {{"name", "x"}}}}))}},
       h + " sent an invalid tool call index"},
      {"error chunk",
       {200, {}, {Data({{"error", {{"message", longMessage}}}})}},
       h + ": " + std::string(300, 'm') + "..."},
      {"invalid line",
       {200, {}, {"data: {nope\n\n"}},
       "local/OpenAI-compatible server sent an invalid stream event"},
      {"content of another type",
       {200, {}, {Data(Piece({{"content", 3}}))}},
       "local/OpenAI-compatible server sent an invalid stream event"},
      {"length",
       {200, {}, {Data(Piece({{"content", "a"}}, "length"))}},
       h + " stopped the answer early (max tokens)"},
      {"content filter",
       {200, {}, {Data(Piece(json::object(), "content_filter"))}},
       h + " stopped the answer with its content filter"},
      {"whole length",
       WholeAnswer(R"({"choices":[{"message":{"content":"a"},"finish_reason":"length"}]})"),
       h + " stopped the answer early (max tokens)"},
      {"whole invalid", WholeAnswer("<html>"),
       "local/OpenAI-compatible server returned invalid JSON"},
      {"whole no choices", WholeAnswer(R"({"choices":[]})"), "model returned no response choices"},
      {"401",
       {401, {}, {}},
       h + " rejected the request (401); check the API key if this server requires one"},
      {"403",
       {403, {}, {}},
       h + " rejected the request (403); check the API key if this server requires one"},
      {"402",
       {402, {}, {}},
       h + " refused the request for payment (HTTP 402): add credits or check the plan's usage"},
      {"404",
       {404, {}, {}},
       "model \"local-model\" or /chat/completions endpoint was not found on " + h},
      {"429", {429, {}, {}}, h + " rate limit reached; try again shortly", true},
      {"500", {500, {}, {}}, h + " returned server error 500", true},
      {"501", {501, {}, {}}, h + " returned server error 501", false},
      {"422",
       {422, {}, {}},
       h + " rejected the request (HTTP 422); check that model \"local-model\" supports tool "
           "calling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.Push(c.answer);
    // A new step for each case, so that state such as plain() can't carry over from the one
    // before.
    compatStep s = stepper();
    auto got = s.step(Context::Background(), false, noUpdate());
    if (c.want.empty()) {
      EXPECT_TRUE(got.has_value()) << got.error().err.message();
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().err.message(), c.want);
    EXPECT_EQ(got.error().retryable, c.retryable);
  }
}

TEST_F(CompatTest, AnswerLimits) {
  // A whole answer of exactly 4 MiB is read; one byte more is cut and no longer decodes.
  auto padded = [](size_t bytes) {
    std::string body = Whole("ok");
    // Spaces after the JSON don't change its meaning, so only the size varies. bytes must be at
    // least the body's length, or the unsigned subtraction wraps round.
    return body + std::string(bytes - body.size(), ' ');
  };
  peer_.Push(WholeAnswer(padded(kWholeAnswerBytes)));
  auto exact = stepper().step(Context::Background(), false, noUpdate());
  ASSERT_TRUE(exact.has_value()) << exact.error().err.message();
  EXPECT_EQ(exact->text, "ok");
  peer_.Push(WholeAnswer(padded(kWholeAnswerBytes + 1)));
  EXPECT_EQ(stepper().step(Context::Background(), false, noUpdate()).error().err.message(),
            "local/OpenAI-compatible server returned invalid JSON");

  // Makes a line of exactly the given length, colon included and newline not counted. Lines that
  // begin with a colon are comments in an event stream and are skipped, so 8,388,608 bytes pass
  // and the answer after them is read, while one byte more is over the limit.
  auto comment = [](size_t bytes) { return ":" + std::string(bytes - 1, 'c') + "\n"; };
  peer_.Push(
      PeerAnswer{200, {}, {comment(size_t{8} << 20), Data(Piece({{"content", "ok"}}, "stop"))}});
  auto line = stepper().step(Context::Background(), false, noUpdate());
  ASSERT_TRUE(line.has_value()) << line.error().err.message();
  peer_.Push(PeerAnswer{200, {}, {comment((size_t{8} << 20) + 1)}});
  EXPECT_EQ(stepper().step(Context::Background(), false, noUpdate()).error().err.message(),
            "reading the stream from " + host() + ": a line of the stream is over 8 MiB");
  // Comment lines bring neither a finish reason nor [DONE], so a stream of nothing else counts as
  // incomplete.
  peer_.Push(PeerAnswer{200, {}, {comment(1024)}, false, size_t{40} << 20});
  EXPECT_EQ(stepper().step(Context::Background(), false, noUpdate()).error().err.message(),
            "the stream from " + host() + " ended before the answer completed");
}

TEST_F(CompatTest, CancellingAStalledAnswerReturnsTheContextsError) {
  // The last field makes the peer stall after "half", leaving the step waiting for more of the
  // stream.
  peer_.Push(PeerAnswer{200, {}, {Data(Piece({{"content", "half"}}))}, true});
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Waits until the request has arrived, so that the cancel hits an answer in progress and not a
  // step that hasn't started. cancel is copied by name because a C++17 lambda can't capture a
  // structured binding directly.
  std::thread stopper([&, cancel = cancel] {
    while (peer_.requests().empty()) std::this_thread::yield();
    cancel();
  });
  auto got = stepper().step(ctx, false, noUpdate());
  // Joined before the first ASSERT: a fatal failure returns from the test, and destroying a thread
  // that is still joinable ends the whole process.
  stopper.join();
  ASSERT_FALSE(got.has_value());
  // The step must report the cancellation itself and not the sentence about a stream that ended
  // early.
  EXPECT_TRUE(got.error().err.Is(kCanceled)) << got.error().err.message();
}

}  // namespace
}  // namespace vantel::agent
