// Tool calls on a real SQLite workspace: what reaches the model (masking, row caps, clipping, the
// fixed too-large answer), reads that stay reads, the call limit and repeat rule, approvals at
// level ask with the held worker, and the read tools' answers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "fixtures/anthropic_peer.h"
#include "fixtures/scripted_provider.h"
#include "sqlagent/providers/anthropic.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using vantel::testing::RunOnSQLiteFile;

// The count an outside sqlite3 connection reads.
int Count(const std::filesystem::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &st, nullptr),
            SQLITE_OK);
  int n = -1;
  if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// How the model's text of a statement refused as a write ends.
constexpr std::string_view kHint = "propose_write if a change is intended.";

Decision Verdict(int verdict, bool readsThisTurn = false, std::string feedback = "") {
  Decision d;
  d.Verdict = verdict;
  d.ReadsThisTurn = readsThisTurn;
  d.Feedback = std::move(feedback);
  return d;
}

class ToolCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "shop.db";
    RunOnSQLiteFile(
        file_,
        "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, email TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
        " INSERT INTO users SELECT i, 'user ' || i, 'user' || i || '@mail.test' FROM n;"
        "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO customers VALUES (7, 'Ada');"
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INT REFERENCES customers(id),"
        " total REAL);"
        "CREATE INDEX orders_customer ON orders(customer);"
        "CREATE TABLE t (x INT); INSERT INTO t VALUES (1), (2), (3);"
        "CREATE TABLE short (i INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
        " INSERT INTO short SELECT i FROM n;");
    Connect(w_);
    box_.w = &w_;
    box_.access = kAccessResults;
    box_.limit = 50;
    box_.privacy = ParsePrivacy("*email*", "");
    box_.emit = [this](const Update& u) {
      if (u.Step) steps_.push_back(*u.Step);
      if (u.Started) started_.push_back(*u.Started);
      return Ok();
    };
  }

  void Connect(db::Workspace& w) {
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  }

  db::Response Ask(const std::string& action, bool writeMode = false) {
    db::Request r;
    r.Action = action;
    r.WriteMode = writeMode;
    return w_.Execute(Context::Background(), nullptr, r);
  }

  // The call's answer as JSON; the call itself must not fail.
  Json Call(const std::string& tool, const std::string& args) {
    Result<std::string> out = box_.Call(Context::Background(), tool, args);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? Json::parse(*out) : Json();
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  db::Workspace w_;
  Toolbox box_;
  std::vector<Step> steps_, started_;
};

TEST_F(ToolCallTest, MaskedColumnsNeverReachARequestBody) {
  const std::string wide =
      R"({"sql":"SELECT u.*, printf('%.600c', 'x') AS filler FROM users u, short s WHERE s.i <= 60"})";
  vantel::testing::scriptedStepper model(
      "who are the users?",
      {{{"1", "run_query", R"({"sql":"SELECT * FROM users"})"}},
       {{"2", "sample_rows", R"({"table":"users"})"},
        {"3", "look_up_row", R"({"table":"users","column":"id","value":"7"})"}},
       {{"4", "run_query", wide}}},
      "done");
  ASSERT_EQ(model.play(Context::Background(), box_).value_or("failed"), "done");

  ASSERT_EQ(model.bodies().size(), 4u);
  for (const std::string& body : model.bodies()) {
    EXPECT_EQ(body.find("@mail.test"), std::string::npos) << body.substr(0, 300);
  }
  ASSERT_EQ(model.outputs().size(), 4u);
  for (const toolOutputRef& out : model.outputs()) {
    EXPECT_NE(out->text.find("[masked]"), std::string::npos) << out->text.substr(0, 300);
  }
  EXPECT_NE(model.outputs()[3]->text.find(R"("clipped_columns":["filler"])"), std::string::npos);

  ASSERT_EQ(steps_.size(), 4u);
  for (const Step& step : steps_) {
    ASSERT_TRUE(step.Result) << step.Tool;
    EXPECT_TRUE(step.OK) << step.Summary;
    bool address = false;
    for (const db::Row& row : step.Result->Rows) address |= row[2].Data.ends_with("@mail.test");
    EXPECT_TRUE(address) << step.Tool;
  }
  EXPECT_EQ(steps_[3].Result->Rows.size(), 600u);
  EXPECT_EQ(steps_[3].Result->Rows[0][3].Data.size(), 600u);  // the user's copy is not clipped
  EXPECT_NE(steps_[3].Summary.find(" of 600 rows sent to the agent"), std::string::npos);
}

