// propose_write on real SQLite files: nothing runs without the user's approval, the approval
// carries the real review, an approved script runs through Run All and answers each statement's
// fate, values the user typed stay out of the answer and the audit log, and the plain form only
// records the statement.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbclient/sql/script_split.h"
#include "desktop/logs/audit_log.h"
#include "sqlagent/toolbox.h"
#include "sqlagent/write_proposal.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using vantel::testing::RunOnSQLiteFile;

// The first cell an outside sqlite3 connection reads.
std::string Scalar(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
  std::string out = "none";
  if (sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    out = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Decision Verdict(int verdict, db::ParamValues params = {}) {
  Decision d;
  d.Verdict = verdict;
  d.Params = std::move(params);
  return d;
}

constexpr std::string_view kCommittedOne =
    "Committed 1 statement(s). Retained table previews may be stale; refresh them to read "
    "current data.";

class WriteProposalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "shop.db";
    RunOnSQLiteFile(file_,
                    "CREATE TABLE t (id INTEGER PRIMARY KEY, v INT, k TEXT UNIQUE);"
                    "INSERT INTO t VALUES (7, 10, 'a'), (8, 20, 'b'), (9, 30, 'c');"
                    "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, email TEXT);"
                    "INSERT INTO users VALUES (7, 'Ada', 'ada@mail.test');");
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    box_.w = &w_;
    box_.access = kAccessResults;
    box_.limit = 50;
    box_.privacy = ParsePrivacy("*email*", "");
    box_.emit = [this](const Update& u) {
      if (u.Step) steps_.push_back(*u.Step);
      return Ok();
    };
    box_.oversight.Audit = [this](const AuditEntry& e) { audit_.push_back(e); };
    box_.oversight.Approve = [this](const Context&, const Approval& a) -> Result<Decision> {
      asked_.push_back(a);
      if (answers_.empty()) return Fail("the turn was cancelled");
      Decision d = answers_.front();
      answers_.erase(answers_.begin());
      return d;
    };
  }

  Json Call(const Json& args) {
    Result<std::string> out = box_.Call(Context::Background(), "propose_write", args.dump());
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? Json::parse(*out) : Json();
  }
  std::string Total() { return Scalar(file_, "SELECT sum(v) || '/' || count(*) FROM t"); }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  db::Workspace w_;
  Toolbox box_;
  std::vector<Step> steps_;
  std::vector<AuditEntry> audit_;
  std::vector<Approval> asked_;
  std::vector<Decision> answers_;
};

TEST_F(WriteProposalTest, WithoutSupervisionTheStatementOnlyWaits) {
  struct plainCase {
    bool gateway;
    std::string_view text;
  };
  for (const plainCase& c :
       {plainCase{false,
                  "Not run. The user reviews it in the write confirmation and decides; you "
                  "will be told the outcome next turn. Finish your answer now."},
        plainCase{true,
                  "Not run. It is waiting in Vantel's MCP gateway timeline; the user "
                  "reviews it in the app's write confirmation and decides. You are not "
                  "told the outcome: ask the user, or read the data again later."}}) {
    Toolbox box;
    box.w = &w_;
    box.access = kAccessResults;
    box.limit = 10;
    box.gateway = c.gateway;
    box.oversight.Approve = c.gateway ? box_.oversight.Approve : nullptr;  // gatewayWrites off
    std::vector<Step> steps;
    box.emit = [&](const Update& u) {
      if (u.Step) steps.push_back(*u.Step);
      return Ok();
    };
    const auto call = [&](const std::string& sql) {
      return Json::parse(box.Call(Context::Background(), "propose_write",
                                  Json{{"sql", sql}, {"reason", "clear it"}}.dump())
                             .value_or("null"));
    };
    EXPECT_EQ(call("DELETE FROM t"), (Json{{"status", c.text}}));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].Write, "DELETE FROM t");
    EXPECT_EQ(steps[0].Reason, "clear it");
    EXPECT_EQ(steps[0].Summary, "waiting for the user");
    EXPECT_EQ(call("DELETE FROM users"),
              (Json{{"error", "one write proposal per turn; finish your answer"}}));
  }
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(Total(), "60/3");
}

