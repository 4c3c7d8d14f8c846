// Agent questions asked through the driver on a real SQLite tab, the model being the loopback
// stand-in of the Messages API: the send preview and when it opens, the plan question and its
// answer, the workspace context a shared question carries, and the chat saved when a question is
// asked and reopened by a reconnect.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "app/agent/agent_questions.h"
#include "app/agent/agent_chats.h"
#include "app/agent/agent_panel.h"
#include "app/agent/agent_settings.h"
#include "app/agent/agent_turn.h"
#include "fixtures/anthropic_peer.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "query_fixture.h"
#include "sqlagent/prompt.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using nlohmann::json;
using vantel::testing::EnvGuard;
using vantel::testing::ReadFile;

constexpr std::string_view kUnsaved =
    "This chat was not saved: saved agent chats could not be read; move or remove "
    "agent-chats.json to save chats again";

// The question object of the last message a request carried.
json questionOf(const fixtures::PeerRequest& r) {
  // A message's content is either a plain string or an array of blocks. For an array the text of
  // the last block is read, and at() throws if a field is absent.
  const json& content = r.body.at("messages").back().at("content");
  std::string text = content.is_string() ? content.get<std::string>()
                                         : content.back().at("text").get<std::string>();
  // The question is a JSON object that either makes up the whole text or follows some leading
  // text. In the second case its opening brace stands alone on a line, and rfind takes the last
  // such brace. In "abc\n{\n..." the position is 3, so the substring begins with a newline, which
  // the parser skips as white space.
  const size_t at = text.starts_with("{") ? 0 : text.rfind("\n{\n");
  if (at == std::string::npos) return json();
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  return json::parse(text.substr(at), nullptr, false);
}

// Shared setup for the tests of this suite: one open connection on the tab shown, a chat store and
// a note store in the temporary folder, and a loopback peer in place of the model. Tests queue the
// peer's answers, ask, then run frames by hand through settle or untilApproval, because a turn's
// progress is seen only while turn(d) is called.
class AgentQuestions : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    d.configDir = tmp.path();
    // The store works on the same folder that chatsFile reads, so a test can compare what the
    // store lists with what is on disk.
    d.chats.emplace(tmp.path());
    d.notes = std::make_unique<store::noteStore>(tmp.path());
    // Provider 3 is the one the summary calls "Claude API key", and it takes its address and key
    // from the ANTHROPIC_ variables set by the guards below.
    d.state.Agent.Provider = 3;
    d.state.Agent.ClaudeModel = "claude-test";
    normalize(d.state.Agent);
    c = d.shown;
    post(*c, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_EQ(gui_conn_status(c->slot), kStatusOpen);
    // At this level run_query runs without asking. Tests that settle a tool turn without giving a
    // verdict depend on it, and those that need the turn to stop halfway set "ask" instead.
    c->ws.AgentAccess = "results";
    gui_conn_use(c->slot);
  }

  // The panel's question box, then its send (13).
  void prompt(const std::string& question) {
    // The gui_agent calls take no slot argument, so the connection has to be made current before
    // them. It is selected again after the dispatch so that the test continues on the same slot.
    gui_conn_use(c->slot);
    gui_agent_question(question.c_str());
    dispatchAction(d, GUI_ACTION_AGENT_PROMPT, *c);
    gui_conn_use(c->slot);
  }
  bool previewShown() { return gui_slot(c->slot)->agent_preview_shown != 0; }
  // The preview's Send.
  void send() {
    // This only presses the button. Callers follow it with settle or untilApproval, which run the
    // frames.
    gui_conn_use(c->slot);
    gui_agent_send();
  }
  // Frames until `n` turns have ended; a guard against a hang, not a timing check.
  void settle(std::uint64_t n) {
    // n is the connection's running total, not a number of further turns, so the second question
    // of a test waits with settle(2). Both conditions matter: the count must be reached and no
    // turn may still be running.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((c->agentTurn < n || c->runsAgent()) && std::chrono::steady_clock::now() < give_up) {
      // An ASSERT here returns from this helper only. A caller that must stop as well wraps the
      // call in ASSERT_NO_FATAL_FAILURE, as the thirteen-question test does.
      ASSERT_TRUE(turn(d));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(c->agentTurn, n);
    ASSERT_FALSE(c->runsAgent());
    gui_conn_use(c->slot);
  }
  // Frames until the panel waits for an approval.
  void untilApproval() {
    // Needs a turn at the "ask" level whose queued answer calls a tool. With any other turn the
    // flag stays unset and the wait ends in a failure after two minutes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!A()->pending && std::chrono::steady_clock::now() < give_up) {
      ASSERT_TRUE(turn(d));
      gui_conn_use(c->slot);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(A()->pending);
  }
  gui_agent_record* A() { return &gui_slot(c->slot)->agent; }
  bool panelHas(std::string_view text) {
    // Looks for the text inside a single item, so words spread over two items are not found. Items
    // without text are skipped, since a string_view must not be built from null.
    for (int i = 0; i < A()->count; ++i)
      if (A()->items[i].text && std::string_view(A()->items[i].text).find(text) != npos)
        return true;
    return false;
  }
  // Missing or broken content gives a discarded value, which is_object() reports as false, so the
  // caller can print the raw file instead of meeting an exception.
  json chatsFile() { return json::parse(ReadFile(tmp / "agent-chats.json"), nullptr, false); }
  // Turns sharing on and puts the selection at the given cell. The hooks outlive this call, so
  // they capture row and column by value.
  void shareSelected(int row, int column) {
    A()->share = 1;
    d.screens.selectedRow = [row] { return row; };
    d.screens.selectedColumn = [column] { return column; };
  }

  static constexpr size_t npos = std::string_view::npos;
  // The peer must be declared before the guards, because their initializers read its certificate
  // file and address. Members are destroyed in reverse order, so the environment is restored
  // before the peer goes away. All of this is in place before SetUp opens the connection.
  fixtures::AnthropicPeer peer;
  EnvGuard ca{"SSL_CERT_FILE", peer.server().ca_file().string()};
  EnvGuard base{"ANTHROPIC_BASE_URL", peer.base()};
  EnvGuard key{"ANTHROPIC_API_KEY", "sk-test"};
  connRef c;
};

