// Whole turns of a conversation through the Anthropic provider and its loopback stand-in, on the
// demo database with a real toolbox: the request bodies (golden files), the answer and its
// updates, the provenance and review state, and cancellation during the three waits of a turn.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "dbclient/transfer/demo_database.h"
#include "fixtures/anthropic_peer.h"
#include "golden.h"
#include "sqlagent/conversation.h"
#include "sqlagent/providers/anthropic.h"
#include "sqlagent/toolbox.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using fixtures::AnthropicPeer;
using fixtures::Event;
using fixtures::PeerAnswer;
using fixtures::TextAnswer;
using nlohmann::json;

// A streamed reply with a remark and one run_query call.
std::vector<std::string> RemarkAndQuery(const std::string& remark, const std::string& sql) {
  // The call id is fixed so that request bodies repeat exactly from run to run, which the golden
  // files depend on.
  return fixtures::ToolAnswer(remark, "toolu_1", "run_query", json{{"sql", sql}});
}

// Used both in the model's call and in the expected basis, so the two can't drift apart.
constexpr const char* kCount = "SELECT count(*) AS customers FROM customers";

class ConversationAnthropicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path file = dir_ / "demo.db";
    ASSERT_TRUE(db::CreateDemo(file.string()));
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    // Execute reports failure through the Error text of its response; an empty one means the
    // connection is open.
    ASSERT_EQ(w_.Execute(vantel::Context::Background(), nullptr, connect).Error, "");
    memory_.Shared = "Revenue lives in orders.\n";
    memory_.Notes = {"customers.email is private"};
    // Always returns empty text, so that nothing read from the running machine can vary between
    // runs.
    oversight_.ReadDiagnostics = [](int) { return std::string(); };
  }

  // Returns a new value on each call, so a test can alter one copy, as is done below with Base,
  // and leave the other as it was.
  Anthropic provider() const {
    Anthropic a;
    a.Model = "claude-test";
    a.Key = [] { return Result<std::string>("sk-test-key"); };
    a.Base = peer_.base();
    return a;
  }

  Status ask(Conversation& chat, Provider& p, const vantel::Context& ctx, std::string_view q,
             Access access, const UpdateFunc& update) {
    // Privacy, oversight and memory are the same for every question. The tests vary only the
    // provider, the access, the question and the updates.
    return chat.Run(ctx, p, &w_, q, access, ParsePrivacy("*email*", ""), oversight_, 20, {},
                    memory_, update);
  }

  // The body as golden text: the tool list (the catalogue's own test covers it) is left out and
  // timings are zeroed; the rest is re-encoded byte for byte as sent.
  static std::string goldenBody(const fixtures::PeerRequest& r, const std::vector<Tool>& tools) {
    std::string raw;
    // The timings are replaced in the raw text because they may sit in JSON that is itself inside
    // a JSON string, where the quotes are escaped. The optional backslashes match both forms:
    // \"duration_ms\":3.25 becomes \"duration_ms\":0.
    const std::regex timing(R"((\\?"duration_ms\\?":)[0-9.eE+-]+)");
    std::string_view rest = r.raw;
    // Each pass copies the text before the match, then the field name and a 0, and moves the view
    // past the old number. What remains after the last match is appended below.
    for (std::cmatch m; std::regex_search(rest.begin(), rest.end(), m, timing);) {
      raw.append(rest.substr(0, m.position(0))).append(m[1].str()).append("0");
      rest.remove_prefix(m.position(0) + m.length(0));
    }
    raw.append(rest);
    Json body = Json::parse(raw);
    // Encoding the parsed body again must give the same bytes, which is what lets the indented
    // golden text stand for the request as sent. It has to come before the tools are erased.
    EXPECT_EQ(GoJSON(body), raw);
    std::vector<std::string> names;
    for (const Json& t : body["tools"]) names.push_back(t["name"].get<std::string>());
    std::vector<std::string> offered;
    for (const Tool& t : tools) offered.push_back(t.Name);
    // The list is about to be dropped from the golden text, so the names and their order are
    // checked here.
    EXPECT_EQ(names, offered);
    body.erase("tools");
    return GoJSONIndent(body) + "\n";
  }

  // The order of these members matters. ca_ reads the certificate path from peer_, so peer_ must
  // be built first, and since destruction runs in reverse, the workspace is gone before the
  // directory that holds its database.
  AnthropicPeer peer_;
  vantel::testing::EnvGuard ca_{"SSL_CERT_FILE", peer_.server().ca_file().string()};
  vantel::testing::TempDir dir_;
  db::Workspace w_;
  Memory memory_;
  Oversight oversight_;
};