TEST_F(WriteProposalTest, NothingRunsWithoutApproval) {
  answers_ = {Verdict(kVerdictRefuse), Verdict(kVerdictEdit)};
  for (int i = 0; i < 2; ++i) {
    const Json out = Call({{"sql", "DELETE FROM t"}, {"reason", "clear it"}});
    ASSERT_TRUE(out.contains("error")) << out.dump();
  }
  EXPECT_EQ(steps_.back().OK, false);
  ASSERT_EQ(asked_.size(), 2u);
  const WriteApproval& write = *asked_[0].Write;
  EXPECT_EQ(asked_[0].Tool, "propose_write");
  EXPECT_EQ(asked_[0].SQL, write.Review.SQL);
  // The review is the one Run All shows for the same split.
  std::vector<db::ScriptStatement> split = db::SplitScript("DELETE FROM t", "sqlite", 0, 0).value();
  const db::ScriptReview shown = db::ReviewScript(w_, Context::Background(), split);
  EXPECT_EQ(write.Review.SQL, shown.SQL);
  EXPECT_EQ(write.Review.Warning, shown.Warning);
  EXPECT_FALSE(write.Review.Warning.empty());
  EXPECT_EQ(write.Review.Phrase, "ALL ROWS");
  EXPECT_EQ(write.Reason, "clear it");
  ASSERT_EQ(audit_.size(), 2u);
  for (const AuditEntry& e : audit_) {
    EXPECT_EQ(e.Outcome, "refused");
    EXPECT_EQ(e.Tool, "write");
    EXPECT_EQ(e.Rows, -1);
  }

  // Asking that fails writes "not answered" and ends the call.
  Result<std::string> failed =
      box_.Call(Context::Background(), "propose_write", Json{{"sql", "DELETE FROM t"}}.dump());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(audit_.back().Outcome, "not answered");
  EXPECT_EQ(audit_.back().Error, "the turn was cancelled");
  EXPECT_EQ(Total(), "60/3");
}

TEST_F(WriteProposalTest, MaskedColumnsAreListedAndTheirValuesNeverSent) {
  answers_ = {Verdict(kVerdictApprove)};
  const Json out = Call({{"sql", "UPDATE users SET name = 'x' WHERE id = 7 RETURNING email"}});
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].Write->Masked, std::vector<std::string>{"email"});
  ASSERT_TRUE(out.contains("statements")) << out.dump();
  EXPECT_EQ(out.dump().find("ada@mail.test"), std::string::npos) << out.dump();
  EXPECT_EQ(out["statements"][0]["returned"]["rows"][0][0]["data"], "[masked]") << out.dump();
  EXPECT_EQ(Scalar(file_, "SELECT name FROM users"), "x");
}