TEST_F(ToolCallTest, MaskedColumnsStayOutOfTheMessagesServicesSecondRequest) {
  fixtures::AnthropicPeer peer;
  vantel::testing::EnvGuard ca{"SSL_CERT_FILE", peer.server().ca_file().string()};
  using fixtures::Event;
  peer.Push(fixtures::PeerAnswer{
      200,
      {},
      {Event({{"type", "message_start"}, {"message", {{"usage", {{"input_tokens", 1}}}}}}),
       Event({{"type", "content_block_start"},
              {"index", 0},
              {"content_block",
               {{"type", "tool_use"},
                {"id", "toolu_1"},
                {"name", "run_query"},
                {"input", nlohmann::json::object()}}}}),
       Event({{"type", "content_block_delta"},
              {"index", 0},
              {"delta",
               {{"type", "input_json_delta"},
                {"partial_json", R"({"sql":"SELECT * FROM users"})"}}}}),
       Event({{"type", "message_delta"}, {"delta", {{"stop_reason", "tool_use"}}}}),
       Event(nlohmann::json{{"type", "message_stop"}})}});
  peer.Push(fixtures::PeerAnswer{200, {}, fixtures::TextAnswer({"Ten users."})});
  Anthropic provider;
  provider.Model = "claude-test";
  provider.Key = [] { return Result<std::string>("sk-test-key"); };
  provider.Base = peer.base();
  anthropicStep s(provider, "You help.", {{"user", "who are the users?"}}, box_.Tools());

  auto first = s.step(Context::Background(), false, noUpdate());
  ASSERT_TRUE(first.has_value()) << first.error().err.message();
  ASSERT_EQ(first->calls.size(), 1u);
  auto output = std::make_shared<toolOutput>();
  output->text = box_.Call(Context::Background(), first->calls[0].Name, first->calls[0].Arguments)
                     .value_or("failed");
  s.results(first->calls, {output});
  auto second = s.step(Context::Background(), true, noUpdate());
  ASSERT_TRUE(second.has_value()) << second.error().err.message();

  const std::vector<fixtures::PeerRequest> requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string body = requests[1].body.dump();
  EXPECT_EQ(body.find("@mail.test"), std::string::npos);
  EXPECT_NE(body.find("[masked]"), std::string::npos);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].Result->Rows[6][2].Data, "user7@mail.test");
}

TEST_F(ToolCallTest, ReadsStayReadsInAndOutOfWritingMode) {
  const char* statements[] = {"WITH x AS (SELECT 1) DELETE FROM t", "SELECT 1; DELETE FROM t",
                              "INSERT INTO t VALUES (9)"};
  for (const bool writing : {false, true}) {
    if (writing) {
      ASSERT_EQ(Ask("write_mode", true).Error, "");
      ASSERT_EQ(Ask("begin").Error, "");
      ASSERT_TRUE(w_.writer()->Exec(Context::Background(), "INSERT INTO t VALUES (4)", {}));
    }
    for (const char* sql : statements) {
      steps_.clear();
      const Json out = Call("run_query", Json{{"sql", sql}}.dump());
      ASSERT_EQ(steps_.size(), 1u) << sql;
      const Step& step = steps_[0];
      EXPECT_FALSE(step.OK) << sql;
      ASSERT_TRUE(step.Result) << sql;
      const std::string error = out.value("error", "");
      EXPECT_NE(error, "") << sql;
      if (step.Result->NeedsWrite) {
        EXPECT_TRUE(error.ends_with(kHint)) << sql << ": " << error;
        EXPECT_TRUE(error.starts_with(sentence(step.Summary) + " ")) << sql << ": " << error;
      } else {
        EXPECT_EQ(step.Summary, error) << sql;
      }
      EXPECT_EQ(Count(file_, "t"), 3) << sql;
      EXPECT_EQ(w_.Transaction().first, writing) << sql;
    }
  }
  // The user's own row is still there in the open transaction.
  auto rows = w_.writer()->Exec(Context::Background(), "DELETE FROM t WHERE x = 4", {});
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, 1);

  box_.failures.clear();
  const Json script = Call("run_query", R"({"sql":"SELECT 1; DELETE FROM t"})");
  EXPECT_EQ(script["error"],
            "only SELECT, WITH and EXPLAIN are supported; no session control or scripts");
}

