// Hostile reads through the MCP gateway's run_query on the real PostgreSQL and MariaDB servers:
// a user's function that takes a session lock, sets session variables or listens leaves nothing
// on the tab's pooled session (another session sees no lock held, the next call sees the
// settings as they were); the functions that signal other sessions are refused in every
// written form and their target lives on; a stream cut by ending the read's connection answers
// with an error that says the result is incomplete, never with rows as if complete.
#include <string>
#include <vector>

#include "cut_reads.h"
#include "gateway_fixture.h"
#include "support/server_sessions.h"

namespace vantel::app {
namespace {

using agent::testing::sdkClient;

// A read through a user's function, the reads that show what it may leave behind (on another
// session and on the tab's own), and whether those reads are run on another session.
struct leftover {
  std::string body;   // CREATE FUNCTION text after the name
  std::string probe;  // a one-value read that shows the leftover
  bool elsewhere;     // the probe runs on another session instead of through the gateway
};

// What differs between the two engines.
struct engine {
  const char* env;
  std::string pidRead;  // the session's own id
  std::vector<leftover> (*cases)(const std::string& pid, const std::string& lock);
  std::vector<std::string> refused;  // reads the name check refuses; {pid} is the victim
  std::string function;              // how a function is called in a read
};

std::vector<leftover> postgresCases(const std::string& pid, const std::string&) {
  const auto body = [](const std::string& statements) {
    return "() RETURNS int LANGUAGE plpgsql AS $$ BEGIN " + statements + " RETURN 1; END $$";
  };
  const std::string locks =
      "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = " + pid;
  return {
      {body("PERFORM pg_advisory_lock(7311);"), locks, true},
      {body("PERFORM pg_advisory_lock_shared(7312); PERFORM pg_advisory_lock(7313, 1);"), locks,
       true},
      {body("PERFORM set_config('statement_timeout', '4321', false);"),
       "SELECT current_setting('statement_timeout')", false},
      {body("PERFORM set_config('vantel.mark', 'left', false);"),
       "SELECT coalesce(current_setting('vantel.mark', true), '')", false},
      {body("EXECUTE 'LISTEN vantel_left';"), "SELECT count(*) FROM pg_listening_channels()",
       false},
  };
}

std::vector<leftover> mariadbCases(const std::string&, const std::string& lock) {
  const auto body = [](const std::string& statements) {
    return "() RETURNS INT NOT DETERMINISTIC BEGIN " + statements + " RETURN 1; END";
  };
  return {
      {body("DO GET_LOCK('" + lock + "', 0);"), "SELECT coalesce(IS_USED_LOCK('" + lock + "'), 0)",
       true},
      {body("SET @vantel_left = 7;"), "SELECT coalesce(@vantel_left, 0)", false},
      {body("SET SESSION div_precision_increment = 9;"), "SELECT @@SESSION.div_precision_increment",
       false},
  };
}

engine postgres() {
  return {"VANTEL_TEST_PG_URL",
          "SELECT pg_backend_pid()",
          postgresCases,
          {
              "SELECT pg_terminate_backend({pid})",
              "SELECT PG_Terminate_Backend({pid})",
              "SELECT \"pg_terminate_backend\"({pid})",
              "SELECT pg_catalog.pg_cancel_backend({pid})",
              "SELECT U&\"pg_\\0074erminate_backend\"({pid})",
              "SELECT U&\"pg_terminate!005fbackend\" UESCAPE '!' ({pid})",
              "SELECT pg_reload_conf()",
              "SELECT pg_notify('vantel_chan', 'x')",
              "SELECT pg_stat_reset()",
          },
          "SELECT {f}()"};
}

engine mariadb() {
  return {"VANTEL_TEST_MARIADB_URL",
          "SELECT connection_id()",
          mariadbCases,
          {
              "SELECT GET_LOCK('vantel_gw_refused', 0)",
              "SELECT `get_lock`('vantel_gw_refused', 0)",
              "SELECT /*!50000 GET_LOCK('vantel_gw_refused', 0) */",
              "SELECT Release_All_Locks()",
          },
          "SELECT {f}()"};
}

std::string filled(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
    text.replace(at, key.size(), value);
  return text;
}

class GatewaySessionState : public GatewayFixture, public ::testing::WithParamInterface<int> {
 protected:
  // Moves the Shop tab to the server at `url`.
  void onServer(const std::string& address) {
    server = address;
    db::Request connect;
    connect.Action = "connect";
    connect.Path = address;
    const db::Response r = c->w->Execute(Context::Background(), nullptr, connect);
    ASSERT_EQ(r.Error, "");
    c->dialect = r.Dialect;
    token = addClient("Claude");
    client = std::make_unique<sdkClient>(url(), token);
    ASSERT_EQ(client->Connected()["connected"], true);
  }
  void TearDown() override {
    for (const std::string& f : made)
      (void)vantel::testing::RawExec(server, "DROP FUNCTION IF EXISTS " + f);
    client.reset();
    GatewayFixture::TearDown();
  }

