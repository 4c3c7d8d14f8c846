// The Anthropic provider against a loopback stand-in of the Messages API over the real HTTP
// client: the streamed exchange with thinking, text and a tool call, the bodies and headers sent,
// the updates, the service's failures and their retry class, and the stream's limits.
#include "sqlagent/providers/anthropic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixtures/anthropic_peer.h"
#include "seen_updates.h"
#include "sqlagent/providers/stream_lines.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using fixtures::AnthropicPeer;
using fixtures::Event;
using fixtures::PeerAnswer;
using fixtures::TextAnswer;
using nlohmann::json;

// Each test gets its own loopback peer. Answers are queued with Push before the step that consumes
// them, and the peer records the requests for the test to examine afterwards.
class AnthropicTest : public ::testing::Test {
 protected:
  // Key is a function the provider calls when it needs the key, which lets tests make it fail or
  // count its calls. Each call here returns a separate provider, so a test can change its fields
  // without touching another.
  Anthropic provider() const {
    Anthropic a;
    a.Model = "claude-test";
    a.Key = [] { return Result<std::string>("sk-test-key"); };
    a.Base = peer_.base();
    return a;
  }
  anthropicStep stepper(std::vector<Tool> tools = {}) const {
    return anthropicStep(provider(), "You help.", {{"user", "how many users?"}}, tools);
  }

  // ca_ reads the certificate path from the peer, so the peer has to be declared, and thereby
  // constructed, first. SSL_CERT_FILE is where OpenSSL looks for trusted certificates.
  AnthropicPeer peer_;
  vantel::testing::EnvGuard ca_{"SSL_CERT_FILE", peer_.server().ca_file().string()};
};

// A stream with the awkward parts in it: an empty thinking delta, a signature that comes apart
// from its thinking text, a text block that stays empty, and tool arguments cut into three pieces
// that are not valid JSON until joined. It has no content_block_stop events, so blocks must be
// completed without them. The output count starts at 1 and is replaced by 42 at the end.
std::vector<std::string> ToolUseAnswer() {
  return {
      Event({{"type", "message_start"},
             {"message",
              {{"usage",
                {{"input_tokens", 100},
                 {"cache_read_input_tokens", 20},
                 {"cache_creation_input_tokens", 3},
                 {"output_tokens", 1}}}}}}),
      Event({{"type", "content_block_start"},
             {"index", 0},
             {"content_block", {{"type", "thinking"}, {"thinking", ""}}}}),
      Event({{"type", "content_block_delta"},
             {"index", 0},
             {"delta", {{"type", "thinking_delta"}, {"thinking", "count rows"}}}}),
      Event({{"type", "content_block_delta"},
             {"index", 0},
             {"delta", {{"type", "thinking_delta"}, {"thinking", ""}}}}),
      Event({{"type", "content_block_delta"},
             {"index", 0},
             {"delta", {{"type", "signature_delta"}, {"signature", "c2lnbmVk"}}}}),
      Event({{"type", "content_block_start"},
             {"index", 1},
             {"content_block", {{"type", "text"}, {"text", ""}}}}),
      Event({{"type", "content_block_delta"},
             {"index", 1},
             {"delta", {{"type", "text_delta"}, {"text", "Let me count."}}}}),
      Event({{"type", "content_block_start"},
             {"index", 2},
             {"content_block", {{"type", "text"}, {"text", ""}}}}),
      Event({{"type", "content_block_start"},
             {"index", 3},
             {"content_block",
              {{"type", "tool_use"},
               {"id", "toolu_1"},
               {"name", "run_query"},
               {"input", json::object()}}}}),
      Event({{"type", "content_block_delta"},
             {"index", 3},
             {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"sql\": "}}}}),
      Event({{"type", "content_block_delta"},
             {"index", 3},
             {"delta", {{"type", "input_json_delta"}, {"partial_json", "\"SELECT count(*) "}}}}),
      Event({{"type", "content_block_delta"},
             {"index", 3},
             {"delta", {{"type", "input_json_delta"}, {"partial_json", "FROM users\"}"}}}}),
      Event({{"type", "message_delta"},
             {"delta", {{"stop_reason", "tool_use"}}},
             {"usage", {{"output_tokens", 42}}}}),
      Event(json{{"type", "message_stop"}}),
  };
}