TEST_F(ToolCallTest, WhatTheModelReceivesIsBounded) {
  // 1,000 short rows: the cleaning cut alone, the summary untouched.
  steps_.clear();
  const Json many = Call("run_query", R"({"sql":"SELECT i FROM short"})");
  EXPECT_EQ(many["rows"].size(), 200u);
  EXPECT_EQ(many["rows_sent_to_you"], 200);
  EXPECT_EQ(many["total_rows"], 1000);
  EXPECT_FALSE(many.contains("note"));
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].Summary.find("sent to the agent"), std::string::npos);

  // 200 rows of a 600-byte text (its 512th byte inside a three-byte character) and a 600-byte
  // blob.
  steps_.clear();
  const Json wide = Call(
      "run_query",
      R"({"sql":"SELECT printf('%.300c', 'x') || replace(printf('%.100c', 'e'), 'e', char(8364)) AS note, randomblob(600) AS data FROM short WHERE i <= 200"})");
  ASSERT_EQ(steps_.size(), 1u);
  const Step& step = steps_[0];
  ASSERT_TRUE(step.OK) << step.Summary;
  ASSERT_EQ(step.Result->Rows[0][0].Data.size(), 600u);
  EXPECT_EQ(step.Result->Rows[0][1].Data.size(), 600u);
  EXPECT_EQ(wide["clipped_columns"], Json::parse(R"(["note","data"])"));
  ASSERT_FALSE(wide["rows"].empty());
  const Json& first = wide["rows"][0];
  EXPECT_EQ(first[0]["bytes"], 600);
  EXPECT_EQ(first[0]["truncated"], true);
  EXPECT_EQ(first[0]["data"].get<std::string>().size(), 510u);  // the split character dropped
  EXPECT_EQ(first[1]["bytes"], 600);
  EXPECT_EQ(first[1]["truncated"], true);
  const int sent = wide["rows_sent_to_you"];
  EXPECT_LT(sent, 200);
  EXPECT_NE(step.Summary.find("; " + std::to_string(sent) + " of 200 rows sent to the agent"),
            std::string::npos)
      << step.Summary;
}

// A one-column result whose JSON is exactly `bytes` long.
toolResult ResultOfSize(size_t bytes) {
  toolResult r;
  r.Columns.emplace_back();
  r.Columns.back().Name = "c";
  db::Cell cell;
  cell.Kind = db::Kind::Text;
  r.Rows.push_back({cell});
  r.RowsSent = 1;
  const size_t base = GoJSON(r.ToJSON()).size() - 1;  // the empty data
  r.Rows[0][0].Data.assign(bytes - base - 1, 'x');
  r.Rows[0][0].Bytes = static_cast<int32_t>(r.Rows[0][0].Data.size());
  // The byte count's own digits change the length once; settle on the exact size.
  while (GoJSON(r.ToJSON()).size() > bytes) r.Rows[0][0].Data.pop_back();
  while (GoJSON(r.ToJSON()).size() < bytes) r.Rows[0][0].Data.push_back('x');
  return r;
}

TEST_F(ToolCallTest, FitSendsUpToTheLimitAndClipsBeyondIt) {
  struct Case {
    size_t bytes;
    bool clipped;
  };
  for (const Case c : {Case{49'152, false}, Case{49'153, true}}) {
    toolResult r = ResultOfSize(c.bytes);
    ASSERT_EQ(GoJSON(r.ToJSON()).size(), c.bytes);
    Step step;
    const Json sent = Json::parse(box_.fit(r, step));
    EXPECT_EQ(sent["rows"][0][0].value("truncated", false), c.clipped) << c.bytes;
    EXPECT_EQ(sent.contains("clipped_columns"), c.clipped) << c.bytes;
  }

  // One row too large even with every cell cut to 512 bytes.
  toolResult huge;
  db::Row row;
  for (int i = 0; i < 100; ++i) {
    huge.Columns.emplace_back();
    huge.Columns.back().Name = "c" + std::to_string(i);
    db::Cell cell;
    cell.Kind = db::Kind::Text;
    cell.Data.assign(600, 'y');
    cell.Bytes = 600;
    row.push_back(cell);
  }
  huge.Rows.push_back(row);
  huge.RowsSent = 1;
  Step step;
  const std::string text = box_.fit(huge, step);
  const Json sent = Json::parse(text);
  EXPECT_EQ(sent["rows"], Json::array());
  EXPECT_EQ(sent["rows_sent_to_you"], 0);
  EXPECT_EQ(sent["total_rows"], 1);
  EXPECT_TRUE(sent["note"].get<std::string>().starts_with("Only the first 0 of 1 rows fit"));
  EXPECT_EQ(step.Summary, "; 0 of 1 rows sent to the agent");
}