// Consent given in the preview covers later questions as long as the provider and the access level
// stay the same. The test goes through all three states: first question, unchanged settings,
// changed level.
TEST_F(AgentQuestions, TheFirstQuestionWaitsForTheSendPreviewUntilAccessChanges) {
  // Answers are queued ahead of the questions and handed out in order, one for each request.
  peer.Push({200, {}, fixtures::TextAnswer({"Two rows."})});
  peer.Push({200, {}, fixtures::TextAnswer({"Still two."})});
  prompt("How many rows are in t?");
  EXPECT_TRUE(previewShown());
  // A summary row is a label, a tab and a value, so the search string pins the value to its label.
  EXPECT_NE(std::string(gui_slot(c->slot)->agent_summary).find("Goes to\tClaude API key"), npos);
  // While the preview is open no turn exists at all: the counter is still 0 and nothing runs in
  // the background.
  EXPECT_EQ(c->agentTurn, 0u);
  EXPECT_FALSE(c->runsAgent());
  send();
  settle(1);
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(questionOf(peer.requests()[0])["question"], "How many rows are in t?");

  // Same provider and access level: the question goes at once.
  prompt("And now?");
  EXPECT_FALSE(previewShown());
  settle(2);
  ASSERT_EQ(peer.requests().size(), 2u);
  EXPECT_EQ(questionOf(peer.requests()[1])["question"], "And now?");

  // Another access level: the preview again, and nothing sent.
  c->ws.AgentAccess = "schema";
  prompt("Once more?");
  EXPECT_TRUE(previewShown());
  // A few frames give a request sent by mistake the chance to start before the counts are checked.
  // Without them the check could pass too early.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(turn(d));
  EXPECT_EQ(peer.requests().size(), 2u);
  EXPECT_EQ(c->agentTurn, 2u);
}

// Consent is also tied to the address the provider resolves to, so changing the environment
// variable alone is enough to bring the preview back.
TEST_F(AgentQuestions, AnotherBaseAddressOfTheSameProviderIsReviewedBeforeAnythingGoes) {
  peer.Push({200, {}, fixtures::TextAnswer({"One."})});
  peer.Push({200, {}, fixtures::TextAnswer({"Two."})});
  peer.Push({200, {}, fixtures::TextAnswer({"Three."})});
  prompt("First?");
  send();
  settle(1);
  // The same service under a trailing "/" is no switch.
  {
    // The guard lasts until the end of the block. The turn is settled inside it, so the whole
    // request runs under the address with the slash.
    EnvGuard same{"ANTHROPIC_BASE_URL", peer.base() + "/"};
    prompt("Second?");
    EXPECT_FALSE(previewShown());
    settle(2);
  }
  ASSERT_EQ(peer.requests().size(), 2u);
  // Another base address: the question and its context wait for the review.
  EnvGuard moved{"ANTHROPIC_BASE_URL", peer.base() + "/elsewhere"};
  prompt("Third?");
  EXPECT_TRUE(previewShown());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(turn(d));
  EXPECT_EQ(peer.requests().size(), 2u);
  EXPECT_EQ(c->agentTurn, 2u);
  send();
  settle(3);
  ASSERT_EQ(peer.requests().size(), 3u);
  // The base address keeps its own path and the API path is appended to it, which shows that the
  // third question used the new address rather than the one approved first.
  EXPECT_EQ(peer.requests()[2].path, "/elsewhere/v1/messages");
}