// One full tool exchange: the first step returns the call, results() adds its output to the
// history, and the second step sends everything back. The request bodies are compared at the end,
// once the peer has both.
TEST_F(AnthropicTest, ToolUseRoundTripSendsBlocksBackAsStreamed) {
  Tool tool{"run_query", "Run one SELECT.", json{{"type", "object"}}};
  anthropicStep s = stepper({tool});
  peer_.Push(PeerAnswer{200, {}, ToolUseAnswer()});
  Seen seen;
  auto first = s.step(Context::Background(), false, seen.func());
  ASSERT_TRUE(first.has_value()) << first.error().err.message();
  EXPECT_EQ(first->text, "Let me count.");
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(first->calls[0].ID, "toolu_1");
  EXPECT_EQ(first->calls[0].Name, "run_query");
  EXPECT_EQ(json::parse(first->calls[0].Arguments), (json{{"sql", "SELECT count(*) FROM users"}}));
  // The first usage figure is the whole input, 100 + 20 + 3 = 123, followed by cache reads, cache
  // writes and the final output count. The empty thinking delta and the empty text block produce
  // no update.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"thinking count rows", "delta Let me count.",
                                                  "usage 123/20/3/42"}));

  // The history shares this object with the test instead of copying its text, which is why the
  // change made after results() reaches the next request. The flag true becomes is_error in the
  // tool result.
  auto output = std::make_shared<toolOutput>(toolOutput{"{\"error\":\"slow\"}", true, "short"});
  s.results(first->calls, {output});
  output->text = "compacted later";  // the next body carries the text as it is then
  peer_.Push(PeerAnswer{200, {}, TextAnswer({"There are 3."})});
  // Passing true forbids tool calls for this step: the request carries tool_choice none, which the
  // first one, sent with false, leaves out.
  auto second = s.step(Context::Background(), true, noUpdate());
  ASSERT_TRUE(second.has_value()) << second.error().err.message();
  EXPECT_EQ(second->text, "There are 3.");
  EXPECT_TRUE(second->calls.empty());

  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 2u);
  const json& one = requests[0].body;
  const json& two = requests[1].body;
  EXPECT_EQ(one["model"], "claude-test");
  EXPECT_EQ(one["max_tokens"], 16000);
  EXPECT_EQ(one["stream"], true);
  EXPECT_EQ(one["thinking"], (json{{"type", "adaptive"}, {"display", "summarized"}}));
  EXPECT_EQ(
      one["system"],
      json::parse(R"([{"type":"text","text":"You help.","cache_control":{"type":"ephemeral"}}])"));
  EXPECT_EQ(
      one["tools"],
      json::parse(
          R"([{"name":"run_query","description":"Run one SELECT.","input_schema":{"type":"object"}}])"));
  EXPECT_FALSE(one.contains("tool_choice"));
  EXPECT_EQ(two["tool_choice"], (json{{"type", "none"}}));
  // A cache mark needs a block to sit on, so the plain question is sent as a list with one text
  // block.
  EXPECT_EQ(
      one["messages"],
      json::parse(
          R"([{"role":"user","content":[{"type":"text","text":"how many users?","cache_control":{"type":"ephemeral"}}]}])"));
  // The question is a plain string again, because the mark has moved to the newest block, the tool
  // result. The thinking block goes back with its signature, which the API needs to accept it; the
  // empty text block is gone, and the joined argument pieces have become an object.
  EXPECT_EQ(two["messages"], json::parse(R"([
    {"role":"user","content":"how many users?"},
    {"role":"assistant","content":[
      {"type":"thinking","thinking":"count rows","signature":"c2lnbmVk"},
      {"type":"text","text":"Let me count."},
      {"type":"tool_use","id":"toolu_1","name":"run_query","input":{"sql":"SELECT count(*) FROM users"}}]},
    {"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":"compacted later",
      "is_error":true,"cache_control":{"type":"ephemeral"}}]}])"));
  for (const auto& r : requests) {
    EXPECT_EQ(r.path, "/v1/messages");
    EXPECT_EQ(r.headers.find("x-api-key")->second, "sk-test-key");
    EXPECT_EQ(r.headers.find("anthropic-version")->second, "2023-06-01");
    EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(r.headers.find("Accept")->second, "text/event-stream");
  }
}