TEST_F(ToolCallTest, AManyTableDescriptionTooLargeGetsTheFixedAnswer) {
  std::string ddl;
  for (const char* table : {"wide_a", "wide_b", "wide_c"}) {
    ddl += std::string("CREATE TABLE ") + table + " (";
    for (int i = 0; i < 120; ++i) {
      ddl += (i ? ", " : "") + std::string("a_rather_long_column_name_to_fill_the_schema_view_") +
             std::to_string(i) + " TEXT";
    }
    ddl += ");";
  }
  RunOnSQLiteFile(file_, ddl);
  box_.catalogCache.reset();
  steps_.clear();
  const Result<std::string> out = box_.Call(Context::Background(), "describe_table",
                                            R"({"tables":["wide_a","wide_b","wide_c"]})");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, kTooLargeOutput);
  EXPECT_EQ(kTooLargeOutput.size(), 181u);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_TRUE(steps_[0].OK);
  EXPECT_EQ(steps_[0].Summary,
            "120 columns, 120 columns, 120 columns; too large to send, rows not sent");
}

TEST_F(ToolCallTest, CallLimitBudgetNoteAndRepeatRule) {
  const std::string note =
      R"("call_budget":"2 tool calls left this turn: use them for what matters most, then answer."})";
  box_.limit = 20;
  for (int call = 1; call <= 20; ++call) {
    const Result<std::string> out =
        box_.Call(Context::Background(), "draft_sql", R"({"sql":"SELECT 1"})");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->ends_with("," + note), call == 18) << call << ": " << *out;
  }
  const size_t updates = steps_.size();
  for (int call = 21; call <= 25; ++call) {
    const Result<std::string> out =
        box_.Call(Context::Background(), "draft_sql", R"({"sql":"SELECT 1"})");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(
        *out,
        R"({"error":"The 20-tool-call limit of this turn is reached; this call did not run. Answer now from what you have and say what you could not check."})");
    EXPECT_EQ(box_.stop, "limit");
  }
  EXPECT_EQ(steps_.size(), updates);
  const Result<std::string> hard = box_.Call(Context::Background(), "draft_sql", "{}");
  ASSERT_FALSE(hard.has_value());
  EXPECT_EQ(hard.error().message(),
            "the agent reached its 20-tool-call limit; narrow the question or raise the limit");

  for (const int limit : {2, 3}) {
    Toolbox box;
    box.w = &w_;
    box.access = kAccessResults;
    box.limit = limit;
    const Result<std::string> first = box.Call(Context::Background(), "list_schema", "{}");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->ends_with("," + note), limit == 3) << limit;
  }

  // The third identical failing call is refused; a call differing by one blank is another.
  box_.limit = 80;
  for (int i = 0; i < 2; ++i) Call("run_query", R"({"sql":"SELECT nope"})");
  EXPECT_EQ(Call("run_query", R"({"sql": "SELECT nope"})")["error"], "no such column: nope");
  const Json repeated = Call("run_query", R"({"sql":"SELECT nope"})");
  EXPECT_EQ(repeated["error"],
            "This exact call already failed twice, so it did not run again. Stop retrying it: "
            "answer from what you have and say what failed.");
  EXPECT_EQ(box_.stop, "repeat");
  EXPECT_EQ(box_.last.Summary, "repeated failing call, not run");
}