// Follows a plan question from the displayed plan, through the preview and two model requests, to
// the analysis stored for the tab's result.
TEST_F(AgentQuestions, APlanQuestionAlwaysPreviewsAndItsAnswerStaysWithThePlan) {
  sql = "SELECT * FROM t WHERE a > 1 ORDER BY a";
  post(*c, GUI_ACTION_EXPLAIN_QUERY);
  const db::Response& shown = c->snapshots[0][kViewData];
  // The queued tool call annotates node 0, so the plan must have at least one node for the rest of
  // the test to mean anything.
  ASSERT_FALSE(shown.Plan.Nodes.empty());
  // Copied, because shown is a reference to the tab's current result and a later run fills that
  // place anew. The ID is what ties an answer to its plan.
  const std::uint64_t dataset = shown.DatasetID;
  // An ordinary exchange first, so the chat needs no review of its own.
  peer.Push({200, {}, fixtures::TextAnswer({"Hello."})});
  prompt("Hello");
  send();
  settle(1);

  // This turn takes two requests: the model first calls annotate_plan, and after the tool's result
  // it sends the text. With the greeting that makes three requests in all, so the plan question
  // itself is in the one at index 1.
  peer.Push({200,
             {},
             fixtures::ToolAnswer(
                 "Annotating.", "toolu_1", "annotate_plan",
                 json{{"steps", json::array({json{{"node", 0}, {"explanation", "reads t"}}})}})});
  peer.Push({200, {}, fixtures::TextAnswer({"It scans t ", "and sorts."})});
  // Shared editor text stays out of a plan question.
  A()->share = 1;
  gui_conn_use(c->slot);
  dispatchAction(d, GUI_ACTION_AGENT_CONTEXT, *c);
  gui_conn_use(c->slot);
  EXPECT_TRUE(previewShown());
  EXPECT_NE(std::string(gui_slot(c->slot)->agent_summary).find("the displayed plan"), npos);
  // The plan's ID is noted when the question is prepared, before Send, so the turn knows which
  // result it concerns even if the tab changes later.
  EXPECT_EQ(c->preparedPlan, dataset);
  send();
  settle(2);
  ASSERT_EQ(peer.requests().size(), 3u);
  const json q = questionOf(peer.requests()[1]);
  EXPECT_EQ(q["question"], std::string(kPlanQuestion));
  ASSERT_TRUE(q.contains("workspace_context"));
  std::set<std::string> keys;
  for (const auto& [k, v] : q["workspace_context"].items()) keys.insert(k);
  // Comparing the whole key set, rather than looking for two keys, proves that the sharing
  // switched on above added nothing else.
  EXPECT_EQ(keys, (std::set<std::string>{"explain_plan", "sql"}));
  EXPECT_EQ(q["workspace_context"]["sql"], shown.Query);
  // The query kept with the plan is only required to contain the editor's statement, not to equal
  // it.
  EXPECT_NE(shown.Query.find(sql), std::string::npos);
  // The plan travels as a string that itself holds JSON, so it needs a second parse.
  const json plan = json::parse(q["workspace_context"]["explain_plan"].get<std::string>());
  EXPECT_EQ(plan["nodes"].size(), shown.Plan.Nodes.size());

  // The answer and its step notes belong to the plan the question was about.
  const planAnalysis& answer = c->planAnswers[0];
  EXPECT_EQ(answer.dataset, dataset);
  // The two text pieces of the stream arrive joined, with no break between "t " and "and".
  EXPECT_NE(answer.answer.find("It scans t and sorts."), std::string::npos);
  ASSERT_EQ(answer.steps.size(), 1u);
  EXPECT_EQ(answer.steps[0].node, 0);
  EXPECT_EQ(answer.steps[0].explanation, "reads t");
  EXPECT_EQ(answer.error, "");

  // A result without a plan has nothing to explain.
  sql = "SELECT a FROM t";
  post(*c, GUI_ACTION_RUN_STATEMENT);
  // A marker value: if the action prepared a plan question for this result, it would overwrite
  // "kept".
  c->preparedQuestion = "kept";
  dispatchAction(d, GUI_ACTION_AGENT_CONTEXT, *c);
  EXPECT_EQ(c->preparedQuestion, "kept");
}

