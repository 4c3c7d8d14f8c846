// The gateway inside the driver's frame loop: every waiting call and one of the other sources a
// turn, the waiting count that keeps a tab in use, the ends of a tab's gateway session, a
// revoked client's waiting questions, gateway actions on a closed tab and the gateway turned
// off, and the proposal of a client without write permission run from the write confirmation.
// The MCP SDK client is the outside agent; the PostgreSQL cases need VANTEL_TEST_PG_URL.
#include <libpq-fe.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/connect/database_switch.h"
#include "app/writes/write_reviews.h"
#include "gateway_fixture.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {
namespace {

using agent::testing::sdkClient;
using namespace std::chrono_literals;

std::string pgValue(const std::string& url, const std::string& sql) {
  PGconn* pg = PQconnectdb(url.c_str());
  PGresult* r = PQexec(pg, sql.c_str());
  std::string out =
      PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  EXPECT_TRUE(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK)
      << PQerrorMessage(pg);
  PQclear(r);
  PQfinish(pg);
  return out;
}

// curl's exit status for a bare POST to the gateway's address.
int curlStatus(int port) {
  ProcessSpec spec;
  spec.argv = {"curl",
               "-s",
               "-o",
               "/dev/null",
               "-X",
               "POST",
               "http://127.0.0.1:" + std::to_string(port) + "/mcp"};
  spec.env = agent::testing::childEnv();
  Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
  EXPECT_TRUE(out);
  return out ? out->exit.code : -1;
}

class GatewayDriver : public GatewayFixture {
 protected:
  // Waits without turning frames; a guard against a hang, not a timing check.
  template <typename F>
  void waitFor(F ready) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ready());
  }
  // Counts the gateway calls' completions as the frame loop applies them.
  void countCallCompletions() {
    d.hooks.applyCompletion = [this](driver& dd, completion&& done) {
      finishedCalls += done.action == kGatewayCallAction;
      applyCompletion(dd, std::move(done));
    };
  }
  int finishedCalls = 0;
};

// Sixteen waiting calls are taken in one turn (an outside agent waits on each); the other
// sources still come one a turn.
TEST_F(GatewayDriver, WaitingCallsAreTakenTogetherOtherSourcesOneATurn) {
  std::vector<std::unique_ptr<sdkClient>> clients;
  for (const char* name : {"cli-a", "cli-b", "cli-c", "cli-d"}) {
    clients.push_back(std::make_unique<sdkClient>(url(), addClient(name)));
    ASSERT_EQ(clients.back()->Connected()["connected"], true);
  }
  const Json read = {{"name", "run_query"}, {"arguments", {{"sql", "SELECT count(*) FROM items"}}}};
  const Json four = {{"op", "parallel"}, {"calls", Json::array({read, read, read, read})}};
  std::vector<std::future<Json>> answers;
  for (auto& client : clients) answers.push_back(send(*client, four));
  waitFor([&] { return d.q.gatewayCalls->size() == 16; });
  ASSERT_TRUE(d.q.signIns->TrySend(signInResult{}));
  ASSERT_TRUE(d.q.feedback->TrySend(FeedbackDraft{}));

  int signIns = 0, drafts = 0, calls = 0;
  d.hooks.applySignIn = [&](driver&, const signInResult&) { ++signIns; };
  d.hooks.applyFeedback = [&](driver&, const FeedbackDraft&) { ++drafts; };
  d.hooks.applyGatewayCall = [&](driver& dd, const agent::GatewayCall& call) {
    ++calls;
    applyGatewayCall(dd, call);
  };
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(calls, 16);
  EXPECT_EQ(signIns + drafts, 1);
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(calls, 16);
  EXPECT_EQ(signIns, 1);
  EXPECT_EQ(drafts, 1);
  for (std::future<Json>& f : answers) {
    const Json got = answer(f);
    ASSERT_EQ(got["results"].size(), 4u) << got.dump();
    for (const Json& r : got["results"]) EXPECT_EQ(r["isError"], false) << r.dump();
  }
}