// Turn joins the pieces and trims the ends of the whole, not of each piece: "  Three" and " users.
// " become "Three users." with the inner space kept. The status goes out before any of the answer.
TEST_F(AnthropicTest, TurnAsksFirstAndSendsNothingWhenTheCallbackFails) {
  peer_.Push(PeerAnswer{200, {}, TextAnswer({"  Three", " users. "})});
  Seen seen;
  Anthropic a = provider();
  auto got = a.Turn(Context::Background(), "", {{"user", "how many?"}}, nullptr, seen.func());
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, "Three users.");
  EXPECT_EQ(seen.lines.front(), "status Asking claude-test");
  EXPECT_EQ(peer_.requests().at(0).body["tools"], json());

  // An error from the callback ends the turn and comes back unchanged, and so does one from the
  // key function. No answer is queued for these turns because neither may reach the peer.
  auto refuse = [](const Update&) -> Status { return Fail("the tab closed"); };
  EXPECT_EQ(a.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, refuse).error().message(),
            "the tab closed");
  Anthropic locked = provider();
  locked.Key = [] { return Result<std::string>(Fail("the key store is locked")); };
  EXPECT_EQ(locked.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, noUpdate())
                .error()
                .message(),
            "the key store is locked");
  // A refused address is refused before the status goes out and before the key is read.
  int keyReads = 0;
  // The comma expression counts the call and then returns the key, so a read that happens too
  // early shows in keyReads.
  a.Key = [&keyReads] { return ++keyReads, Result<std::string>("sk-test-key"); };
  // The first address is plain http to another host. The second is on this computer but has a
  // scheme that is neither http nor https, so being local is not enough.
  for (const char* base : {"http://api.example.test", "ftp://127.0.0.1"}) {
    a.Base = base;
    Seen refused;
    EXPECT_EQ(a.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, refused.func())
                  .error()
                  .message(),
              "use https:// for a model server on another machine; plain http:// is only for this "
              "computer (127.0.0.1 or localhost)");
    EXPECT_TRUE(refused.lines.empty()) << base;
  }
  EXPECT_EQ(keyReads, 0);
  // The count covers the whole test: the one request belongs to the first Turn.
  EXPECT_EQ(peer_.requests().size(), 1u) << "no request after a refused status or address";
}

// The path is appended to Base after one slash is removed. With "//" one slash is left, and "/" +
// "/v1/messages" gives "//v1/messages".
TEST_F(AnthropicTest, BaseLosesOneTrailingSlash) {
  for (const auto& [suffix, path] : std::vector<std::pair<std::string, std::string>>{
           {"", "/v1/messages"}, {"/", "/v1/messages"}, {"//", "//v1/messages"}}) {
    peer_.Push(PeerAnswer{200, {}, TextAnswer({"ok"})});
    Anthropic a = provider();
    a.Base += suffix;
    anthropicStep s(a, "", {{"user", "x"}}, {});
    ASSERT_TRUE(s.step(Context::Background(), true, noUpdate()).has_value()) << suffix;
    EXPECT_EQ(peer_.requests().back().path, path);
  }
}

// These helpers build just the event's JSON; Event() turns it into stream text. A delta refers to
// its block by index, so a Block with the same index has to come before it.
json Block(int index, json block) {
  return {{"type", "content_block_start"}, {"index", index}, {"content_block", std::move(block)}};
}
json TextDelta(int index, std::string text) {
  return {{"type", "content_block_delta"},
          {"index", index},
          {"delta", {{"type", "text_delta"}, {"text", text}}}};
}
const json kStop = {{"type", "message_stop"}};