TEST_F(ToolCallTest, ArgumentsDecodeOrAreRefused) {
  struct Case {
    const char* args;
    const char* summary;
  };
  const Case cases[] = {
      {"[]", "invalid arguments"},
      {"", "invalid arguments"},
      {"42", "invalid arguments"},
      {R"({"sql":7})", "invalid arguments"},
      {R"({"sql":"SELECT 1","params":{"a":1}})", "invalid arguments"},
      {"null", "the draft must be non-empty and at most 64 KiB"},
      {R"({"SQL":"SELECT 1","schema":"x"})", "ready to put in the scratchpad"},
      {R"({"sql":"","Sql":"SELECT 2"})", "ready to put in the scratchpad"},
  };
  for (const Case& c : cases) {
    const Result<std::string> out = box_.Call(Context::Background(), "draft_sql", c.args);
    ASSERT_TRUE(out.has_value()) << c.args;
    EXPECT_EQ(box_.last.Summary, c.summary) << c.args;
  }
  EXPECT_EQ(box_.last.Draft, "SELECT 2");
  const std::optional<toolArgs> args =
      decodeArgs(R"({"limit":5,"Tables":["a","b"],"include_logs":false,"params":{"x":null}})");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->Limit, 5);
  EXPECT_EQ(args->Tables, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(args->IncludeLogs, false);
  EXPECT_FALSE(args->IncludeCrash.has_value());
  EXPECT_EQ(args->Params, (ParamArgs{{"x", std::nullopt}}));
  EXPECT_FALSE(decodeArgs(R"({"limit":1.5})").has_value());
  EXPECT_EQ(decodeArgs(R"({"sql":"a","SQL":"b","sql":"c"})")->SQL, "c");
  EXPECT_EQ(decodeArgs(R"({"sql":"a","SQL":"b"})")->SQL, "b");
}

TEST_F(ToolCallTest, RefusalsComeBeforeAnythingRuns) {
  box_.privacy = ParsePrivacy("*email*", "short");
  struct Case {
    const char* tool;
    const char* args;
    bool gateway;
    const char* error;
    const char* summary;  // empty: the error text
  };
  const Case cases[] = {
      {"look_up_row", R"({"table":"users","column":"email","value":"a@b"})", false,
       "column email is masked from the agent on this connection, so rows cannot be looked up "
       "by it",
       ""},
      {"run_query", R"({"sql":"SELECT email FROM users"})", false,
       "column \"email\" is masked from the agent on this connection, so queries may not name "
       "it; SELECT * shows it as [masked] and profile_column counts its nulls and distinct "
       "values",
       ""},
      {"sample_rows", R"({"table":"short"})", false,
       "the user denied the agent table \"short\" on this connection; leave it out", ""},
      {"nope", "{}", false, "there is no tool named nope; use one of the tools offered",
       "unknown tool"},
      {"list_tables", "{}", true,
       "there is no tool named list_tables; tools/list names the tools offered", "unknown tool"},
      {"draft_feedback", "{}", true,
       "tool draft_feedback is not available through the MCP gateway at access level: schema "
       "and bounded query results",
       "not available to outside agents at this access level"},
  };
  for (const Case& c : cases) {
    box_.gateway = c.gateway;
    steps_.clear();
    EXPECT_EQ(Call(c.tool, c.args)["error"], c.error) << c.tool;
    EXPECT_EQ(box_.last.Summary, *c.summary ? c.summary : c.error) << c.tool;
    EXPECT_FALSE(box_.last.Result) << c.tool;
  }
}

// What the model, and an outside agent through the gateway, is told of a refused call: what
// was refused and why, once, in sentences.
TEST_F(ToolCallTest, RefusalsSayWhatWasRefusedAndWhyInSentences) {
  box_.access = kAccessAsk;
  Decision answer;
  box_.oversight.Approve = [&](const Context&, const Approval&) -> Result<Decision> {
    return answer;
  };
  struct Case {
    const char* name;
    std::string sql;
    int verdict;           // the user's answer to the read
    std::string feedback;  // given with it
    std::string text;
  };
  const std::string refused =
      "The user refused this query. Do not retry it in another form; answer from what you "
      "have, or say what you could not check.";
  const Case cases[] = {
      {"a setting", "PRAGMA user_version = 7", kVerdictApprove, "",
       "only SELECT, WITH and EXPLAIN are supported; no session control or scripts"},
      {"a refused function", "SELECT load_extension('x.so')", kVerdictApprove, "",
       "This read calls load_extension, which the read-only session does not run: its effect "
       "outlives the read. Use propose_write if a change is intended."},
      {"a write", "INSERT INTO t VALUES (9)", kVerdictApprove, "",
       "Only SELECT, WITH and EXPLAIN are supported; no session control or scripts. The "
       "read-only session refused this as a write; use propose_write if a change is intended."},
      {"refused by the user", "SELECT x FROM t", kVerdictRefuse, "", refused},
      {"refused with a reason", "SELECT x FROM t", kVerdictRefuse, " not now ",
       refused + " The user said: not now."},
  };
  for (const bool gateway : {false, true}) {
    box_.gateway = gateway;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (gateway ? ", outside agent" : ", model"));
      box_.failures.clear();
      answer = Verdict(c.verdict, false, c.feedback);
      const std::string text =
          Call("run_query", Json{{"sql", c.sql}}.dump()).value("error", std::string());
      EXPECT_EQ(text, c.text);
      // A sentence that follows another starts after its closing period, not in its middle.
      for (const char* next : {" The ", " Use ", " Do "})
        for (size_t at = text.find(next); at != std::string::npos; at = text.find(next, at + 1))
          EXPECT_EQ(text[at - 1], '.') << text;
      size_t said = 0;
      for (size_t at = text.find("read-only session"); at != std::string::npos;
           at = text.find("read-only session", at + 1))
        ++said;
      EXPECT_LE(said, 1u);
      EXPECT_EQ(Count(file_, "t"), 3);
    }
  }
}

