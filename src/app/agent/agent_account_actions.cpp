/*
 * Turns the panel's action codes into calls through one constant table, so the test for whether a
 * code belongs here and the call itself cannot disagree. Each routine is handed both the driver
 * and the tab, and small lambdas drop the one it does not need. The session-change hook works
 * apart from the table.
 */
#include "app/agent/agent_account_actions.h"

#include "app/agent/agent_chats.h"
#include "app/agent/agent_settings.h"
#include "app/agent/agent_turn.h"
#include "app/loop/driver.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"

namespace vantel::app {
namespace {

struct panelAction {
  int code;
  void (*run)(driver& d, conn& c);
};

// Each code and its routine; the routines that need only the driver or only the tab are
// adapted here.
constexpr panelAction kPanelActions[] = {
    {GUI_ACTION_CHATGPT_SIGN_IN, [](driver& d, conn&) { signInAgentAccount(d); }},
    {GUI_ACTION_REMOVE_API_KEY, [](driver& d, conn&) { removeAPIKey(d); }},
    {GUI_ACTION_SAVE_AGENT_SETTINGS, [](driver& d, conn&) { saveAgentSettings(d); }},
    {GUI_ACTION_OPEN_USAGE_PAGE, [](driver& d, conn&) { openUsagePage(d); }},
    {GUI_ACTION_AGENT_WELCOMED, [](driver& d, conn&) { agentWelcomed(d); }},
    {GUI_ACTION_LIST_CHATS, listAgentChats},
    {GUI_ACTION_OPEN_SAVED_CHAT, openSavedChat},
    {GUI_ACTION_CLEAR_CHATS, clearAgentChats},
    {GUI_ACTION_DELETE_SAVED_CHAT, deleteSavedChat},
    {GUI_ACTION_CLEAR_AGENT_NOTES, clearAgentNotes},
    {GUI_ACTION_ANSWER_AGENT_APPROVAL, [](driver&, conn& c) { answerAgentApproval(c); }},
    {GUI_ACTION_CANCEL_AGENT_TURN, [](driver&, conn& c) { cancelAgentTurn(c); }},
    {GUI_ACTION_CANCEL_AGENT_STEP, [](driver&, conn& c) { cancelAgentStep(c); }},
    {GUI_ACTION_LOAD_AGENT_MODELS, [](driver& d, conn&) { loadAgentModels(d); }},
};

// The first row with the code wins. The pointer aims into the constant table, so it stays valid;
// an unknown code gives nullptr, which both callers test for.
const panelAction* panelActionOf(int code) {
  for (const panelAction& a : kPanelActions)
    if (a.code == code) return &a;
  return nullptr;
}

}  // namespace

bool agentAccountCode(int code) { return panelActionOf(code) != nullptr; }

void runAgentAccountAction(driver& d, int code, conn& c) {
  if (const panelAction* a = panelActionOf(code)) a->run(d, c);
}

void agentSessionChanged(driver& d, conn& c, bool connected) {
  // The chat itself started over with the session (agentStartsOver); a raise never outlives it.
  c.raised = false;
  // Other tabs are skipped because this push describes the shown tab. It follows the clearing of
  // the raise, so the panel is not sent a raise that has ended.
  if (connected && d.shown.get() == &c) agentSettingsToC(d, "", false);
}

}  // namespace vantel::app
