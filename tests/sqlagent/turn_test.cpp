// The turn runner over a scripted stepper and a toolbox without a database: the answer and its
// streamed blank lines, compaction of older tool outputs, retries of failed requests on a fake
// clock, the request and tool-call limits, tool names and arguments as Call receives them, and
// the two small classifiers of tool results.
#include "sqlagent/turn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "seen_updates.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

using namespace std::chrono_literals;

// Replays its script, one entry a request, then answers "done"; records each request's last
// flag, its time and the texts of every output the history holds at that moment.
class scriptStep final : public stepper {
 public:
  std::vector<std::expected<stepReply, stepFailure>> script;
  std::shared_ptr<Clock> clock = RealClock();
  std::vector<bool> lasts;
  std::vector<SteadyTime> at;
  std::vector<std::vector<std::string>> seen;

  void results(const std::vector<toolCall>& calls,
               const std::vector<toolOutputRef>& outputs) override {
    EXPECT_EQ(calls.size(), outputs.size());
    held_.insert(held_.end(), outputs.begin(), outputs.end());
  }
  std::expected<stepReply, stepFailure> step(const Context&, bool last,
                                             const UpdateFunc&) override {
    lasts.push_back(last);
    at.push_back(clock->Steady());
    std::vector<std::string> texts;
    for (const toolOutputRef& o : held_) texts.push_back(o->text);
    seen.push_back(std::move(texts));
    if (next_ < script.size()) return script[next_++];
    return stepReply{"done", {}};
  }

 private:
  size_t next_ = 0;
  std::vector<toolOutputRef> held_;
};

stepReply reply(std::string text, std::vector<toolCall> calls) {
  return {std::move(text), std::move(calls)};
}
const toolCall kDiagnostics{"d", "read_diagnostics", "{}"};
const toolCall kUnknown{"u", "no_such_tool", "{}"};

// A toolbox without a database whose read_diagnostics answers with a text of the next size.
struct diagBox {
  Toolbox box;
  std::vector<size_t> sizes;
  size_t next = 0;
  explicit diagBox(int limit = 100) {
    box.limit = limit;
    box.oversight.ReadDiagnostics = [this](int) {
      return std::string(next < sizes.size() ? sizes[next++] : 10, 'x');
    };
  }
};

TEST(TurnTest, AnswerJoinsTheTextsOfEveryRequest) {
  diagBox d;
  scriptStep s;
  s.script = {reply("  Let me look.  ", {kDiagnostics}), reply("\nIt is fine.\n", {})};
  Seen seen;
  Result<std::string> answer =
      runTurn(Context::Background(), s, &d.box, kOutputBudget, seen.func());
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(*answer, "Let me look.\n\nIt is fine.");
  EXPECT_EQ(seen.lines, std::vector<std::string>{"delta \n\n"});
  EXPECT_EQ(s.lasts, (std::vector<bool>{false, false}));

  // Without a toolbox the first reply ends the turn, even one that asks for tools.
  scriptStep bare;
  bare.script = {reply("Only this.", {kDiagnostics})};
  Seen none;
  answer = runTurn(Context::Background(), bare, nullptr, kOutputBudget, none.func());
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "Only this.");
  EXPECT_EQ(bare.lasts, std::vector<bool>{true});
  EXPECT_TRUE(none.lines.empty());
}