TEST_F(ConversationAnthropicTest, QuestionToolCallAndAnswer) {
  // The first answer asks for a tool, so the turn runs the query and sends a second request; both
  // answers are queued before it starts.
  peer_.Push(PeerAnswer{200, {}, RemarkAndQuery("I'll count the customers.", kCount)});
  peer_.Push(PeerAnswer{200, {}, TextAnswer({"There are ", "80 customers."})});
  Anthropic a = provider();
  Conversation chat;
  chat.Note("opened table customers");
  std::vector<std::string> seen;
  const UpdateFunc record = [&](const Update& u) {
    if (!u.Delta.empty()) seen.push_back("delta " + u.Delta);
    // Six characters are enough for "1 rows" and leave out the rest of the summary.
    if (u.Step) seen.push_back("step " + u.Step->Tool + " " + u.Step->Summary.substr(0, 6));
    if (u.Answer) seen.push_back("answer " + *u.Answer);
    if (u.Usage) seen.push_back("usage " + u.Usage->String());
    return Ok();
  };
  EXPECT_TRUE(chat.NeedsReview(a, kAccessResults));
  ASSERT_TRUE(
      ask(chat, a, vantel::Context::Background(), "How many customers?", kAccessResults, record));

  const std::string answer = "I'll count the customers.\n\nThere are 80 customers.";
  // The blank line that joins the two replies is sent as a delta of its own, before the step, so
  // the deltas add up to the final answer. Usage is reported once for the turn, after the answer,
  // although two replies were read.
  EXPECT_EQ(seen, (std::vector<std::string>{"delta I'll count the customers.", "delta \n\n",
                                            "step run_query 1 rows", "delta There are ",
                                            "delta 80 customers.", "answer " + answer,
                                            "usage 2.2k input tokens, 45% cache hit, 35 output"}));
  const std::vector<Exchange> kept = chat.Exchanges();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Answer, answer);
  EXPECT_EQ(kept[0].Notes, std::vector<std::string>{"opened table customers"});
  ASSERT_TRUE(kept[0].Basis);
  EXPECT_EQ(GoJSON(kept[0].Basis->ToJSON()), GoJSON(Json{{"sql_run", {kCount}}}));
  // A finished turn settles the review for this provider and access only. Asking for kAccessAsk,
  // or pointing the provider at another base, calls for it again.
  EXPECT_FALSE(chat.NeedsReview(a, kAccessResults));
  EXPECT_TRUE(chat.NeedsReview(a, kAccessAsk));
  Anthropic moved = provider();
  moved.Base += "/other";
  EXPECT_TRUE(chat.NeedsReview(moved, kAccessResults));

  // A later question: the prefix stays on the oldest exchange, the new one carries the basis.
  peer_.Push(PeerAnswer{200, {}, TextAnswer({"About 3 orders each."})});
  ASSERT_TRUE(ask(chat, a, vantel::Context::Background(), "And orders per customer?",
                  kAccessResults, noUpdate()));

  // Built with the same access, memory and oversight that ask() passes, so that its tool list is
  // the one each request should have offered.
  Toolbox offer;
  offer.access = kAccessResults;
  offer.memory = memory_;
  offer.oversight = oversight_;
  const std::vector<fixtures::PeerRequest> requests = peer_.requests();
  ASSERT_EQ(requests.size(), 3u);
  testing::ExpectGolden("turn_request_1.json", goldenBody(requests[0], offer.Tools()));
  testing::ExpectGolden("turn_request_2.json", goldenBody(requests[1], offer.Tools()));
  testing::ExpectGolden("turn_request_3.json", goldenBody(requests[2], offer.Tools()));
}