// A finished turn writes its analysis only if the tab still shows the dataset the question was
// about. The first case changes the dataset in the middle of the turn, the second keeps it and
// lets the turn fail.
TEST_F(AgentQuestions, APlanTurnsEndLandsOnlyOnThePlanItWasAbout) {
  struct row {
    const char* name;
    bool replaced;  // another run replaces the plan while the turn waits for an approval
  };
  // Both cases run on one connection, so the expected turn total carries over from the first to
  // the second.
  std::uint64_t turns = 0;
  for (const row& r : {row{"the plan is replaced", true}, row{"the turn fails", false}}) {
    SCOPED_TRACE(r.name);
    sql = "SELECT * FROM t WHERE a > 1 ORDER BY a";
    post(*c, GUI_ACTION_EXPLAIN_QUERY);
    const std::uint64_t dataset = c->snapshots[0][kViewData].DatasetID;
    // 0 is what an analysis without a plan holds, so a real plan must have another ID for the
    // checks below to tell the two apart.
    ASSERT_NE(dataset, 0u);
    if (r.replaced) {
      // The approval stops the turn at a known point, which gives the test a moment in which to
      // replace the plan.
      c->ws.AgentAccess = "ask";
      peer.Push({200,
                 {},
                 fixtures::ToolAnswer("Checking.", "toolu_1", "run_query",
                                      json{{"sql", "SELECT count(*) FROM t"}})});
      // Sent after the approved query has run, so the answer comes in when the plan is already
      // gone.
      peer.Push({200, {}, fixtures::TextAnswer({"It scans t."})});
    } else {
      peer.Push(
          {400,
           {},
           {R"({"type":"error","error":{"type":"invalid_request_error","message":"bad plan"}})"}});
    }
    gui_conn_use(c->slot);
    dispatchAction(d, GUI_ACTION_AGENT_CONTEXT, *c);
    send();
    if (r.replaced) {
      // The order matters: the statement must run after the turn has started and before it can
      // end.
      untilApproval();
      sql = "SELECT a FROM t";
      post(*c, GUI_ACTION_RUN_STATEMENT);
      ASSERT_NE(c->snapshots[0][kViewData].DatasetID, dataset);
      gui_conn_use(c->slot);
      // The verdict is placed in the panel's record first, then the call acts on it and lets the
      // turn go on.
      A()->answer = agent::kVerdictApprove;
      answerAgentApproval(*c);
    }
    settle(++turns);
    const planAnalysis& answer = c->planAnswers[0];
    if (r.replaced) {
      // The answer was about a plan no longer shown: the tab's new result keeps no analysis.
      EXPECT_TRUE(panelHas("It scans t."));
      EXPECT_EQ(answer.dataset, 0u);
      EXPECT_EQ(answer.answer, "");
      EXPECT_EQ(answer.error, "");
      EXPECT_EQ(std::string(gui_slot(c->slot)->plan.answer).find("It scans"), npos);
    } else {
      // The failure is the plan's error, shown in the explain view.
      EXPECT_EQ(answer.dataset, dataset);
      EXPECT_EQ(answer.answer, "");
      EXPECT_NE(answer.error.find("bad plan"), std::string::npos) << answer.error;
      EXPECT_EQ(std::string(gui_slot(c->slot)->plan.error), answer.error);
      // One failure text serves both places, the explain view and the panel's final message.
      EXPECT_EQ(answer.error, std::string(A()->final_message));
    }
  }
}