// Three things are checked for each failure: the message the user reads, whether asking again
// makes sense, and how long to wait first. The step must also leave the history alone, or a retry
// would send half an answer back.
TEST_F(AnthropicTest, FailuresReadForTheUserWithTheirRetryClass) {
  // Messages from the service are cut at 300 characters: the 300-letter case passes whole, and the
  // 400-letter one ends up the same.
  const std::string quoted(400, 'q');
  const std::string big = R"({"error":{"type":"invalid_request_error","message":")" +
                          std::string(100 << 10, 'm') + R"("}})";
  // An error body of exactly `bytes`: decoded at 64 KiB, cut (and so undecodable) one byte over.
  auto sized = [](size_t bytes) {
    // The filler is whatever head and tail leave of `bytes`. `bytes` must not be smaller than the
    // two together, because the unsigned subtraction would wrap around to a huge length.
    const std::string head = R"({"error":{"type":"invalid_request_error","message":")";
    const std::string tail = R"("}})";
    return head + std::string(bytes - head.size() - tail.size(), 'e') + tail;
  };
  // This error arrives as an event inside a response with status 200, so the status alone cannot
  // tell that the request failed.
  const json overloaded = {{"type", "error"},
                           {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}};
  // `after` is in seconds and comes from the Retry-After header, 7 in the 429 case; 0 means that
  // no wait was named.
  struct Case {
    const char* name;
    PeerAnswer answer;
    std::string want;
    bool retryable;
    int after;
  };
  // An overload can be retried when it comes first but not after text, since the user has already
  // seen "Hi" and a second attempt would start over. Block indexes run from 0 to 255, so -1 and
  // 256 are both refused. A body too long to decode falls back to the status text, "Bad Request".
  // An answer cut off by max_tokens or lacking message_stop is an error as a whole; its partial
  // text is not returned.
  const Case cases[] = {
      {"401",
       {401, {}, {R"({"error":{"type":"authentication_error","message":"invalid x-api-key"}})"}},
       "Anthropic rejected the API key. Replace it in the agent settings",
       false,
       0},
      {"529 without body", {529, {}, {}}, "Anthropic is overloaded; try again shortly", true, 0},
      {"429",
       {429, {{"Retry-After", "7"}}, {R"({"error":{"type":"rate_limit_error","message":"slow"}})"}},
       "Anthropic rate limit reached; try again shortly",
       true,
       7},
      {"400 of 300 bytes",
       {400,
        {},
        {R"({"error":{"type":"invalid_request_error","message":")" + quoted.substr(0, 300) +
         R"("}})"}},
       "Anthropic: " + quoted.substr(0, 300),
       false,
       0},
      {"400 long",
       {400, {}, {R"({"error":{"type":"invalid_request_error","message":")" + quoted + R"("}})"}},
       "Anthropic: " + quoted.substr(0, 300),
       false,
       0},
      {"400 over 64 KiB", {400, {}, {big}}, "Anthropic: Bad Request", false, 0},
      {"400 of 64 KiB",
       {400, {}, {sized(size_t{64} << 10)}},
       "Anthropic: " + std::string(300, 'e'),
       false,
       0},
      {"400 of 64 KiB and one byte",
       {400, {}, {sized((size_t{64} << 10) + 1)}},
       "Anthropic: Bad Request",
       false,
       0},
      {"overload first",
       {200, {}, {Event(overloaded)}},
       "Anthropic is overloaded; try again shortly",
       true,
       0},
      {"overload after text",
       {200,
        {},
        {Event(Block(0, {{"type", "text"}, {"text", ""}})), Event(TextDelta(0, "Hi")),
         Event(overloaded)}},
       "Anthropic is overloaded; try again shortly",
       false,
       0},
      {"index 256",
       {200, {}, {Event(Block(256, {{"type", "text"}}))}},
       "invalid Anthropic stream event",
       false,
       0},
      {"index -1",
       {200, {}, {Event(Block(-1, {{"type", "text"}}))}},
       "invalid Anthropic stream event",
       false,
       0},
      {"delta without block",
       {200, {}, {Event(TextDelta(0, "x"))}},
       "invalid Anthropic stream event",
       false,
       0},
      {"done line", {200, {}, {"data: [DONE]\n\n"}}, "invalid Anthropic stream event", false, 0},
      {"broken tool json",
       {200,
        {},
        {Event(Block(0, {{"type", "tool_use"}, {"id", "t"}, {"name", "x"}})),
         Event({{"type", "content_block_delta"},
                {"index", 0},
                {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"sql\":"}}}}),
         Event(kStop)}},
       "Claude sent invalid tool arguments",
       false,
       0},
      {"max tokens",
       {200, {}, TextAnswer({"Half"}, "max_tokens")},
       "Claude stopped the answer early (max tokens)",
       false,
       0},
      {"no stop",
       {200, {}, {Event(Block(0, {{"type", "text"}, {"text", ""}})), Event(TextDelta(0, "Hi"))}},
       "the Anthropic stream ended before the answer completed",
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.Push(c.answer);
    anthropicStep s = stepper();
    // body(false) is the request the next step would send, so comparing it before and after shows
    // any change to the history.
    const std::string before = s.body(false);
    auto got = s.step(Context::Background(), false, noUpdate());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().err.message(), c.want);
    EXPECT_EQ(got.error().retryable, c.retryable);
    EXPECT_EQ(got.error().after, std::chrono::seconds(c.after));
    EXPECT_EQ(s.body(false), before) << "the history stays as it was";
  }
}

