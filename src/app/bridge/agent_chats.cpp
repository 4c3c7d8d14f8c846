/*
 * Keeps a tab's chats and notes under one key and runs the ChatGPT sign-in and sign-out on
 * detached threads. saveAgentChat, connectionNotes and agentMemory all take that key from
 * connectionKey, so a tab finds its data again under the same profile or path. The two account
 * tasks get only queues and the shutdown signal, and their outcome reaches the settings through
 * applySignIn.
 */
#include "app/bridge/agent_chats.h"

#include <chrono>

#include "app/bridge/agent_panel.h"
#include "app/bridge/agent_settings.h"
#include "app/driver.h"
#include "base/context.h"
#include "base/thread.h"
#include "dbclient/core/config.h"
#include "dbclient/core/text.h"
#include "gui/gui.h"
#include "hob/host/hob_app.h"
#include "sqlagent/providers/chatgpt.h"
#include "sqlagent/providers/openai.h"
#include "stores/agent_notes.h"

namespace vantel::app {
namespace {

// Leaves time for the steps the user must finish in the browser; signing out needs none.
constexpr Duration kSignInTime = std::chrono::minutes(6);
constexpr Duration kSignOutTime = std::chrono::seconds(30);

}  // namespace

// The profile id comes first, so a saved profile keeps its chats when its path changes. A path
// that fails to parse gives the bare key "locator:".
std::string connectionKey(const conn& c) {
  if (!c.profileID.empty()) return c.profileID;
  // A path that does not parse is kept out of the key rather than risk saving a secret in it.
  Result<std::string> saved = db::SavedLocator(c.connection.Path);
  return "locator:" + (saved ? *saved : std::string());
}

void saveAgentChat(driver& d, conn& c, const std::string& pending) {
  if (!d.chats || !d.chats->saves()) return;
  const std::vector<agent::Exchange> turns = c.conversation->Exchanges();
  // A tab with no exchange, no pending question and no chat id has nothing to save. One that has
  // an id is still written, so that a cleared chat is emptied in the store as well.
  if (turns.empty() && pending.empty() && c.chatID.empty()) return;
  if (c.chatID.empty()) c.chatID = store::newChatID();
  store::savedChat chat;
  chat.ID = c.chatID;
  // Named after the first question, or after the pending one while nothing has been answered.
  chat.Title = store::chatTitle(turns.empty() ? pending : turns.front().Question);
  chat.Provider = std::string(providerInfo(d.state.Agent.Provider).label);
  chat.Updated = store::timeStamp{d.services.clock->Now(), {}};
  for (const agent::Exchange& e : turns) chat.Turns.push_back(e.ToJSON());
  // Steps are matched to exchanges by position, so they are saved only when there is one list for
  // each exchange.
  if (c.turnSteps.size() == turns.size()) chat.Steps = c.turnSteps;
  chat.Open = true;
  chat.Pending = pending;
  if (Status saved = d.chats->save(connectionKey(c), chat); !saved) {
    gui_conn_use(c.slot);
    agentAdd(kEntryNote, -1, true, "", "",
             "This chat was not saved: " + db::ErrorText(saved.error()));
    gui_conn_use(-1);
  }
  // The emptied chat is finished with; the next question gets a new id.
  if (turns.empty() && pending.empty()) c.chatID.clear();
}

Result<std::vector<std::string>> connectionNotes(const driver& d, const conn& c) {
  if (!d.notes) return Fail(Error::Of(store::kNotesDemo));
  return d.notes->get(connectionKey(c));
}

// Notes that cannot be read leave the list empty and do not stop the turn.
agent::Memory agentMemory(driver& d, const conn& c) {
  agent::Memory m;
  if (Result<std::vector<std::string>> notes = connectionNotes(d, c)) m.Notes = std::move(*notes);
  if (d.notes && d.notes->saves() && !d.configDir.empty()) {
    // The turn's task saves through a store of its own on the same file, which it locks.
    auto notes = std::make_shared<store::noteStore>(d.configDir);
    // The key is computed now and captured by value, so a save on the turn's task does not touch
    // the tab.
    m.Save = [notes, key = connectionKey(c)](const std::vector<std::string>& list) {
      return notes->set(key, list);
    };
  }
  if (!c.profileID.empty()) m.Shared = profileContext(d, c.profileID);
  return m;
}

void signInTask(queue<std::string> addresses, queue<signInResult> results,
                std::shared_ptr<Signal> shutdown) {
  CancelableContext task = WithTimeout(Context::Background(), kSignInTime);
  // Reports success even if the address could not be queued, so that alone does not end the
  // sign-in.
  agent::signInResult in = agent::SignInChatGPT(task.ctx, [&](const std::string& url) -> Status {
    (void)sendToUI(*addresses, *shutdown, url, task.ctx);
    return {};
  });
  // Err is a Status and tests true when the sign-in succeeded.
  signInResult out;
  if (in.Err)
    out.note = "Signed in with ChatGPT as " + in.Account.Email + ".";
  else
    out.error = in.Err.error();
  // The outcome is sent without the task's context, so a sign-in that ran out of time still
  // reports its error.
  task.cancel();
  (void)sendToUI(*results, *shutdown, std::move(out));
}

void signOutTask(queue<signInResult> results, std::shared_ptr<Signal> shutdown) {
  CancelableContext task = WithTimeout(Context::Background(), kSignOutTime);
  Result<std::string> text = agent::SignOutChatGPT(task.ctx);
  signInResult out;
  if (text)
    out.note = *text;
  else
    out.error = text.error();
  task.cancel();
  (void)sendToUI(*results, *shutdown, std::move(out));
}

void applySignIn(driver& d, const signInResult& r) {
  // A failed browser launch leaves the sign-in running: the address is shown to open by hand.
  const bool waiting = !r.error && r.note.starts_with(kNoBrowser);
  agentSettingsToC(d, r.error ? db::ErrorText(*r.error) : r.note, waiting);
}

void signInAgentAccount(driver& d) {
  // Shows the waiting state before the thread starts; applySignIn replaces it with the outcome.
  agentSettingsToC(d, "Finish signing in in your browser. Allow \"Use your ChatGPT plan\".", true);
  startThread("sign-in", [addresses = d.q.signInAddresses, results = d.q.signIns,
                          shutdown = d.q.shutdown] {
    signInTask(addresses, results, shutdown);
  }).detach();
}

void signOutAgentAccount(driver& d) {
  startThread("sign-out", [results = d.q.signIns, shutdown = d.q.shutdown] {
    signOutTask(results, shutdown);
  }).detach();
}

void openUsagePage(driver&) {
  (void)hob_app_open_url(std::string(agent::kChatGPTUsagePage).c_str());
}

}  // namespace vantel::app
