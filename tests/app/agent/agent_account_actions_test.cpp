// The Agent panel's own actions reached through the program's dispatch on a headless driver with
// real store files: they keep the tab's busy state, the approval queue keeps the first answer,
// clearing chats or notes drops only the tab's key from its file, and a reconnect starts the
// agent over, asks for the production raise again and brings back the chat left open.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/agent/agent_chats.h"
#include "app/agent/agent_panel.h"
#include "app/agent/agent_settings.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "query_fixture.h"
#include "sqlagent/providers/keys.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using nlohmann::json;
using vantel::testing::ReadFile;

class AgentActions : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    d.configDir = tmp / "config";
    std::filesystem::create_directories(d.configDir);
    d.chats.emplace(d.configDir);
    d.notes = std::make_unique<store::noteStore>(d.configDir);
    d.state.Agent.Provider = 3;
    normalize(d.state.Agent);
  }
  gui_agent_record* A(const conn& c) { return &gui_slot(c.slot)->agent; }
  // The keys of a store file's top-level object.
  std::vector<std::string> keys(const char* name) {
    std::vector<std::string> out;
    json j = json::parse(ReadFile(d.configDir / name), nullptr, false);
    if (j.is_object())
      for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
  }
  static store::savedChat chat(const std::string& title, bool open) {
    store::savedChat s;
    s.ID = store::newChatID();
    s.Title = title;
    s.Provider = "Claude API key";
    s.Open = open;
    s.Pending = title;
    return s;
  }
};

TEST_F(AgentActions, PanelActionsLeaveTheBusyStateAlone) {
  conn& c = tab();
  // Codes whose work needs no outside service here.
  for (int code :
       {GUI_ACTION_LIST_CHATS, GUI_ACTION_OPEN_SAVED_CHAT, GUI_ACTION_CLEAR_CHATS,
        GUI_ACTION_CLEAR_AGENT_NOTES, GUI_ACTION_ANSWER_AGENT_APPROVAL,
        GUI_ACTION_CANCEL_AGENT_TURN, GUI_ACTION_CANCEL_AGENT_STEP, GUI_ACTION_LOAD_AGENT_MODELS}) {
    SCOPED_TRACE(code);
    gui_slot(c.slot)->busy = 1;  // a request of the tab runs
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, code, c);
    EXPECT_EQ(gui_slot(c.slot)->busy, 1);
    (void)c.approvals->TryRecv();
  }
  gui_slot(c.slot)->busy = 0;
}

TEST_F(AgentActions, TheFirstAnswerToAnApprovalIsKept) {
  conn& c = tab();
  gui_conn_use(c.slot);
  A(c)->answer = 1;
  d.hooks.dispatch(d, GUI_ACTION_ANSWER_AGENT_APPROVAL, c);
  A(c)->answer = 0;
  std::snprintf(A(c)->feedback, sizeof A(c)->feedback, "%s", "not this one");
  d.hooks.dispatch(d, GUI_ACTION_ANSWER_AGENT_APPROVAL, c);
  ASSERT_EQ(c.approvals->size(), 1u);
  auto got = c.approvals->TryRecv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Verdict, 1);
  EXPECT_EQ(got->Feedback, "");
}

TEST_F(AgentActions, ClearingDropsOnlyTheTabsKey) {
  conn& c = tab();
  c.profileID = "0123456789abcdef0123456789abcdef";
  const std::string other = "locator:/elsewhere/shop.db";
  ASSERT_TRUE(d.chats->save(c.profileID, chat("mine", true)));
  ASSERT_TRUE(d.chats->save(other, chat("theirs", true)));
  ASSERT_TRUE(d.notes->set(c.profileID, {"orders.total is in cents"}));
  ASSERT_TRUE(d.notes->set(other, {"kept"}));
  c.chatID = "open-one";

  d.hooks.dispatch(d, GUI_ACTION_CLEAR_CHATS, c);
  EXPECT_EQ(keys("agent-chats.json"), std::vector<std::string>{other});
  EXPECT_EQ(c.chatID, "");
  EXPECT_EQ(keys("agent-notes.json").size(), 2u);  // notes are a separate action

  d.hooks.dispatch(d, GUI_ACTION_CLEAR_AGENT_NOTES, c);
  EXPECT_EQ(keys("agent-notes.json"), std::vector<std::string>{other});
  gui_conn_use(c.slot);
  EXPECT_EQ(A(c)->note_count, 0);  // the list was pushed again
}