TEST_F(GatewayDriver, AWaitingReadKeepsItsTabInUseUntilItIsAnswered) {
  setAccess("ask");
  sdkClient client(url(), addClient("cli-a"));
  ASSERT_EQ(client.Connected()["connected"], true);
  std::future<Json> pending =
      send(client, call("run_query", {{"sql", "SELECT name FROM items ORDER BY id"}}));
  framesUntil([&] { return waiting() == 1; });
  frame();
  EXPECT_EQ(gui_slot(c->slot)->gateway_waiting, 1);
  EXPECT_EQ(gui_conn_close_needs_confirm(c->slot), 1);

  // Neither the idle close nor the open-connection limit takes it. The call lives 300 s on the
  // same clock, so the tab's idle limit is shorter here than its default 30 min.
  c->idleAfter = 1min;
  later(2min);
  (void)idleClose(d);
  EXPECT_EQ(d.slots[0], c);
  EXPECT_EQ(gui_conn_status(c->slot), kStatusOpen);
  g_gui.limit = 1;
  (void)tab();  // the fixture's tab is slot 0's record
  conn& other = tab(kStatusClosed);
  EXPECT_FALSE(makeRoomFor(d, other));
  EXPECT_EQ(d.slots[0], c);

  answerGatewayCall(d, {.position = newestWaiting(), .verdict = agent::kVerdictApprove});
  const Json got = answer(pending);
  EXPECT_EQ(got["result"]["isError"], false) << got.dump();
  EXPECT_NE(text(got).find("pen"), std::string::npos) << got.dump();
  frame();
  EXPECT_EQ(gui_slot(c->slot)->gateway_waiting, 0);
}

TEST_F(GatewayDriver, RevokingAClientRefusesItsWaitingQuestions) {
  setAccess("ask");
  countCallCompletions();
  sdkClient client(url(), addClient("cli-a"));
  ASSERT_EQ(client.Connected()["connected"], true);
  std::future<Json> pending = send(client, call("run_query", {{"sql", "SELECT name FROM items"}}));
  framesUntil([&] { return waiting() == 1; });
  removeGatewayClient(d, 0);  // what 79 runs for the first client row
  EXPECT_TRUE(d.gateway.timeline.empty());
  const Json got = answer(pending);
  EXPECT_EQ(got["result"]["isError"], true) << got.dump();
  EXPECT_EQ(text(got), kClientRevoked) << got.dump();
  framesUntil([&] { return finishedCalls == 1; });
  EXPECT_TRUE(d.gateway.timeline.empty());
  for (const Json& line : auditLines()) {
    const std::string actor = line.value("actor", "");
    EXPECT_TRUE(actor.starts_with("mcp:") && actor.size() > 4) << line.dump();
  }
}

TEST_F(GatewayDriver, AQuestionWhoseCallEndedLeavesNoWaitingEntry) {
  // The question as a call task hands it over; the UI thread may take it only after the call
  // ended (its client went away, its life ran out) and its completion was applied.
  addClient("cli-a");
  auto question = [&](const Context& asking, const Context& request) {
    gatewayAsk ask;
    ask.profile = "p-shop";
    ask.label = "Shop";
    ask.session = c->gwSession;
    ask.call.Client = d.state.Gateway.Clients.back().ID;
    ask.call.Ctx = request;
    ask.call.Tool = "run_query";
    ask.approval.Tool = "run_query";
    ask.approval.SQL = "SELECT name FROM items";
    ask.answer = std::make_shared<Chan<agent::Decision>>(1);
    ask.asking = asking;
    return ask;
  };
  CancelableContext ended = WithCancel(Context::Background());
  ended.cancel();
  applyGatewayQuestion(d, question(ended.ctx, Context::Background()));
  EXPECT_EQ(waiting(), 0) << "the asking step had ended";
  applyGatewayQuestion(d, question(Context::Background(), ended.ctx));
  EXPECT_EQ(waiting(), 0) << "the client's request had ended";
  applyGatewayQuestion(d, question(Context::Background(), Context::Background()));
  EXPECT_EQ(waiting(), 1);
}