TEST_F(WriteProposalTest, AnApprovedWriteAnswersEachStatement) {
  const std::string sql = "UPDATE t SET v = v + 1 WHERE id = :id RETURNING v";
  answers_ = {Verdict(kVerdictApprove)};
  Json out = Call({{"sql", sql}, {"params", {{"id", "7"}}}});
  EXPECT_EQ(out["outcome"], kCommittedOne);
  EXPECT_FALSE(out.contains("user_supplied_values"));
  ASSERT_EQ(out["statements"].size(), 1u);
  const Json& first = out["statements"][0];
  EXPECT_EQ(first["statement"], 1);
  EXPECT_EQ(first["kind"], "UPDATE");
  EXPECT_EQ(first["status"], "committed");
  EXPECT_EQ(first["rows_affected"], -1);  // RETURNING is read, not counted
  EXPECT_EQ(first["returned"]["rows"][0][0]["data"], "11") << out.dump();
  EXPECT_EQ(out.begin().key(), "outcome");
  EXPECT_EQ(Scalar(file_, "SELECT v FROM t WHERE id = 7"), "11");
  EXPECT_TRUE(steps_.back().OK);
  ASSERT_TRUE(steps_.back().Ran);

  // The user changes the value: the answer names the value only as user-supplied.
  answers_ = {Verdict(kVerdictApprove, {{"id", {"8", false}}})};
  out = Call({{"sql", sql}, {"params", {{"id", "7"}}}});
  EXPECT_EQ(out["user_supplied_values"], (Json{":id = [user-supplied]"}));
  EXPECT_FALSE(out["statements"][0].contains("returned")) << out.dump();
  EXPECT_EQ(Scalar(file_, "SELECT v FROM t WHERE id = 8"), "21");

  // Verdict 3 with values shows a fresh review before anything runs.
  asked_.clear();
  answers_ = {Verdict(kVerdictReview, {{"id", {"9", false}}}), Verdict(kVerdictRefuse)};
  out = Call({{"sql", sql}, {"params", {{"id", "7"}}}});
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].Write->Params.at("id").Text, "7");
  EXPECT_EQ(asked_[1].Write->Params.at("id").Text, "9");
  EXPECT_EQ(asked_[1].Write->Supplied, std::vector<std::string>{"id"});
  EXPECT_NE(asked_[1].SQL.find(":id = 9"), std::string::npos) << asked_[1].SQL;
  EXPECT_EQ(Scalar(file_, "SELECT v FROM t WHERE id = 9"), "30");
}

TEST_F(WriteProposalTest, TheScriptSizeIsCheckedBeforeTheSplit) {
  const std::string head = "UPDATE t SET v = v WHERE id = 7; -- ";
  for (const size_t size : {kWriteScriptBytes, kWriteScriptBytes + 1}) {
    // A comment that never ends would fail the split: only the size may refuse the longer one.
    asked_.clear();
    answers_ = {Verdict(kVerdictRefuse)};
    const Json out = Call({{"sql", head + std::string(size - head.size(), 'x')}});
    if (size == kWriteScriptBytes) {
      EXPECT_EQ(asked_.size(), 1u) << out.dump();
    } else {
      EXPECT_EQ(out, (Json{{"error", "the statement must be non-empty and at most 64 KiB"}}));
      EXPECT_TRUE(asked_.empty());
    }
  }
}

TEST_F(WriteProposalTest, AFailedStatementRollsTheScriptBack) {
  answers_ = {Verdict(kVerdictApprove)};
  const Json out = Call({{"sql",
                          "UPDATE t SET v = 0 WHERE id = 7; UPDATE t SET k = 'a' WHERE id = 8; "
                          "DELETE FROM t WHERE id = 9"},
                         {"reason", "tidy"}});
  EXPECT_EQ(out["outcome"], "Statement 2 of 3 failed; nothing was committed (rolled back).");
  ASSERT_EQ(out["statements"].size(), 3u) << out.dump();
  const std::vector<std::string> statuses = {"rolled back", "error", "not run"};
  ASSERT_EQ(audit_.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out["statements"][i]["status"], statuses[i]);
    EXPECT_EQ(audit_[i].Outcome, "approved, " + statuses[i]);
    EXPECT_EQ(audit_[i].Reason, "tidy");
  }
  EXPECT_TRUE(out["statements"][1].contains("error"));
  EXPECT_FALSE(steps_.back().OK);
  EXPECT_EQ(Total(), "60/3");
  // The session opened for the run is closed again.
  EXPECT_EQ(w_.writer(), nullptr);
}

