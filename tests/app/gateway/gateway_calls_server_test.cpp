// Outside agents through the MCP gateway of a headless driver, with the MCP SDK client as the
// agent and a real SQLite tab "Shop": turning on and the saved settings, tool lists by level,
// refusals, approvals and read grants in the timeline, the errors a client sees, and the
// revoked client whose call was still queued.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/loop/workspace_saving.h"
#include "gateway_fixture.h"
#include "gui/gui.h"
#include "sqlagent/mcp/gateway.h"

namespace vantel::app {
namespace {

using agent::testing::sdkClient;
using namespace std::chrono_literals;

// Keeps the order of the client's reply, so the comparisons below fail on a reordered list as well
// as on a missing or extra tool.
std::vector<std::string> toolNames(const Json& listed) {
  std::vector<std::string> out;
  for (const Json& t : listed["result"]["tools"]) out.push_back(t["name"]);
  return out;
}

// Builds the expected list from the toolbox itself, with null and empty arguments since only the
// names are read. The tests thus check which level and write permission the gateway picked, not
// which tools a level holds; a tool added to a level needs no change here.
std::vector<std::string> toolNames(agent::Access level, bool write) {
  std::vector<std::string> out;
  for (const agent::Tool& t : agent::GatewayToolbox(nullptr, level, write, {}, {}, nullptr).Tools())
    out.push_back(t.Name);
  return out;
}

// `printf %s "$token" | sha256sum`, the hash part.
std::string shellHash(const std::string& token) {
  ProcessSpec spec;
  // printf adds no newline, which would change the hash. The shell takes the token from its
  // environment, set below, so it needs no quoting inside the script text.
  spec.argv = {"/bin/sh", "-c", "printf %s \"$token\" | sha256sum"};
  spec.env = agent::testing::childEnv();
  spec.env.push_back("token=" + token);
  Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
  EXPECT_TRUE(out && out->exit.success());
  // A SHA-256 hash is 64 hex digits; sha256sum prints the file name after it, which the cut drops.
  return out ? out->out.substr(0, 64) : "";
}

class Gateway : public GatewayFixture {};

TEST_F(Gateway, TurnedOnItSavesThePortAndAClientSeesTheToolsOfItsLevel) {
  EXPECT_TRUE(d.state.Gateway.On);
  EXPECT_GT(d.state.Gateway.Port, 0);
  const std::string token = addClient("Claude");
  // An assertion, because substr(5) further down relies on these five characters being the prefix.
  ASSERT_EQ(token.rfind("velt_", 0), 0u);
  EXPECT_EQ(d.state.Gateway.Clients[0].Profile, "p-shop");
  EXPECT_EQ(d.state.Gateway.Clients[0].Label, "Shop");

  store::workspaceOpenOptions options;
  // The store opens in the test's own directory, so the workspace.json read below is the one this
  // driver writes.
  options.configDir = dir.path();
  options.savedLocator = [](std::string_view l) -> Result<std::string> { return std::string(l); };
  Result<store::openedWorkspace> opened = store::openWorkspaceStore(options);
  ASSERT_TRUE(opened) << opened.error().message();
  startWorkspaceSaving(d, std::move(opened->store), false);
  // The file is read right after this call, so the save must be complete when it returns.
  saveWorkspaceAtExit(d);
  const std::string saved = vantel::testing::ReadFile(dir / "workspace.json");
  const Json gw = Json::parse(saved)["mcp_gateway"];
  EXPECT_EQ(gw["on"], true);
  EXPECT_EQ(gw["port"], d.gateway.server->Port);
  ASSERT_EQ(gw["clients"].size(), 1u);
  // The expected hash comes from a separate program, so a mistake in the app's own hashing can't
  // cancel itself out.
  EXPECT_EQ(gw["clients"][0]["token_sha256"], shellHash(token));
  EXPECT_EQ(saved.find(token), std::string::npos);
  // Without "velt_" the rest is still the secret part, so it must not appear in the file on its
  // own either.
  EXPECT_EQ(saved.find(token.substr(5)), std::string::npos);

  // Limited to "Queries" on an unraised production tab saved at "results": Schema.
  c->env = kEnvProduction;
  EXPECT_EQ(gatewayAccessText(d, d.state.Gateway.Clients[0]), "Schema");
  sdkClient client(url(), token);
  ASSERT_EQ(client.Connected()["connected"], true);
  EXPECT_EQ(toolNames(ask(client, {{"op", "list"}})), toolNames(agent::kAccessSchema, false));
  // The client stays connected while the environment changes. Its next list already follows the
  // new level, so the level must be worked out per request and not kept from the connect.
  c->env = kEnvDevelopment;
  EXPECT_EQ(toolNames(ask(client, {{"op", "list"}})), toolNames(agent::kAccessResults, false));
}

TEST_F(Gateway, ABusyPortLeavesTheGatewayOffWithTheListeningError) {
  const int taken = d.gateway.server->Port;
  // This second reference keeps the first server alive when the driver's pointer is cleared;
  // otherwise the port could be free again and turning on would succeed.
  std::shared_ptr<agent::Gateway> holder = d.gateway.server;
  d.gateway.server = nullptr;  // the port stays in use by the first server
  turnGatewayOn(d);
  EXPECT_FALSE(d.gateway.server);
  EXPECT_FALSE(d.state.Gateway.On);
  EXPECT_FALSE(d.gateway.ok);
  EXPECT_EQ(
      d.gateway.status.rfind("Could not listen on 127.0.0.1:" + std::to_string(taken) + ": ", 0),
      0u)
      << d.gateway.status;
  // Only the start and the end of the status are compared; the system's own error text stands
  // between them and may differ by platform.
  EXPECT_TRUE(
      d.gateway.status.ends_with(". Close what uses that port, then turn the gateway on again."));
  // The driver no longer holds this server, so the test has to close it.
  holder->Close();
}

TEST_F(Gateway, RefusedCallsChangeNothing) {
  setAccess("results");
  const std::string reader = addClient("Reader");
  const std::string writer = addClient("Writer", true);
  sdkClient r(url(), reader);
  sdkClient w(url(), writer);
  ASSERT_EQ(r.Connected()["connected"], true);
  ASSERT_EQ(w.Connected()["connected"], true);

  // One refused call: the client that sends it and the operation, with a name for the failure
  // messages.
  struct refusal {
    const char* name;
    sdkClient* client;
    Json op;
  };
  const refusal cases[] = {
      {"unknown tool", &r, call("drop_everything", Json::object())},
      {"write without permission", &r,
       call("propose_write", {{"sql", "DELETE FROM items"}, {"reason", "clean up"}})},
      {"a write through run_query", &r, call("run_query", {{"sql", "DELETE FROM items"}})},
  };
  for (const refusal& rc : cases) {
    const Json got = ask(*rc.client, rc.op);
    const std::string said = got["result"]["content"][0]["text"].get<std::string>();
    // A refusal has several valid forms. A proposal from a client without write permission, for
    // one, may come back as an ordinary result that says "Not run." and not as an error, so
    // isError alone would be too strict.
    EXPECT_TRUE(got["result"]["isError"] == true ||
                said.find("refused this as a write") != std::string::npos ||
                said.find("Not run.") != std::string::npos)
        << rc.name << ": " << got.dump();
    EXPECT_EQ(waiting(), 0) << rc.name;
    EXPECT_EQ(itemCount(), "3\n") << rc.name;
  }

  // A permitted write that the user refuses in the timeline.
  std::future<Json> pending =
      send(w, call("propose_write",
                   {{"sql", "DELETE FROM items WHERE id = 1"}, {"reason", "remove the pen"}}));
  // The proposal blocks its client until it is answered, so it was sent in the background and
  // frames must turn here for the question to reach the timeline.
  framesUntil([&] { return waiting() == 1; });
  const gatewayEvent& asked = d.gateway.timeline.back();
  ASSERT_TRUE(asked.write);
  EXPECT_EQ(asked.step.Summary, "Waiting for your approval to change data on Shop");
  std::optional<gatewayProposal> shown = waitingGatewayWrite(d);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->slot, c->slot);
  // The edit verdict also ends an outside client's call as a refusal: the entry reads "Refused"
  // and the client is told that nothing ran.
  answerGatewayCall(d, {.position = newestWaiting(), .verdict = agent::kVerdictEdit});
  bool refusedShown = false;
  for (const auto& e : d.gateway.timeline)
    refusedShown |= e.status == kGatewayFailed && e.step.Summary == "Refused";
  EXPECT_TRUE(refusedShown);
  const Json got = answer(pending);
  EXPECT_EQ(got["result"]["isError"], true) << got.dump();
  EXPECT_NE(text(got).find("nothing ran"), std::string::npos) << got.dump();
  EXPECT_FALSE(waitingGatewayWrite(d));
  EXPECT_EQ(itemCount(), "3\n");
  // Refused calls may leave audit lines, but none may report a changed row.
  for (const Json& line : auditLines()) EXPECT_LE(line["rows"].get<int>(), 0) << line.dump();
}

TEST_F(Gateway, AWriteCountedAgainKeepsItsTimeWithAHigherRevision) {
  const std::string token = addClient("Writer", true);
  sdkClient w(url(), token);
  ASSERT_EQ(w.Connected()["connected"], true);
  std::future<Json> pending =
      send(w, call("propose_write", {{"sql", "UPDATE items SET qty = :q WHERE id = 1"},
                                     {"params", {{"q", "5"}}},
                                     {"reason", "restock"}}));
  framesUntil([&] { return waitingGatewayWrite(d).has_value(); });
  // A copy, because the recount replaces the waiting proposal and the two are compared afterwards.
  const gatewayProposal first = *waitingGatewayWrite(d);
  // One minute is well inside the 300 s a call may wait, yet enough to change an identity that
  // took the time of the recount.
  later(std::chrono::minutes(1));
  // The values go back unchanged: a review verdict counts again even when nothing was edited.
  db::ParamValues edited = first.write->Params;
  answerGatewayCall(
      d, {.position = first.position, .verdict = agent::kVerdictReview, .params = edited});
  EXPECT_EQ(d.gateway.timeline.back().step.Summary, "Counting again with your values");
  // The new revision and the waiting entry are both required, so the test goes on only once the
  // recounted proposal can be answered.
  framesUntil([&] {
    auto p = waitingGatewayWrite(d);
    return p && p->revision > first.revision && waiting() == 1;
  });
  const gatewayProposal again = *waitingGatewayWrite(d);
  EXPECT_EQ(again.identity, first.identity);
  EXPECT_GT(again.revision, first.revision);
  // The recount reuses the entry of the first count.
  EXPECT_EQ(d.gateway.timeline.size(), 1u);
  // Ends the call; without a verdict its future would stay open until the call's time ran out.
  answerGatewayCall(d, {.position = again.position, .verdict = agent::kVerdictRefuse});
  (void)answer(pending);
  EXPECT_EQ(itemCount(), "3\n");
}

TEST_F(Gateway, ReadsAskOnceAndAGrantAnswersTheRest) {
  setAccess("ask");
  const std::string token = addClient("Claude");
  sdkClient client(url(), token);
  ASSERT_EQ(client.Connected()["connected"], true);
  const Json read = call("run_query", {{"sql", "SELECT count(*) AS n FROM items"}});
  // Calls inside a parallel operation carry no "op" of their own, so only the name and arguments
  // are taken over.
  const Json one = {{"name", read["name"]}, {"arguments", read["arguments"]}};
  std::future<Json> two = send(client, {{"op", "parallel"}, {"calls", Json::array({one, one})}});
  // Both reads must be waiting before the answer, or the second would find the grant already there
  // and never show that one answer settles both.
  framesUntil([&] { return waiting() == 2; });
  EXPECT_EQ(d.gateway.timeline.back().step.Summary, "Waiting for your approval on Shop");
  EXPECT_EQ(message(*c),
            "Claude asks to read data on Shop: Run once or Refuse in the MCP gateway timeline.");

  answerGatewayCall(
      d, {.position = newestWaiting(), .verdict = agent::kVerdictApprove, .readsAllowed = true});
  // Counted with no frame in between: answerGatewayCall itself must settle the other waiting read
  // too.
  int answered = 0;
  for (const auto& e : d.gateway.timeline)
    answered += e.step.Summary == "Answered; running" && !e.answer;
  EXPECT_EQ(answered, 2);
  const Json both = answer(two);
  ASSERT_EQ(both["results"].size(), 2u) << both.dump();
  for (const Json& r : both["results"]) EXPECT_EQ(r["isError"], false) << r.dump();

  // Under the grant a later read runs with no waiting entry.
  std::future<Json> third = send(client, read);
  const Json got = answer(third);
  EXPECT_EQ(got["result"]["isError"], false) << got.dump();
  for (const auto& e : d.gateway.timeline) EXPECT_NE(e.status, kGatewayWaiting);
  // If a grant lasts 15 minutes, 14 min 59 s are left after this second, and the started minute
  // still counts as a whole one.
  clock->Advance(1s);
  ASSERT_EQ(d.gateway.grants.size(), 1u);
  EXPECT_EQ(minutesLeft(d.gateway.grants.begin()->second, clock->Now()), 15);

  // On a production tab every read asks, and no answer makes a grant.
  d.gateway.grants.clear();
  c->env = kEnvProduction;
  // Unraised, a production tab is held to Schema, as the first test shows; raised, the saved level
  // "ask" applies and the read gets as far as a question.
  c->raised = true;
  std::future<Json> prod = send(client, read);
  framesUntil([&] { return waiting() == 1; });
  EXPECT_TRUE(d.gateway.timeline.back().production);
  // The same answer that made a grant before: here it lets this one read run and readsAllowed has
  // no effect.
  answerGatewayCall(
      d, {.position = newestWaiting(), .verdict = agent::kVerdictApprove, .readsAllowed = true});
  EXPECT_EQ(answer(prod)["result"]["isError"], false);
  EXPECT_TRUE(d.gateway.grants.empty());
}

TEST_F(Gateway, TheClientSeesWhyNothingRan) {
  const std::string token = addClient("Claude");
  sdkClient client(url(), token);
  ASSERT_EQ(client.Connected()["connected"], true);
  const Json read = call("list_schema", Json::object());
  // Looks at the newest entry only, so it must run before another call adds one.
  auto failedEntry = [&](const std::string& summary) {
    const gatewayEvent& e = d.gateway.timeline.back();
    EXPECT_EQ(e.status, kGatewayFailed);
    EXPECT_EQ(e.step.Summary, summary);
  };

  d.state.Gateway.Clients[0].Profile.clear();
  Json got = ask(client, read);
  EXPECT_EQ(text(got), "choose a connection for this client in Vantel's MCP gateway");
  failedEntry(text(got));

  d.state.Gateway.Clients[0].Profile = "p-shop";
  // The quote in the label shows that the message escapes it: Sh"op is told as "Sh\"op". The name
  // comes from the client's saved label, while the profile finds the tab.
  d.state.Gateway.Clients[0].Label = "Sh\"op";
  setSlotStatus(d, *c, kStatusClosed, "");
  got = ask(client, read);
  EXPECT_EQ(text(got),
            "the connection \"Sh\\\"op\" is not open in Vantel; ask the user to open it");
  failedEntry(text(got));
  setSlotStatus(d, *c, kStatusOpen, "");

  // The tab reconnects while a read waits for approval.
  setAccess("ask");
  const Json data = call("run_query", {{"sql", "SELECT name FROM items"}});
  std::future<Json> pending = send(client, data);
  framesUntil([&] { return waiting() == 1; });
  endGatewaySession(d, *c, "database connection changed");
  // The question is gone as soon as the session ends, before another frame turns.
  EXPECT_EQ(waiting(), 0);
  got = answer(pending);
  EXPECT_EQ(text(got), "database connection changed");
  // The client can have its answer before the frame loop records the ended call. The earlier
  // entries are from list_schema, so the tool name tells when the new one is there.
  framesUntil([&] { return d.gateway.timeline.back().step.Tool == "run_query"; });
  failedEntry("database connection changed");

  // 300 s on the clock end a call that still waits.
  pending = send(client, data);
  framesUntil([&] { return waiting() == 1; });
  clock->Advance(300s);
  got = answer(pending);
  EXPECT_EQ(got["result"]["isError"], true);
  framesUntil([&] { return waiting() == 0 && d.gateway.timeline.back().status == kGatewayFailed; });
  EXPECT_EQ(itemCount(), "3\n");
}

TEST_F(Gateway, AClientRemovedWhileItsCallWaitsIsRefused) {
  const std::string token = addClient("Claude");
  sdkClient client(url(), token);
  ASSERT_EQ(client.Connected()["connected"], true);
  // Holds the call in the tab's queue; otherwise the frames would start it before the client could
  // be removed.
  startCalls = false;
  std::future<Json> pending = send(client, call("list_schema", Json::object()));
  framesUntil([&] { return !c->gwCalls.empty(); });
  removeGatewayClient(d, 0);
  // Started by hand after the removal, so the check for a revoked client has to happen when a
  // queued call starts, not only when it arrives.
  startGatewayCalls(d, c);
  startCalls = true;
  const Json got = answer(pending);
  EXPECT_EQ(text(got), "this client was revoked in Vantel");
  // Refused before it started, the call leaves neither an audit line nor a timeline entry, unlike
  // the failed calls in the test above.
  EXPECT_TRUE(auditLines().empty());
  EXPECT_TRUE(d.gateway.timeline.empty());
}

}  // namespace
}  // namespace vantel::app