TEST_F(GatewayDriver, ActionsOnAClosedTabAndTurningTheGatewayOff) {
  testing::EnvGuard home("HOME", (dir / "home").string());
  testing::EnvGuard claude("CLAUDE_CONFIG_DIR", (dir / "home" / ".claude").string());
  std::filesystem::create_directories(dir / "home");
  setSlotStatus(d, *c, kStatusClosed, "");
  const std::size_t before = d.state.Gateway.Clients.size();
  for (int code : {GUI_ACTION_ADD_GATEWAY_CLIENT, GUI_ACTION_REMOVE_GATEWAY_CLIENT,
                   GUI_ACTION_SETUP_OUTSIDE_AGENT}) {
    gui_conn_use(c->slot);
    d.hooks.dispatch(d, code, *c);
    EXPECT_EQ(gui_slot(c->slot)->busy, 0) << code;
  }
  gui_conn_use(-1);
  // 78 without a name refused the client itself; 83 set up the first outside agent.
  ASSERT_EQ(d.state.Gateway.Clients.size(), before + 1);
  EXPECT_EQ(d.state.Gateway.Clients.back().Name, "Claude Code");
  EXPECT_TRUE(std::filesystem::exists(dir / "home" / ".claude" / ".claude.json") ||
              std::filesystem::exists(dir / "home" / ".claude.json"));

  const int port = d.gateway.server->Port;
  d.gateway.grants[{d.state.Gateway.Clients.back().ID, "p-shop"}] = clock->Now() + 1h;
  gui_conn_use(c->slot);
  d.hooks.dispatch(d, GUI_ACTION_TOGGLE_GATEWAY, *c);
  gui_conn_use(-1);
  EXPECT_FALSE(d.gateway.server);
  EXPECT_FALSE(d.state.Gateway.On);
  EXPECT_TRUE(d.gateway.grants.empty());
  EXPECT_EQ(curlStatus(port), 7);  // connection refused
}

class GatewayOnPostgres : public GatewayDriver {
 protected:
  void SetUp() override {
    GatewayDriver::SetUp();
    if (!onPostgres()) {
      if (vantel::testing::UnderCI()) FAIL() << "VANTEL_TEST_PG_URL is not set; run scripts/test";
      GTEST_SKIP() << "VANTEL_TEST_PG_URL is not set";
    }
    // The tab as a connect of the server's address opened it, for reconnects and switches.
    auto open = std::make_shared<request>();
    open->action = GUI_ACTION_OPEN_CONNECTION;
    open->req.Action = "connect";
    open->req.Path = pg;
    c->open = open;
  }
  // Applies frames until the tab's worker is free again.
  void settled() {
    framesUntil([&] { return !c->runsRequest() && !c->pending; });
  }
};

TEST_F(GatewayOnPostgres, EachEndOfTheSessionEndsTheWaitingCall) {
  setAccess("ask");
  countCallCompletions();
  sdkClient client(url(), addClient("cli-a"));
  ASSERT_EQ(client.Connected()["connected"], true);
  const Json read = call("run_query", {{"sql", "SELECT 1 AS one"}});
  // One call answered and finished: its entry stays through every end below.
  std::future<Json> first = send(client, read);
  framesUntil([&] { return waiting() == 1; });
  answerGatewayCall(d, {.position = newestWaiting(), .verdict = agent::kVerdictApprove});
  EXPECT_EQ(answer(first)["result"]["isError"], false);
  framesUntil([&] { return finishedCalls == 1; });
  auto finished = [&] {
    int n = 0;
    for (const auto& e : d.gateway.timeline) n += e.status == kGatewayRunning && !e.answer;
    return n;
  };
  ASSERT_EQ(finished(), 1);

  struct end {
    const char* name;
    std::function<void()> run;
    const char* told;
  };
  const end ends[] = {
      {"reconnect", [&] { d.hooks.startWorker(d, *c, reconnectRequest(*c, true)); },
       "database connection changed"},
      {"switch", [&] { switchDatabaseTo(d, *c, "postgres"); }, "database connection changed"},
      {"close", [&] { closeSlot(d, c); }, "connection closed"},
  };
  for (const end& e : ends) {
    setAccess("ask");  // a reconnect takes the tab's saved settings again
    d.state.AgentAccess = "ask";
    std::future<Json> pending = send(client, read);
    framesUntil([&] { return waiting() == 1; });
    gui_conn_use(c->slot);
    e.run();
    gui_conn_use(-1);
    EXPECT_EQ(waiting(), 0) << e.name;
    EXPECT_EQ(text(answer(pending)), e.told) << e.name;
    if (d.slots[0] == c) settled();
    EXPECT_GE(finished(), 1) << e.name;
    if (d.slots[0] == c) {
      EXPECT_EQ(gui_conn_status(c->slot), kStatusOpen) << e.name;
      EXPECT_EQ(c->profileID, "p-shop") << e.name;
    }
  }
}

