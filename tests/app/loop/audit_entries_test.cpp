// A tab's audit entries in a real log file, and the notice when the log cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/writes/script_audit.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

std::vector<Json> lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<Json> out;
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

TEST_F(RequestsTest, AuditEntriesCarryTheTabsIdentityOnePerStatement) {
  vantel::testing::TempDir dir;
  d.audit = std::make_unique<desktop::audit::Log>(dir / "audit.jsonl");
  conn& c = tab();
  c.name = "Billing";
  c.profileID = "0123456789abcdef0123456789abcdef";
  c.env = 7;  // out of range: clamped to production
  recordAudit(d, c, "user", "write_mode", "", -1, "on", "");
  db::Response one, two;
  one.Query = "UPDATE t SET a = :a";
  one.Params["a"] = db::ParamValue{"1", false};
  one.Affected = 3;
  one.Status = "ok";
  two.Query = "DELETE FROM t";
  two.Affected = 0;
  two.Status = "failed";
  two.Error = "no such table: t";
  recordScriptAudit(d, c, "user", "run_script", {one, two});

  std::vector<Json> got = lines(dir / "audit.jsonl");
  ASSERT_EQ(got.size(), 3u);
  for (const Json& e : got) {
    EXPECT_EQ(e["profile"], "Billing");
    EXPECT_EQ(e["environment"], "production");
  }
  EXPECT_EQ(got[0]["outcome"], "on");
  EXPECT_EQ(got[0]["rows"], -1);
  EXPECT_EQ(got[1]["outcome"], "confirmed, ok");
  EXPECT_EQ(got[1]["rows"], 3);
  EXPECT_NE(got[1]["sql"].get<std::string>().find("UPDATE t SET a = :a\n"), std::string::npos);
  EXPECT_EQ(got[2]["outcome"], "confirmed, failed");
  EXPECT_EQ(got[2]["error"], "no such table: t");
}

// A run's audit is encoded on its worker under the tab as it was at the start; renamed, or
// proposed by another, by the time the run is applied, its lines name the tab and actor then.
TEST_F(RequestsTest, AScriptsPreparedAuditNamesTheTabAndActorItIsAppliedUnder) {
  vantel::testing::TempDir dir;
  d.audit = std::make_unique<desktop::audit::Log>(dir / "audit.jsonl");
  conn& c = tab();
  c.name = "Billing";
  for (bool renamed : {false, true}) {
    completion done;
    done.action = 34;
    done.script.emplace();
    done.script->Statements.resize(2);
    done.script->Statements[0].Query = "DELETE FROM a";
    done.script->Statements[1].Query = "DELETE FROM b";
    prepareScript(done, auditIdentity(c), "user");
    if (renamed) c.name = "Billing (old)";
    writeScriptAudit(d, c, *done.prepared, renamed ? "agent" : "user");
  }
  std::vector<Json> got = lines(dir / "audit.jsonl");
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i]["sql"], i % 2 == 0 ? "DELETE FROM a" : "DELETE FROM b");
    EXPECT_EQ(got[i]["profile"], i < 2 ? "Billing" : "Billing (old)");
    EXPECT_EQ(got[i]["actor"], i < 2 ? "user" : "agent");
    EXPECT_EQ(got[i]["action"], "write");
  }
}

TEST_F(RequestsTest, AnUnwritableAuditLogIsShownAndTheActionGoesOn) {
  vantel::testing::TempDir dir;
  std::ofstream(dir / "file") << "x";
  d.audit = std::make_unique<desktop::audit::Log>(dir / "file" / "audit.jsonl");
  conn& c = tab();
  recordAudit(d, c, "user", "commit", "COMMIT", -1, "ok", "");
  EXPECT_EQ(message(c).rfind("The audit log could not be written: ", 0), 0u) << message(c);
}

}  // namespace
}  // namespace vantel::app