// The highest index is opened before the lowest, yet the history lists blocks by index, which puts
// the tool call at position 0. The answer stopped with end_turn, so the call is not handed out to
// be run. The block came without input and is stored with an empty object.
TEST_F(AnthropicTest, IndexesUpTo255AndToolUseOnlyWhenStoppedForIt) {
  peer_.Push(
      PeerAnswer{200,
                 {},
                 {Event(Block(255, {{"type", "text"}, {"text", ""}})), Event(TextDelta(255, "far")),
                  Event(Block(0, {{"type", "tool_use"}, {"id", "t"}, {"name", "run_query"}})),
                  Event({{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}}),
                  Event(kStop)}});
  anthropicStep s = stepper();
  auto got = s.step(Context::Background(), false, noUpdate());
  ASSERT_TRUE(got.has_value()) << got.error().err.message();
  EXPECT_EQ(got->text, "far");
  EXPECT_TRUE(got->calls.empty());
  const json sent = json::parse(s.body(false));
  EXPECT_EQ(sent["messages"][1]["content"][0],
            json::parse(R"({"type":"tool_use","id":"t","name":"run_query","input":{}})"));
}

// Two separate limits are tested: the length of one line and the size of the whole response.
TEST_F(AnthropicTest, StreamLimitsEndTheRequest) {
  // A ping line of exactly 8 MiB, then a complete answer.
  auto ping = [](size_t bytes) {
    // `bytes` counts the line without its newline, so the padding is what remains after head and
    // tail, which `bytes` must at least cover.
    const std::string head = R"(data: {"type":"ping","pad":")";
    const std::string tail = R"("})";
    return head + std::string(bytes - head.size() - tail.size(), 'p') + tail + "\n";
  };
  // A line exactly at the limit is read and ignored as a ping, and the answer behind it still
  // comes through; one byte more ends the request with an error of its own.
  std::vector<std::string> exact = {ping(kStreamLineBytes)};
  for (const std::string& e : TextAnswer({"ok"})) exact.push_back(e);
  peer_.Push(PeerAnswer{200, {}, exact});
  anthropicStep s = stepper();
  auto read = s.step(Context::Background(), false, noUpdate());
  ASSERT_TRUE(read.has_value()) << read.error().err.message();
  EXPECT_EQ(read->text, "ok");

  peer_.Push(PeerAnswer{200, {}, {ping(kStreamLineBytes + 1)}});
  EXPECT_EQ(stepper().step(Context::Background(), false, noUpdate()).error().err.message(),
            "reading the Anthropic stream: a line of the stream is over 8 MiB");

  // 40 MiB announced: the first 32 MiB are read, then the request ends early.
  peer_.Push(PeerAnswer{200, {}, {ping(1024)}, false, size_t{40} << 20});
  // The size limit has no message of its own: the stream stops without message_stop and is
  // reported like any other incomplete answer.
  EXPECT_EQ(stepper().step(Context::Background(), false, noUpdate()).error().err.message(),
            "the Anthropic stream ended before the answer completed");
}