TEST_F(GatewayOnPostgres, AProposalWithoutWritePermissionRunsFromTheWriteConfirmation) {
  pgValue(pg, "DROP TABLE IF EXISTS gw_proposed");
  pgValue(pg, "CREATE TABLE gw_proposed(id int PRIMARY KEY, a int)");
  pgValue(pg, "INSERT INTO gw_proposed VALUES (1, 0), (2, 0)");
  countCallCompletions();
  sdkClient client(url(), addClient("cli-a"));
  ASSERT_EQ(client.Connected()["connected"], true);
  const std::string write = "UPDATE gw_proposed SET a = 1 WHERE id = 2";
  const Json got = ask(client, call("propose_write", {{"sql", write}, {"reason", "fix row 2"}}));
  EXPECT_NE(text(got).find("Not run."), std::string::npos) << got.dump();
  framesUntil([&] { return finishedCalls == 1; });
  ASSERT_FALSE(d.gateway.timeline.empty());
  EXPECT_EQ(d.gateway.timeline.back().step.Write, write);
  EXPECT_EQ(pgValue(pg, "SELECT a FROM gw_proposed WHERE id = 2"), "0");

  postBusy(GUI_ACTION_TOGGLE_WRITE_MODE);
  settled();
  gui_conn_use(c->slot);
  ASSERT_EQ(gui_write_enabled(), 1);
  gui_slot(c->slot)->busy = 1;
  reviewProposedWrite(d, *c, gatewayProposalAt(d, 0));  // what 81 runs for the newest row
  gui_conn_use(-1);
  settled();
  ASSERT_EQ(gui_slot(c->slot)->write.review_open, 1);
  postBusy(GUI_ACTION_RUN_SCRIPT);  // the confirmation
  settled();
  EXPECT_EQ(pgValue(pg, "SELECT a FROM gw_proposed WHERE id = 2"), "1");
  const gatewayEvent& e = d.gateway.timeline.back();
  EXPECT_EQ(e.status, kGatewayRanByUser);
  EXPECT_TRUE(e.step.Summary.starts_with("You ran it in the write confirmation: "))
      << e.step.Summary;
  EXPECT_GT(e.step.Summary.size(), std::string("You ran it in the write confirmation: ").size());
  bool audited = false;
  for (const Json& line : auditLines())
    audited |= line.value("actor", "") == "mcp:cli-a" &&
               line.value("sql", "").find(write) != std::string::npos;
  EXPECT_TRUE(audited);

  // A client that may write asks while the tab prefetches: the prefetch is cancelled.
  int cancelled = 0;
  c->bgCancel = [&] { ++cancelled; };
  sdkClient writer(url(), addClient("cli-w", true));
  ASSERT_EQ(writer.Connected()["connected"], true);
  std::future<Json> asked =
      send(writer, call("propose_write", {{"sql", write}, {"reason", "again"}}));
  framesUntil([&] { return waiting() == 1; });
  EXPECT_EQ(cancelled, 1);
  c->bgCancel = nullptr;
  answerGatewayCall(d, {.position = newestWaiting(), .verdict = agent::kVerdictRefuse});
  (void)answer(asked);
  pgValue(pg, "DROP TABLE gw_proposed");
}

}  // namespace
}  // namespace vantel::app