TEST_F(ToolCallTest, LevelAskHoldsTheWorkerAroundTheUsersDecision) {
  std::vector<std::string> events;
  std::vector<AuditEntry> audit;
  std::vector<Decision> answers;
  box_.access = kAccessAsk;
  box_.oversight.Hold = [&](const Context&, CancelFunc) -> Result<ReleaseFunc> {
    events.push_back("hold");
    return ReleaseFunc([&] { events.push_back("release"); });
  };
  box_.oversight.Approve = [&](const Context&, const Approval& a) -> Result<Decision> {
    events.push_back("approve " + a.SQL);
    Decision d = answers.front();
    answers.erase(answers.begin());
    return d;
  };
  box_.oversight.Audit = [&](const AuditEntry& e) { audit.push_back(e); };

  answers = {Verdict(kVerdictApprove, true)};
  Call("run_query", R"({"sql":"SELECT 1"})");
  EXPECT_EQ(events,
            (std::vector<std::string>{"hold", "release", "approve SELECT 1", "hold", "release"}));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].Input, "SELECT 1");

  Call("look_up_row", R"({"table":"customers","column":"id","value":"7"})");
  Call("sample_rows", R"({"table":"orders","limit":0})");
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0].Outcome, "approved");
  EXPECT_EQ(audit[1].SQL, R"(Rows of customers where id = "7" (at most 5 rows))");
  EXPECT_EQ(audit[1].Outcome, "automatic");
  EXPECT_EQ(audit[1].Rows, 1);
  EXPECT_EQ(audit[2].SQL, "Up to 10 rows of orders (all columns), in no particular order");
  toolArgs many;
  many.Table = "orders";
  many.Limit = 500;
  EXPECT_EQ(box_.dataRead("sample_rows", many).first,
            "Up to 50 rows of orders (all columns), in no particular order");

  box_.readsAllowed = false;
  answers = {Verdict(kVerdictReview, false, "  not now ")};
  const Json refused = Call("run_query", R"({"sql":"SELECT 2"})");
  EXPECT_EQ(refused["error"],
            "The user refused this query. Do not retry it in another form; answer from what you "
            "have, or say what you could not check. The user said: not now.");
  EXPECT_EQ(audit.back().Outcome, "refused");
  EXPECT_EQ(audit.back().Rows, -1);

  // The user cancels the step while it is waiting: the step ends as cancelled.
  CancelFunc cancel;
  box_.oversight.Hold = [&](const Context&, CancelFunc c) -> Result<ReleaseFunc> {
    cancel = c;
    return ReleaseFunc([] {});
  };
  box_.oversight.Approve = [&](const Context&, const Approval&) -> Result<Decision> {
    cancel();
    return Verdict(kVerdictApprove);
  };
  steps_.clear();
  const Json cancelled = Call("run_query", R"({"sql":"SELECT 3"})");
  EXPECT_EQ(cancelled["error"],
            "The user cancelled this step, so it did not finish. Do not retry it; answer from "
            "what you have, or say what you could not check.");
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].Summary, "Cancelled by you");

  // A cancelled turn ends the call with its error and announces nothing.
  auto [ctx, stopTurn] = WithCancel(Context::Background());
  box_.oversight.Approve = [&](const Context&, const Approval&) -> Result<Decision> {
    stopTurn();
    return Verdict(kVerdictApprove);
  };
  steps_.clear();
  const Result<std::string> ended = box_.Call(ctx, "run_query", R"({"sql":"SELECT 4"})");
  EXPECT_FALSE(ended.has_value());
  EXPECT_TRUE(steps_.empty());
}