// The first part reads only the prepared context and sends nothing. The second part sends two of
// the cells and checks what the peer received.
TEST_F(AgentQuestions, ASharedQuestionCarriesTheViewsTableAndAGuardedCell) {
  // Three columns for three treatments: a plain number, a name that the default mask list covers,
  // and a value of 600 characters, which SQLite's printf makes by repeating the x.
  sql = "SELECT a, 'ghp_live_1' AS api_token, printf('%.600c', 'x') AS note FROM t";
  post(*c, GUI_ACTION_RUN_STATEMENT);
  // The table name is set by hand so that the deny rule "t" has something to match and the context
  // has a name to carry.
  c->snapshots[0][kViewData].Table = "t";
  c->snapshots[0][kViewColumns].Table = "t";
  // A cell is shown as name, type in brackets, then value. The limit applies to this whole text,
  // so the expected clip is computed from it and not from the 600 characters alone.
  const std::string longCell = "note (text): " + std::string(600, 'x');
  struct row {
    const char* name;
    int view, column;
    const char* deny;
    std::string cell;
  };
  const row cases[] = {
      {"a plain cell", kViewData, 0, "", "a (int): 1"},
      {"a masked column", kViewData, 1, "", "api_token (text): [masked]"},
      {"a denied table", kViewData, 0, "t", "a (int): [masked]"},
      {"a long cell", kViewData, 2, "", agent::ContextText(longCell, kContextCellBytes)},
      {"the Columns view", kViewColumns, 0, "", ""},
  };
  for (const row& r : cases) {
    SCOPED_TRACE(r.name);
    c->ws.AgentDeny = r.deny;
    shareSelected(0, r.column);
    // The view is copied into the hook, which stays installed after the loop variable is gone.
    d.screens.viewMode = [v = r.view] { return v; };
    prompt("What is this?");
    // The table is named in each case, even the denied one: a deny rule hides the cell's value but
    // not which table is on screen.
    EXPECT_EQ(c->preparedContext.Table, "t");
    EXPECT_EQ(c->preparedContext.SelectedCell, r.cell);
  }
  const std::string& clipped = cases[3].cell;
  EXPECT_TRUE(clipped.starts_with(longCell.substr(0, kContextCellBytes)));
  // The clipped text keeps the first kContextCellBytes bytes and is still longer than that,
  // because something is added after the cut.
  EXPECT_GT(clipped.size(), kContextCellBytes);

  // Not shared: nothing from the editor or the result.
  A()->share = 0;
  prompt("Anything?");
  EXPECT_TRUE(c->preparedContext.empty());

  // What the model receives: the clipped cell and the masked one, each with the table.
  d.screens.viewMode = [] { return kViewData; };
  c->ws.AgentDeny = "";
  for (int column : {2, 1}) {
    peer.Push({200, {}, fixtures::TextAnswer({"Seen."})});
    shareSelected(0, column);
    prompt("What is this?");
    send();
    // The loop visits column 2 and then column 1, so they are turns 1 and 2 and their requests are
    // at index 0 and 1.
    settle(static_cast<std::uint64_t>(column == 2 ? 1 : 2));
  }
  ASSERT_EQ(peer.requests().size(), 2u);
  const json first = questionOf(peer.requests()[0])["workspace_context"];
  EXPECT_EQ(first["table"], "t");
  EXPECT_EQ(first["selected_cell_display"], clipped);
  const json second = questionOf(peer.requests()[1])["workspace_context"];
  EXPECT_EQ(second["selected_cell_display"], "api_token (text): [masked]");
  // The whole raw request is searched, not just the cell. The same value is a literal in the
  // statement that was run, so it could also get out through the SQL text.
  EXPECT_EQ(peer.requests()[1].raw.find("ghp_live_1"), std::string::npos);
}

// The chat is written twice around a turn: when the question is asked, with the question pending,
// and when the turn ends, with the exchange stored and the pending text cleared.
TEST_F(AgentQuestions, AskingSavesThePendingQuestionUnderTheConnectionsKey) {
  struct row {
    const char* name;
    std::string profile;
  };
  const row cases[] = {{"a saved profile", "0123456789abcdef0123456789abcdef"},
                       {"a typed path", ""}};
  std::uint64_t turns = 0;
  for (const row& r : cases) {
    SCOPED_TRACE(r.name);
    c->profileID = r.profile;
    // A connection with a saved profile is keyed by the profile's ID. One opened from a typed path
    // has none and is keyed by "locator:" and the file's path.
    const std::string key = r.profile.empty() ? "locator:" + file.string() : r.profile;
    EXPECT_EQ(connectionKey(*c), key);
    // Ends the chat of the previous case, so that each case saves one of its own and the single
    // turn expected below holds for both.
    runAgentQuestion(d, GUI_ACTION_NEW_CHAT, *c);
    peer.Push({200, {}, fixtures::TextAnswer({"Answered."})});
    prompt("Which rows?");
    c->preparedQuestion = "Which rows?";
    // Before the turn: the chat is on disk with the question pending.
    dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
    EXPECT_TRUE(c->runsAgent());
    // Read with no frame in between, so the save must have happened inside the dispatch itself.
    const json saved = chatsFile();
    ASSERT_TRUE(saved.is_object()) << ReadFile(tmp / "agent-chats.json");
    std::string text = saved.dump();
    EXPECT_NE(text.find(key), npos);
    // The quotes are part of the search, so the question has to be a complete JSON string and not
    // a piece of a longer one.
    EXPECT_NE(text.find("\"Which rows?\""), npos);
    auto chats = d.chats->list(key);
    ASSERT_TRUE(chats);
    ASSERT_FALSE(chats->empty());
    EXPECT_EQ(chats->front().Pending, "Which rows?");
    EXPECT_TRUE(chats->front().Open);
    settle(++turns);
    chats = d.chats->list(key);
    ASSERT_TRUE(chats);
    EXPECT_EQ(chats->front().Pending, "");
    EXPECT_EQ(chats->front().Turns.size(), 1u);
  }
}