  Json read(const std::string& sql) { return ask(*client, call("run_query", {{"sql", sql}})); }
  // The one value `sql` reads through the gateway.
  std::string value(const std::string& sql) {
    const Json got = read(sql);
    EXPECT_EQ(got["result"]["isError"], false) << sql << ": " << got.dump();
    const Json answer = Json::parse(text(got));
    if (!answer["rows"].is_array() || answer["rows"].empty()) return "<no row: " + text(got) + ">";
    return answer["rows"][0][0]["data"].get<std::string>();
  }
  std::string probe(const leftover& l) {
    return l.elsewhere ? scalarOnServer(server, l.probe) : value(l.probe);
  }

  std::string server, token;
  std::unique_ptr<sdkClient> client;
  std::vector<std::string> made;
};

engine engineOf(int param) { return param == 0 ? postgres() : mariadb(); }

TEST_P(GatewaySessionState, AReadThroughAFunctionLeavesTheSessionAsItWas) {
  const engine e = engineOf(GetParam());
  VANTEL_REQUIRE_SERVER(url, e.env);
  onServer(url);
  const std::string pid = value(e.pidRead);
  const std::vector<leftover> cases = e.cases(pid, Unique("vantel_gw_lock"));
  for (size_t i = 0; i < cases.size(); ++i) {
    const leftover& l = cases[i];
    SCOPED_TRACE(l.body);
    const std::string name = Unique("vantel_gw_left_" + std::to_string(i));
    made.push_back(name);
    ASSERT_TRUE(vantel::testing::RawExec(server, "CREATE FUNCTION " + name + l.body).has_value());
    const std::string before = probe(l);
    EXPECT_EQ(value(filled(e.function, "{f}", name)), "1");
    EXPECT_EQ(probe(l), before);
  }
  // Every call ran on the same pooled session, which the reset kept.
  EXPECT_EQ(value(e.pidRead), pid);
}

TEST_P(GatewaySessionState, SignallingFunctionsAreRefusedInEveryForm) {
  const engine e = engineOf(GetParam());
  VANTEL_REQUIRE_SERVER(url, e.env);
  onServer(url);
  // The victim is a session of its own that stays open through the calls.
  db::Config cfg;
  cfg.Path = server;
  auto other = db::Client::Open(Context::Background(), cfg);
  ASSERT_TRUE(other) << other.error().message();
  auto kept = (*other)->openSession(Context::Background(), false);
  ASSERT_TRUE(kept) << kept.error().message();
  const std::string keptID = firstValue(**kept, e.pidRead);
  for (const std::string& form : e.refused) {
    const std::string sql = filled(form, "{pid}", keptID);
    const Json got = read(sql);
    EXPECT_EQ(got["result"]["isError"], true) << sql << ": " << got.dump();
    EXPECT_NE(text(got).find("read-only"), std::string::npos) << sql << ": " << got.dump();
  }
  EXPECT_EQ(firstValue(**kept, e.pidRead), keptID);
  (void)(*kept)->Close();
  (void)(*other)->Close();
}

// A call whose stream is cut half-way (the read's backend terminated on PostgreSQL, its
// connection killed on MariaDB) answers with an error that says the result is incomplete; the
// next call reconnects and is answered whole.
TEST_P(GatewaySessionState, ACutStreamAnswersIncomplete) {
  const engineCase cut = GetParam() == 0 ? postgresCase("_gw") : mariadbCase("_gw");
  VANTEL_REQUIRE_SERVER(url, cut.env);
  execOnServer(url, cut.setUp);
  execOnServer(url, {"INSERT INTO vantel_cut_flag_gw VALUES (1)"});
  onServer(url);
  std::future<Json> pending = send(*client, call("run_query", {{"sql", cut.read}}));
  bool ended = false;
  framesUntil([&] {
    if (!ended) ended = cutWaitingRead(url, cut);
    return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  const Json got = pending.get();
  EXPECT_TRUE(ended);
  EXPECT_EQ(got["result"]["isError"], true) << got.dump();
  const std::string said = text(got);
  EXPECT_NE(said.find("this result is incomplete"), std::string::npos) << said;
  EXPECT_EQ(said.find("\"rows\":[["), std::string::npos) << said;
  EXPECT_EQ(d.gateway.timeline.back().status, kGatewayFailed);

  execOnServer(url, {"DELETE FROM vantel_cut_flag_gw"});
  const Json whole = read("SELECT count(*) AS n FROM (" + cut.read + ") AS t");
  EXPECT_EQ(whole["result"]["isError"], false) << whole.dump();
  const Json answer = Json::parse(text(whole));
  EXPECT_EQ(answer["summary"]["complete"], true) << text(whole);
  EXPECT_EQ(answer["rows"][0][0]["data"], "3000") << text(whole);
  execOnServer(url, cut.tearDown);
}

INSTANTIATE_TEST_SUITE_P(Engines, GatewaySessionState, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Postgres" : "MariaDB"; });

}  // namespace
}  // namespace vantel::app