TEST_F(AnthropicTest, CancellingAStalledStreamReturnsTheContextsError) {
  // The last field keeps the response open after its chunk, so the step would go on waiting if
  // nothing cancelled it.
  peer_.Push(PeerAnswer{200, {}, {Event(Block(0, {{"type", "text"}, {"text", ""}}))}, true});
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<int64_t> cancelledAt{0};
  // The init-capture gives the lambda its own copy of cancel, because capturing a structured
  // binding by name is not possible before C++20. The thread first waits until the peer has seen
  // the request, so the cancel hits a running stream and not a step that has yet to start.
  std::thread stopper([&, cancel = cancel] {
    while (peer_.requests().empty()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the first chunk arrive
    // The time is stored before cancel() is called, so the measured span includes the cancelling
    // itself.
    cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
    cancel();
  });
  anthropicStep s = stepper();
  auto got = s.step(ctx, false, noUpdate());
  const auto returned = std::chrono::steady_clock::now().time_since_epoch().count();
  // The join has to come before the first ASSERT: a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable terminates the whole program. `returned` was read
  // earlier, so the wait here does not count.
  stopper.join();
  ASSERT_FALSE(got.has_value());
  // A guard against a hang, far above the 100 ms the request takes to notice.
  EXPECT_LT(std::chrono::steady_clock::duration(returned - cancelledAt.load()),
            std::chrono::seconds(2));
  // The error has to be the context's own, so that a caller can tell a cancelled request from a
  // broken connection.
  EXPECT_TRUE(got.error().err.Is(kCanceled)) << got.error().err.message();
}

TEST(AnthropicUnreachable, AClosedPortCannotBeReached) {
  // Starting a server yields a port that was free a moment ago, and leaving the inner scope shuts
  // the server down again. The connection is then refused at once, with no need to wait for a
  // timeout.
  int port = 0;
  {
    fixtures::HttpServer gone(fixtures::HttpServer::Scheme::kHttp);
    gone.Start();
    port = gone.port();
  }
  Anthropic a;
  a.Model = "m";
  a.Base = "http://127.0.0.1:" + std::to_string(port);
  anthropicStep s(a, "", {{"user", "x"}}, {});
  EXPECT_EQ(s.step(Context::Background(), true, noUpdate()).error().err.message(),
            "could not reach Anthropic; check the network");
}

// cached() gets a const history and returns a marked copy. If marks stayed in the history, each
// step would add another one to the blocks sent.
TEST(AnthropicCached, MarksOnlyTheNewestBlockOfACopy) {
  const json history = json::parse(
      R"([{"role":"user","content":"q"},{"role":"assistant","content":[{"type":"text","text":"a"}]}])");
  EXPECT_EQ(
      json(cached(history)),
      json::parse(
          R"([{"role":"user","content":"q"},{"role":"assistant","content":[{"type":"text","text":"a","cache_control":{"type":"ephemeral"}}]}])"));
  EXPECT_EQ(history[1]["content"][0].contains("cache_control"), false);
  // With no messages, or a newest message without blocks, there is nothing to carry the mark, and
  // the input comes back unchanged.
  EXPECT_EQ(json(cached(json::array())), json::array());
  const json odd = json::parse(R"([{"role":"user","content":[]}])");
  EXPECT_EQ(json(cached(odd)), odd);
}

}  // namespace
}  // namespace vantel::agent