TEST_F(ToolCallTest, ReadToolAnswers) {
  const Json one = Call("describe_table", R"({"table":"orders"})");
  for (const char* view : {"schema", "indexes", "constraints"}) {
    ASSERT_TRUE(one.contains(view)) << one.dump().substr(0, 300);
    EXPECT_TRUE(one[view]["coverage"].get<std::string>().starts_with("Visible catalog metadata"));
  }
  EXPECT_EQ(box_.last.Summary, "3 columns");

  const Json two = Call("describe_table", R"({"table":"t","tables":["customers","t"]})");
  EXPECT_EQ(box_.last.Input, "customers, t");
  EXPECT_EQ(box_.last.Summary, "2 columns, 1 columns");
  EXPECT_TRUE(two["tables"].contains("customers"));
  EXPECT_TRUE(two.contains("coverage"));
  const Json missing = Call("describe_table", R"({"table":"nope"})");
  EXPECT_EQ(missing["error"],
            R"(unknown table "nope": use an exact identity from list_schema or search_schema)");
  EXPECT_EQ(Call("describe_table", "{}")["error"], "name 1 to 8 tables");

  box_.privacy = ParsePrivacy("*email*", "short");
  box_.catalogCache.reset();
  const Json schema = Call("list_schema", "{}");
  EXPECT_EQ(box_.last.Summary, "sqlite, 5 tables and views");
  EXPECT_EQ(schema["tables"], Json::parse(R"(["customers","orders","t","users"])"));

  std::vector<std::string> columns(65, "id");
  EXPECT_EQ(Call("sample_rows", Json{{"table", "users"}, {"columns", columns}}.dump())["error"],
            "at most 64 columns");
  EXPECT_EQ(Call("sample_rows", R"({"table":"users","columns":["id","email"]})")["error"],
            "column email is masked from the agent on this connection; leave it out or use "
            "SELECT * through sample_rows without columns");
  const Json sample = Call("sample_rows", R"({"table":"users","columns":["id"],"limit":3})");
  EXPECT_EQ(box_.last.Input, R"(SELECT "id" FROM "users" LIMIT 3)");
  EXPECT_EQ(sample["rows"].size(), 3u);
  EXPECT_EQ(sample["note"],
            "An unordered preview, not the whole table and not a representative sample.");

  EXPECT_EQ(sampleStatement("sqlserver", "[id]", "[dbo].[users]", 10),
            "SELECT TOP (10) [id] FROM [dbo].[users]");

  EXPECT_EQ(Call("draft_sql", Json{{"sql", std::string(65'536, ' ') + "x"}}.dump())["error"],
            "the draft must be non-empty and at most 64 KiB");
  EXPECT_EQ(Call("draft_sql", Json{{"sql", std::string(65'535, ' ') + "x"}}.dump())["status"],
            "Shown to the user with a button that puts it in the scratchpad. Nothing ran.");

  std::vector<FeedbackDraft> opened;
  box_.oversight.DraftFeedback = [&](const FeedbackDraft& d) { opened.push_back(d); };
  const Json feedback =
      Call("draft_feedback", R"({"kind":" Bug ","title":"crash","description":"it fell"})");
  EXPECT_EQ(feedback.value("kind", ""), "bug") << feedback.dump();
  ASSERT_TRUE(box_.last.Feedback);
  EXPECT_TRUE(box_.last.Feedback->include_logs);
  EXPECT_TRUE(box_.last.Feedback->include_crash);
  EXPECT_EQ(opened.size(), 1u);
  box_.plan = true;
  EXPECT_EQ(Call("annotate_plan", R"({"steps":[{"node":0,"explanation":"scan"}]})")["status"],
            "Shown next to the plan.");
  EXPECT_EQ(box_.planSteps.size(), 1u);
  EXPECT_EQ(Call("search_schema", R"({"pattern":"X"})")["pattern"], "x");
}

}  // namespace
}  // namespace vantel::agent