TEST_F(AgentActions, AReconnectStartsTheAgentOverAndReopensTheOpenChat) {
  conn& c = tab(kStatusNew);
  post(c, GUI_ACTION_OPEN_CONNECTION);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  const std::string key = connectionKey(c);
  ASSERT_EQ(key.rfind("locator:", 0), 0u) << key;

  struct Case {
    const char* name;
    std::vector<store::savedChat> saved;  // oldest first
    std::string reopened;                 // the question put back; empty: a fresh chat
  } cases[] = {
      {"newest open", {chat("older question", false), chat("left open", true)}, "left open"},
      {"newest closed", {chat("older question", true), chat("closed", false)}, ""},
      {"none", {}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(d.chats->clear(key));
    for (const store::savedChat& s : k.saved) ASSERT_TRUE(d.chats->save(key, s));
    c.raised = true;
    c.chatID = "before";
    c.preparedQuestion = "typed before";
    gui_conn_use(c.slot);
    gui_agent_add(kEntryQuestion, -1, 1, "", "", "an old entry");
    post(c, GUI_ACTION_OPEN_CONNECTION);
    gui_conn_use(c.slot);
    EXPECT_FALSE(c.raised);
    EXPECT_EQ(c.preparedQuestion, "");
    EXPECT_TRUE(c.conversation->Exchanges().empty());
    if (k.reopened.empty()) {
      EXPECT_EQ(c.chatID, "");
      EXPECT_EQ(A(c)->count, 0);
    } else {
      EXPECT_EQ(c.chatID, k.saved.back().ID);
      EXPECT_STREQ(gui_question(), k.reopened.c_str());
    }
  }
}

// The open Saved chats list shows the chats of the connection the tab has now: after the tab
// opens another file, and when a tab is shown again after another saved a chat on its
// connection. A chat saved after the switch is stored under the new connection.
TEST_F(AgentActions, TheSavedChatsListFollowsTheTabsConnection) {
  const std::filesystem::path shop = file, other = tmp / "other.sqlite";
  testing::RunOnSQLiteFile(other, "CREATE TABLE o(x int);");
  const std::string shopKey = connectionKey("", shop.string());
  const std::string otherKey = connectionKey("", other.string());
  ASSERT_TRUE(d.chats->save(shopKey, chat("shop chat", false)));
  ASSERT_TRUE(d.chats->save(otherKey, chat("other chat", false)));
  auto listed = [&](const conn& c) {
    gui_conn_use(c.slot);
    std::vector<std::string> out;
    for (int i = 0; i < A(c)->chat_count; ++i) out.emplace_back(A(c)->chat_title[i]);
    return out;
  };
  auto stored = [&](const std::string& key) {
    std::vector<std::string> out;
    if (auto chats = d.chats->list(key))
      for (const store::savedChat& s : *chats) out.push_back(s.Title);
    return out;
  };
  using titles = std::vector<std::string>;

  conn& c = tab(kStatusNew);
  post(c, GUI_ACTION_OPEN_CONNECTION);
  gui_conn_use(c.slot);
  A(c)->chats_open = 1;
  d.hooks.dispatch(d, GUI_ACTION_LIST_CHATS, c);
  EXPECT_EQ(listed(c), titles{"shop chat"});

  file = other;
  post(c, GUI_ACTION_OPEN_CONNECTION);
  ASSERT_EQ(connectionKey(c), otherKey);
  EXPECT_EQ(listed(c), titles{"other chat"});
  gui_conn_use(c.slot);
  saveAgentChat(d, c, "Which rows of o?");
  EXPECT_EQ(stored(otherKey), (titles{"Which rows of o?", "other chat"}));
  EXPECT_EQ(stored(shopKey), titles{"shop chat"});

  // A second tab on other.sqlite starts a new chat and saves it while it is shown; the first
  // lists it once shown again.
  conn& b = tab(kStatusNew);
  post(b, GUI_ACTION_OPEN_CONNECTION);
  ASSERT_TRUE(handleStrip(d, 1, b.slot));
  ASSERT_EQ(d.shown.get(), &b);
  d.hooks.dispatch(d, GUI_ACTION_NEW_CHAT, b);
  gui_conn_use(b.slot);
  saveAgentChat(d, b, "How many rows?");
  ASSERT_TRUE(handleStrip(d, 1, c.slot));
  EXPECT_EQ(listed(c), (titles{"How many rows?", "Which rows of o?", "other chat"}));
}

// A sign-in holds the account lock until its browser returns; the welcome mark must not wait
// for it on the UI thread.
TEST_F(AgentActions, TheWelcomeMarkDoesNotWaitForASignInOnTheUIThread) {
  conn& c = tab();
  std::unique_lock signingIn(agent::chatGPTLock());
  gui_conn_use(c.slot);
  const auto start = std::chrono::steady_clock::now();
  d.hooks.dispatch(d, GUI_ACTION_AGENT_WELCOMED, c);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  signingIn.unlock();
}

}  // namespace
}  // namespace vantel::app