TEST_F(AgentQuestions, ANewChatEndsTheTabsChatAndKeepsTheSavedOneClosed) {
  peer.Push({200, {}, fixtures::TextAnswer({"Answered."})});
  c->preparedQuestion = "Which rows?";
  dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
  settle(1);
  // Kept as a copy, since starting a new chat empties chatID.
  const std::string saved = c->chatID;
  ASSERT_NE(saved, "");
  // Makes sure there is something to clear, otherwise the empty check after the new chat would
  // prove nothing.
  ASSERT_FALSE(c->turnSteps.empty());
  c->preparedQuestion = "next";
  dispatchAction(d, GUI_ACTION_NEW_CHAT, *c);
  // A new chat has no ID until its first question is asked, so an unused one leaves no entry in
  // the list.
  EXPECT_EQ(c->chatID, "");
  EXPECT_TRUE(c->conversation->Exchanges().empty());
  EXPECT_TRUE(c->agentSteps.empty());
  EXPECT_TRUE(c->turnSteps.empty());
  EXPECT_EQ(c->preparedQuestion, "");
  auto chats = d.chats->list(connectionKey(*c));
  ASSERT_TRUE(chats);
  ASSERT_EQ(chats->size(), 1u);
  EXPECT_EQ(chats->front().ID, saved);
  // The saved chat stays listed but is marked closed, and this mark is what keeps the reconnect
  // below from bringing it back.
  EXPECT_FALSE(chats->front().Open);
  // So a reconnect starts with an empty chat too.
  post(*c, GUI_ACTION_OPEN_CONNECTION);
  EXPECT_EQ(c->chatID, "");
  // The next question starts a chat of its own.
  peer.Push({200, {}, fixtures::TextAnswer({"Again."})});
  c->preparedQuestion = "Another?";
  dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
  settle(2);
  EXPECT_NE(c->chatID, saved);
  chats = d.chats->list(connectionKey(*c));
  ASSERT_TRUE(chats);
  EXPECT_EQ(chats->size(), 2u);
}

TEST_F(AgentQuestions, NothingIsSavedInDemoModeOrForAnEmptyQuestion) {
  struct row {
    const char* name;
    bool demo;
    std::string question;
  };
  const row cases[] = {{"demo mode", true, "Which rows?"}, {"an empty question", false, ""}};
  std::uint64_t turns = 0;
  for (const row& r : cases) {
    SCOPED_TRACE(r.name);
    if (r.demo) {
      // A store made without a folder is the demo mode: it has nowhere to write.
      d.chats.emplace();
    } else {
      d.chats.emplace(tmp.path());
    }
    runAgentQuestion(d, GUI_ACTION_NEW_CHAT, *c);
    peer.Push({200, {}, fixtures::TextAnswer({"Answered."})});
    c->preparedQuestion = r.question;
    dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
    // Checked right after asking, the moment at which a pending question would otherwise have been
    // written.
    EXPECT_FALSE(std::filesystem::exists(tmp / "agent-chats.json"));
    EXPECT_EQ(c->chatID, "");
    settle(++turns);  // the turn runs all the same
    if (r.demo) {
      EXPECT_EQ(peer.requests().size(), 1u);
    }
  }
}

TEST_F(AgentQuestions, ADamagedChatFileIsReportedAndTheTurnStillRuns) {
  {
    // The inner block closes the stream, so the broken text is on disk before the store reads it.
    std::ofstream damaged(tmp / "agent-chats.json");
    damaged << "{not json";
  }
  peer.Push({200, {}, fixtures::TextAnswer({"Answered anyway."})});
  c->preparedQuestion = "Which rows?";
  dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
  gui_conn_use(c->slot);
  // The notice is already there before the first frame, because the save is tried while the
  // question is being started.
  EXPECT_TRUE(panelHas(kUnsaved));
  settle(1);
  EXPECT_EQ(peer.requests().size(), 1u);
  // A failed save is a notice and not the turn's error, so the final message stays empty.
  EXPECT_STREQ(A()->final_message, "");
  EXPECT_TRUE(panelHas("Answered anyway."));
  // The file is left exactly as it was. Writing a fresh one over it would destroy chats the user
  // might still recover by hand.
  EXPECT_EQ(ReadFile(tmp / "agent-chats.json"), "{not json");
}