TEST_F(WriteProposalTest, AnOpenTransactionStopsTheWriteBeforeAsking) {
  db::Request r;
  r.Action = "write_mode";
  r.WriteMode = true;
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, r).Error, "");
  r.Action = "begin";
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, r).Error, "");
  const Json out = Call({{"sql", "DELETE FROM t"}});
  EXPECT_EQ(out, (Json{{"error",
                        "the user has a transaction open on this connection; ask them to commit "
                        "or roll it back first. Nothing ran."}}));
  EXPECT_TRUE(asked_.empty());
  r.Action = "rollback";
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, r).Error, "");

  // In Writing mode the tab's session is used and left open.
  answers_ = {Verdict(kVerdictApprove)};
  EXPECT_EQ(Call({{"sql", "DELETE FROM t WHERE id = 9"}})["outcome"], kCommittedOne);
  EXPECT_NE(w_.writer(), nullptr);
  EXPECT_EQ(Total(), "30/2");
}

TEST_F(WriteProposalTest, WideReturnedRowsGiveWayToTheStatuses) {
  RunOnSQLiteFile(file_,
                  "CREATE TABLE wide (id INTEGER PRIMARY KEY, pad TEXT);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                  " INSERT INTO wide SELECT i, printf('%.400c', 'x') FROM n;");
  answers_ = {Verdict(kVerdictApprove)};
  const Json out = Call({{"sql", "UPDATE wide SET pad = pad || 'y' RETURNING id, pad"}});
  ASSERT_TRUE(out.contains("statements")) << out.dump().substr(0, 300);
  EXPECT_EQ(out["statements"][0]["status"], "committed");
  EXPECT_FALSE(out["statements"][0].contains("returned"));
  EXPECT_EQ(out["note"],
            "Rows returned by the statements were left out to fit what you can receive; the "
            "statuses are complete.");
  EXPECT_EQ(Scalar(file_, "SELECT count(*) FROM wide WHERE pad LIKE '%y'"), "200");
}

TEST_F(WriteProposalTest, AValueTheUserTypesStaysOutOfTheAuditLog) {
  desktop::audit::Log log(dir_ / "config" / "audit.jsonl");
  box_.oversight.Audit = [&](const AuditEntry& e) {
    desktop::audit::Entry entry;
    entry.Actor = "agent";
    entry.Action = e.Tool;
    entry.SQL = e.SQL;
    entry.Rows = e.Rows;
    entry.Outcome = e.Outcome;
    entry.Error = e.Error;
    entry.Reason = e.Reason;
    ASSERT_TRUE(log.Append(std::move(entry)).has_value());
  };
  const std::string sql = "UPDATE users SET name = :pw WHERE id = :id";
  const Json args = {{"sql", sql}, {"params", {{"pw", "model"}, {"id", "7"}}}};
  answers_ = {Verdict(kVerdictReview, {{"pw", {"hunter2", false}}, {"id", {"7", false}}}),
              Verdict(kVerdictRefuse)};
  (void)Call(args);
  answers_ = {Verdict(kVerdictApprove, {{"pw", {"hunter2", false}}, {"id", {"7", false}}})};
  const Json out = Call(args);
  EXPECT_EQ(out["user_supplied_values"], (Json{":pw = [user-supplied]"}));
  EXPECT_EQ(Scalar(file_, "SELECT name FROM users"), "hunter2");

  ASSERT_TRUE(log.Export(dir_ / "audit.csv", "csv").has_value());
  const std::string lines = ReadAll(log.Path());
  const std::string csv = ReadAll(dir_ / "audit.csv");
  EXPECT_NE(lines.find("approved, committed"), std::string::npos) << lines;
  EXPECT_NE(lines.find(":pw = [user-supplied]"), std::string::npos) << lines;
  EXPECT_NE(lines.find(":id = 7"), std::string::npos) << lines;
  for (const std::string* text : {&lines, &csv}) {
    EXPECT_EQ(text->find("hunter2"), std::string::npos) << *text;
  }
}

}  // namespace
}  // namespace vantel::agent