TEST_F(ConversationAnthropicTest, CancelledTurnLeavesTheChatAsItWas) {
  struct Case {
    const char* name;
    PeerAnswer first;
    Access access;
  };
  // One row for each place a turn can block: a stream that stalls after a ping, the pause before a
  // retry, here 15 seconds, and a query waiting for approval, which needs kAccessAsk.
  const Case cases[] = {
      {"stalled stream", PeerAnswer{200, {}, {Event({{"type", "ping"}})}, true}, kAccessResults},
      {"retry wait",
       PeerAnswer{429,
                  {{"Retry-After", "15"}},
                  {R"({"error":{"type":"rate_limit_error","message":"slow down"}})"}},
       kAccessResults},
      {"approval", PeerAnswer{200, {}, RemarkAndQuery("Counting.", kCount)}, kAccessAsk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer serves all the cases and its requests pile up, so this count is also the index of
    // this case's first request.
    const size_t before = peer_.requests().size();
    peer_.Push(c.first);
    Anthropic a = provider();
    Conversation chat;
    chat.Note("first note");
    chat.Note("second note");
    std::atomic<bool> waiting{false};
    // Signals that the turn has reached the approval, then blocks until the context ends and
    // returns the context's own error.
    oversight_.Approve = [&](const vantel::Context& ctx, const Approval&) -> Result<Decision> {
      waiting = true;
      ctx.Wait();
      return Fail(ctx.Err().error());
    };
    const UpdateFunc watch = [&](const Update& u) {
      if (u.Status.find("retrying in 15s") != std::string::npos) waiting = true;
      return Ok();
    };
    auto [ctx, cancel] = WithCancel(vantel::Context::Background());
    Status got;
    std::chrono::steady_clock::time_point returned;
    // got and returned are plain variables written by this thread and read only after join().
    // waiting is read while both threads run, so it has to be atomic.
    std::thread turn([&, ctx = ctx] {
      got = ask(chat, a, ctx, "How many customers?", c.access, watch);
      returned = std::chrono::steady_clock::now();
    });
    // A stalled stream gives no update to watch for, so that case is recognised by its request
    // having arrived.
    while (!waiting && !(c.first.stall && peer_.requests().size() > before)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well inside the wait
    const auto cancelled = std::chrono::steady_clock::now();
    cancel();
    turn.join();
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(kCanceled)) << got.error().message();
    // The message must be exactly the context's, with nothing wrapped around it.
    EXPECT_EQ(got.error().message(), ctx.Err().error().message());
    // A guard against a hang only: the turn ends as soon as the wait sees the cancel.
    EXPECT_LT(returned - cancelled, std::chrono::seconds(2));
    EXPECT_TRUE(chat.Exchanges().empty());
    EXPECT_TRUE(chat.NeedsReview(a, c.access));

    // The same question again sends exactly the first try's request, notes included.
    oversight_.Approve = [](const vantel::Context&, const Approval&) -> Result<Decision> {
      return Decision{kVerdictApprove, "", {}, false};
    };
    const size_t again = peer_.requests().size();
    // A reply without a tool call, so the repeated question adds exactly one request, found at
    // index again.
    peer_.Push(PeerAnswer{200, {}, TextAnswer({"Eighty."})});
    ASSERT_TRUE(
        ask(chat, a, vantel::Context::Background(), "How many customers?", c.access, noUpdate()));
    const std::vector<fixtures::PeerRequest> requests = peer_.requests();
    ASSERT_EQ(requests.size(), again + 1);
    // Compares raw bytes, so anything left behind by the cancelled try, or a note used up by it,
    // would show.
    EXPECT_EQ(requests[again].raw, requests[before].raw);
    ASSERT_EQ(chat.Exchanges().size(), 1u);
    EXPECT_EQ(chat.Exchanges()[0].Notes, (std::vector<std::string>{"first note", "second note"}));
  }
}

}  // namespace
}  // namespace vantel::agent