TEST_F(AgentQuestions, OpeningASavedChatDuringATurnChangesNothing) {
  store::savedChat older;
  older.ID = store::newChatID();
  older.Title = "Older";
  older.Provider = "Claude API key";
  agent::Exchange e;
  e.Question = "Earlier question";
  e.Answer = "Earlier answer";
  older.Turns.push_back(e.ToJSON());
  // Saved before the question is asked, so the running chat is the newer one and comes first in
  // the list.
  ASSERT_TRUE(d.chats->save(connectionKey(*c), older));

  // The turn is held at an approval, which keeps it running for as long as the test needs.
  c->ws.AgentAccess = "ask";
  peer.Push(
      {200,
       {},
       fixtures::ToolAnswer("Looking.", "toolu_1", "run_query", json{{"sql", "SELECT a FROM t"}})});
  c->preparedQuestion = "List t";
  dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
  untilApproval();
  const std::string chat = c->chatID;
  const auto conversation = c->conversation;
  A()->chat_picked = 1;  // the older chat, after the running one
  openSavedChat(d, *c);
  EXPECT_EQ(c->chatID, chat);
  // Compares the object and not its content, so a conversation swapped for an equal one would be
  // noticed too.
  EXPECT_EQ(c->conversation, conversation);
  cancelAgentTurn(*c);
  // A cancelled turn counts as ended, so the total goes to 1.
  settle(1);
  // Once the turn has ended the older chat opens (the cancelled one, with nothing answered or
  // pending, is no longer listed).
  A()->chat_picked = 0;
  openSavedChat(d, *c);
  EXPECT_EQ(c->chatID, older.ID);
  EXPECT_EQ(c->conversation->Exchanges().size(), 1u);
}

TEST_F(AgentQuestions, AReconnectReopensTheNewestChatWhenItIsOpen) {
  struct row {
    const char* name;
    bool open;
  };
  for (const row& r : {row{"open", true}, row{"closed", false}}) {
    SCOPED_TRACE(r.name);
    // Each case starts from an empty list, so the chat it saves is sure to be the newest.
    ASSERT_TRUE(d.chats->clear(connectionKey(*c)));
    store::savedChat chat;
    chat.ID = store::newChatID();
    chat.Title = "Rows of t";
    chat.Provider = "Claude API key";
    agent::Exchange e;
    e.Question = "How many rows?";
    e.Answer = "Two.";
    chat.Turns.push_back(e.ToJSON());
    chat.Open = r.open;
    ASSERT_TRUE(d.chats->save(connectionKey(*c), chat));
    // A question prepared before the reconnect must not survive it, whether or not a chat is
    // reopened.
    c->preparedQuestion = "left over";
    post(*c, GUI_ACTION_OPEN_CONNECTION);
    gui_conn_use(c->slot);
    EXPECT_EQ(c->preparedQuestion, "");
    if (r.open) {
      EXPECT_EQ(c->chatID, chat.ID);
      EXPECT_EQ(c->conversation->Exchanges().size(), 1u);
      EXPECT_TRUE(panelHas("How many rows?"));
    } else {
      EXPECT_EQ(c->chatID, "");
      EXPECT_TRUE(c->conversation->Exchanges().empty());
      EXPECT_EQ(A()->count, 0);
    }
  }
}