TEST(TurnTest, CompactionReplacesOldestOutputsFirst) {
  struct Case {
    const char* name;
    std::vector<toolCall> requests;  // one call a request
    std::vector<size_t> sizes;       // of the diagnostics texts, in order
    size_t budget;
    std::string kept;  // per output at the end: W whole, S replaced by its summary
  };
  const Case cases[] = {
      {"within the budget", {kDiagnostics, kDiagnostics}, {5000, 5000}, 10100, "WW"},
      {"oldest first",
       {kDiagnostics, kDiagnostics, kDiagnostics},
       {10000, 10000, 10000},
       25000,
       "SWW"},
      {"newest non-error stays whole over the budget",
       {kDiagnostics, kDiagnostics, kDiagnostics, kUnknown},
       {10000, 10000, 10000},
       1000,
       "SSWW"},
      // The error outputs keep their texts too: their summaries are not shorter.
      {"all-error tail protects the first output",
       {kDiagnostics, kUnknown, kUnknown},
       {10000},
       1000,
       "WWW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diagBox d;
    d.sizes = c.sizes;
    scriptStep s;
    for (const toolCall& call : c.requests) s.script.push_back(reply("", {call}));
    ASSERT_TRUE(runTurn(Context::Background(), s, &d.box, c.budget, noUpdate()));
    const std::vector<std::string>& last = s.seen.back();
    ASSERT_EQ(last.size(), c.kept.size());
    for (size_t i = 0; i < last.size(); ++i) {
      const bool summary = last[i].starts_with(R"({"compacted":"read_diagnostics(): read app )");
      EXPECT_EQ(summary, c.kept[i] == 'S') << i << ": " << last[i].substr(0, 80);
    }
  }
}

// Moves a fake clock on by a second at a time whenever a timer waits on it.
class Advancer {
 public:
  explicit Advancer(std::shared_ptr<FakeClock> clock)
      : clock_(std::move(clock)), thread_([this] {
          while (!stop_) {
            if (clock_->PendingTimers() > 0) {
              clock_->Advance(1s);
            } else {
              std::this_thread::sleep_for(1ms);
            }
          }
        }) {}
  ~Advancer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::shared_ptr<FakeClock> clock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

stepFailure failure(int status, const char* retryAfter, std::string text) {
  HttpResponseHead head;
  head.status = status;
  if (retryAfter != nullptr) head.headers.push_back({"Retry-After", retryAfter});
  return httpFailure(head, Error(std::move(text)));
}

TEST(TurnTest, RetriesWaitAsTheServerAsksOrBackOff) {
  struct Case {
    const char* name;
    std::vector<stepFailure> failures;  // the first requests' failures, then an answer
    std::string result;                 // the answer, or the error's text
    std::vector<std::string> statuses;
    std::vector<int> waits;  // seconds between the requests
  };
  const std::string busy = "Anthropic is overloaded; try again shortly";
  const Case cases[] = {
      {"Retry-After 7",
       {failure(429, "7", busy)},
       "done",
       {"status Anthropic is overloaded; retrying in 7s"},
       {7}},
      {"Retry-After 20 still waits",
       {failure(529, "20", busy)},
       "done",
       {"status Anthropic is overloaded; retrying in 20s"},
       {20}},
      {"Retry-After 30 ends at once", {failure(429, "30", busy)}, busy, {}, {}},
      {"Retry-After 21 ends at once", {failure(429, "21", busy)}, busy, {}, {}},
      {"a date is no wait of its own",
       {failure(503, "Wed, 21 Oct 2015 07:28:00 GMT", "busy")},
       "done",
       {"status busy; retrying in 1s"},
       {1}},
      {"backs off 1, 2 and 4 s, then gives up",
       {failure(500, nullptr, "one"), failure(502, nullptr, "two"), failure(503, nullptr, "three"),
        failure(504, nullptr, "four")},
       "four",
       {"status one; retrying in 1s", "status two; retrying in 2s", "status three; retrying in 4s"},
       {1, 2, 4}},
      {"400 is never retried", {failure(400, "1", "bad request")}, "bad request", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<FakeClock>();
    Advancer advancer(clock);
    scriptStep s;
    s.clock = clock;
    for (const stepFailure& f : c.failures) s.script.push_back(std::unexpected(f));
    Seen seen;
    Result<std::string> got =
        runTurn(Context::Background(clock), s, nullptr, kOutputBudget, seen.func());
    EXPECT_EQ(got ? *got : got.error().message(), c.result);
    EXPECT_EQ(seen.lines, c.statuses);
    std::vector<int> waits;
    for (size_t i = 1; i < s.at.size(); ++i) {
      waits.push_back(static_cast<int>(
          std::chrono::duration_cast<std::chrono::seconds>(s.at[i] - s.at[i - 1]).count()));
    }
    EXPECT_EQ(waits, c.waits);
  }
}

TEST(TurnTest, LimitsEndTheTurn) {
  {
    SCOPED_TRACE("a tool call in the 40th request");
    diagBox d;
    scriptStep s;
    for (int i = 0; i < kTurnRequests; ++i) s.script.push_back(reply("more", {kDiagnostics}));
    Result<std::string> got = runTurn(Context::Background(), s, &d.box, kOutputBudget, noUpdate());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "the agent made 40 model requests without finishing; narrow the question");
    ASSERT_EQ(s.lasts.size(), 40u);
    EXPECT_FALSE(s.lasts[38]);
    EXPECT_TRUE(s.lasts[39]);
  }
  const std::string limitError =
      "the agent kept calling tools after its 1-tool-call limit or a repeated failure; narrow "
      "the question";
  struct Case {
    const char* text;  // of the request after the limit was passed
    std::string result;
  };
  for (const Case& c :
       {Case{"", limitError}, Case{"Here is what I have.", "Here is what I have."}}) {
    SCOPED_TRACE(c.text);
    diagBox d(1);
    scriptStep s;
    s.script = {reply("", {kDiagnostics}), reply("", {kDiagnostics}),
                reply(c.text, {kDiagnostics})};
    Result<std::string> got = runTurn(Context::Background(), s, &d.box, kOutputBudget, noUpdate());
    EXPECT_EQ(got ? *got : got.error().message(), c.result);
    EXPECT_EQ(s.lasts, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(d.box.stop, "limit");
  }
}

TEST(TurnTest, CallGetsTheBareNameAndAnObjectOfArguments) {
  // A tool that is not offered fails, and the toolbox counts failures by name and arguments:
  // so the keys show exactly what reached Call.
  const std::pair<toolCall, std::string> cases[] = {
      {{"1", "functions.run_query", "{}"}, "run_query"},
      {{"2", "a.b.describe_table", ""}, "describe_table"},
      {{"3", "tools/sample_rows", "   \n"}, "sample_rows"},
      {{"4", "x/y.explain", "null"}, "explain"},
      {{"5", "list_schema", R"( {"table":"t"} )"}, "list_schema"},
  };
  diagBox d;
  scriptStep s;
  for (const auto& [call, name] : cases) s.script.push_back(reply("", {call}));
  ASSERT_TRUE(runTurn(Context::Background(), s, &d.box, kOutputBudget, noUpdate()));
  std::map<std::string, int> want;
  for (const auto& [call, name] : cases) {
    want[name + '\0' + (name == "list_schema" ? call.Arguments : "{}")] = 1;
  }
  EXPECT_EQ(d.box.failures, want);
}

TEST(TurnTest, CompactSummaryNamesTheStep) {
  Step step;
  step.Tool = "run_query";
  step.Input = "SELECT  *\n\tFROM orders\n";
  step.Summary = "3 rows, 2 ms";
  EXPECT_EQ(compactSummary(1234, step),
            R"({"compacted":"run_query(SELECT * FROM orders): 3 rows, 2 ms","note":"This )"
            R"(1234-byte result was removed to keep the conversation small; call the tool again )"
            R"(if you need its rows."})");
  // Past 300 bytes the input is cut, a split character dropped, and "..." appended.
  step.Input = std::string(299, 'a') + "\xc3\xa9 tail";
  const std::string summary = compactSummary(1, step);
  EXPECT_NE(summary.find("run_query(" + std::string(299, 'a') + "...): "), std::string::npos);
  step.Input = std::string(300, 'b');
  EXPECT_NE(compactSummary(1, step).find(std::string(300, 'b') + "): "), std::string::npos);
}

TEST(TurnTest, ToolErrorResults) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"error":"no such table"})", true},
      {R"({"error" that does not parse)", true},
      {R"( {"Error":"mixed case"})", true},
      {R"({"ERROR":"x","rows":[]})", true},
      {R"({ "error": "" })", false},
      {R"({"rows":[],"error":5})", false},
      {R"({"rows":[],"error":null})", false},
      {R"([{"error":"in an array"}])", false},
      {"plain text", false},
      {R"({"rows":[]})", false},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(isToolErrorResult(text), error) << text;
}

}  // namespace
}  // namespace vantel::agent