// Thirteen questions in one chat, the third with a read the read-only session refuses: after a
// restart (a new chat store on the same folder, the connection opened again) every question and
// answer is back, the refused step in the danger tone, while the model is still sent only the
// newest eight exchanges.
TEST_F(AgentQuestions, ARestartBringsBackTheWholeChatAndHowEachStepEnded) {
  const int asked = 13;
  // Turn 3 takes two of the peer's answers, the tool call and then the text, while the others take
  // one each.
  for (int i = 1; i <= asked; ++i) {
    if (i == 3)
      peer.Push({200,
                 {},
                 fixtures::ToolAnswer("Setting.", "toolu_1", "run_query",
                                      json{{"sql", "PRAGMA user_version = 7"}})});
    peer.Push({200, {}, fixtures::TextAnswer({"Answer " + std::to_string(i) + "."})});
    c->preparedQuestion = "Question " + std::to_string(i) + "?";
    dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
    ASSERT_NO_FATAL_FAILURE(settle(static_cast<std::uint64_t>(i)));
  }
  // The conversation in memory is cut to kExchangesKept, although the saved chat keeps all
  // thirteen. The two limits are separate.
  ASSERT_EQ(c->conversation->Exchanges().size(), agent::kExchangesKept);

  d.chats.emplace(tmp.path());
  post(*c, GUI_ACTION_OPEN_CONNECTION);
  gui_conn_use(c->slot);
  auto chats = d.chats->list(connectionKey(*c));
  ASSERT_TRUE(chats);
  ASSERT_EQ(chats->size(), 1u);
  EXPECT_EQ(chats->front().Title, "Question 1?");
  ASSERT_EQ(chats->front().Turns.size(), static_cast<size_t>(asked));
  listAgentChats(d, *c);
  EXPECT_NE(std::string(A()->chat_subtitle[0]).find("/ 13 questions"), npos)
      << A()->chat_subtitle[0];
  // Each counter also names the number expected next, so an entry counts only after its
  // predecessor. Reaching 13 therefore proves the order as well as the presence.
  int questions = 0, answers = 0;
  const gui_agent_item* refused = nullptr;
  for (int i = 0; i < A()->count; ++i) {
    const gui_agent_item& it = A()->items[i];
    const std::string text = it.text ? it.text : "";
    if (it.kind == kEntryQuestion && text == "Question " + std::to_string(questions + 1) + "?")
      ++questions;
    // Only the end is compared, because the answer of a tool turn may have the text sent along
    // with the call in front.
    if (it.kind == kEntryAnswer && text.ends_with("Answer " + std::to_string(answers + 1) + "."))
      ++answers;
    // One turn in the chat used a tool, so there is a single step to find and no later one
    // replaces it.
    if (it.kind == kEntryStep) refused = &it;
  }
  EXPECT_EQ(questions, asked);
  EXPECT_EQ(answers, asked);
  ASSERT_NE(refused, nullptr);
  EXPECT_STREQ(refused->name, "run_query");
  EXPECT_EQ(refused->ok, 0);

  // The next question carries the newest eight exchanges only.
  peer.Push({200, {}, fixtures::TextAnswer({"Answer 14."})});
  c->preparedQuestion = "Question 14?";
  dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
  ASSERT_NO_FATAL_FAILURE(settle(asked + 1));
  const json sent = peer.requests().back().body.at("messages");
  // An exchange is sent as two messages, question and answer, and the new question comes last: 2 *
  // 8 + 1 = 17.
  ASSERT_EQ(sent.size(), 2 * agent::kExchangesKept + 1);
  // Of the thirteen answered questions the newest eight are 6 to 13, so the first message sent is
  // Question 6.
  EXPECT_NE(sent.front().dump().find("Question 6?"), npos) << sent.front().dump();
  chats = d.chats->list(connectionKey(*c));
  ASSERT_TRUE(chats);
  EXPECT_EQ(chats->front().Turns.size(), static_cast<size_t>(asked + 1));
  // Steps has one entry for each turn, including the turns that used no tool, which keeps it level
  // with Turns.
  EXPECT_EQ(chats->front().Steps.size(), static_cast<size_t>(asked + 1));
}

// Picking a step copies its stored result into the tab's data view, with no second query to the
// model.
TEST_F(AgentQuestions, AStepsResultIsShownInTheDraftsResultTab) {
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Reading.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT a FROM t ORDER BY a"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"Two rows."})});
  c->preparedQuestion = "Show t";
  dispatchAction(d, GUI_ACTION_ASK_AGENT, *c);
  settle(1);
  ASSERT_EQ(c->agentSteps.size(), 1u);
  ASSERT_TRUE(c->agentSteps[0]->Result);
  // An entry outside the steps changes nothing.
  c->snapshots[0][kViewData].Query = "before";
  // The single step has index 0, so -1 and 1 are the nearest values outside the range on either
  // side.
  for (int picked : {-1, 1}) {
    A()->selected = picked;
    dispatchAction(d, GUI_ACTION_SHOW_AGENT_ITEM, *c);
    EXPECT_EQ(c->snapshots[0][kViewData].Query, "before");
  }
  A()->selected = 0;
  dispatchAction(d, GUI_ACTION_SHOW_AGENT_ITEM, *c);
  const db::Response& shown = c->snapshots[0][kViewData];
  EXPECT_EQ(shown.Rows.size(), 2u);
  // The result is labelled with the connection's own database, like one that the user ran from the
  // editor.
  EXPECT_EQ(shown.Database, c->database);
  EXPECT_NE(shown.Query.find("SELECT a FROM t"), std::string::npos);
}

}  // namespace
}  // namespace vantel::app
