/*
 * Moves a tab's chat between the live conversation, the saved chats in the store and the rows of
 * the panel. Chats and notes are stored under the tab's connection key, and chatID ties the live
 * chat to its saved copy; while it is empty, the next save takes a new id. Listing records the ids
 * behind the rows, and deleting relies on that record. Account sign-in and sign-out run on
 * detached threads that report through queues, and their outcome reaches the panel as a settings
 * message.
 */
#include "app/agent/agent_chats.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "app/agent/agent_panel.h"
#include "app/agent/agent_settings.h"
#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "base/context.h"
#include "base/thread.h"
#include "dbclient/drivers/config.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_agent.h"
#include "hob/host/hob_app.h"
#include "sqlagent/providers/chatgpt.h"
#include "sqlagent/providers/openai.h"
#include "sqlagent/text.h"
#include "stores/agent_notes.h"

namespace vantel::app {
namespace {

// Bounds the whole browser sign-in, including the time the user spends on the page.
constexpr Duration kSignInTime = std::chrono::minutes(6);
constexpr Duration kSignOutTime = std::chrono::seconds(30);

}  // namespace

// A chat gets its id on its first save and keeps it, so later saves of the same chat go to the
// store under one id. The title is the first answered question, or the pending one while nothing
// has been answered.
void saveAgentChat(driver& d, conn& c, const std::string& pending) {
  if (!d.chats || !d.chats->saves()) return;
  // The whole chat as the user saw it, not only the part the model is sent.
  const std::vector<agent::Exchange> turns = c.conversation->Transcript();
  // Only an empty chat without an id is skipped. One that has an id, say because its pending
  // question was withdrawn, is still handed to the store so that the saved copy follows.
  if (turns.empty() && pending.empty() && c.chatID.empty()) return;
  if (c.chatID.empty()) c.chatID = store::newChatID();
  store::savedChat chat;
  chat.ID = c.chatID;
  chat.Title = store::chatTitle(turns.empty() ? pending : turns.front().Question);
  chat.Provider = std::string(providerInfo(d.state.Agent.Provider).label);
  chat.Updated = store::timeStamp{d.services.clock->Now(), {}};
  for (const agent::Exchange& e : turns) chat.Turns.push_back(e.ToJSON());
  // Steps are matched to turns by position, so they are left out when the counts differ;
  // restoreAgentChat then shows the turns without steps.
  if (c.turnSteps.size() == turns.size()) chat.Steps = c.turnSteps;
  chat.Open = true;
  chat.Pending = pending;
  if (Status saved = d.chats->save(connectionKey(c), chat); !saved) {
    // agentAdd takes no tab, so this tab's slot is selected for the note and the selection is
    // dropped again afterwards.
    gui_conn_use(c.slot);
    agentAdd(kEntryNote, -1, true, "", "",
             "This chat was not saved: " + db::ErrorText(saved.error()));
    gui_conn_use(-1);
  }
  // The chat was saved as empty, so its id is forgotten and the next question starts a chat of its
  // own.
  if (turns.empty() && pending.empty()) c.chatID.clear();
}

Result<std::vector<std::string>> connectionNotes(const driver& d, const conn& c) {
  if (!d.notes) return Fail(Error::Of(store::kNotesDemo));
  return d.notes->get(connectionKey(c));
}

// A failed read of the notes leaves them empty and does not stop the turn. Save stays unset in
// demo mode or without a configuration folder, so whoever uses the memory must test it before
// calling.
agent::Memory agentMemory(driver& d, const conn& c) {
  agent::Memory m;
  if (Result<std::vector<std::string>> notes = connectionNotes(d, c)) m.Notes = std::move(*notes);
  if (d.notes && d.notes->saves() && !d.configDir.empty()) {
    // The turn's task saves through a store of its own on the same file, which it locks.
    auto notes = std::make_shared<store::noteStore>(d.configDir);
    // The store and the key are captured by value, so the function can run on the turn's task
    // without touching the driver or the tab.
    m.Save = [notes, key = connectionKey(c)](const std::vector<std::string>& list) {
      return notes->set(key, list);
    };
  }
  if (!c.profileID.empty()) m.Shared = profileContext(d, c.profileID);
  return m;
}

// The conversation is replaced, not emptied, so a holder of the old pointer keeps its own. chatID
// is left alone: newAgentChat clears it and restoreAgentChat sets another.
void resetAgentChat(conn& c) {
  c.conversation = std::make_shared<agent::Conversation>();
  c.agentSteps.clear();
  c.agentWrite.clear();
  c.agentWriteParams.clear();
  c.turnSteps.clear();
  c.preparedQuestion.clear();
  c.preparedContext = {};
}

// tm_year counts from 1900: a chat of 2025 has 125, and with `now` in 2026 (126) the years differ,
// so 125 + 1900 is printed after the day. Within the same year it is left out.
std::string chatTime(SystemTime at, SystemTime now, bool withYear) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto local = [](SystemTime t) {
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
  };
  const std::tm tm = local(at);
  const bool year = withYear && local(now).tm_year != tm.tm_year;
  std::string out = fmt::format("{} {}", kMonths[tm.tm_mon], tm.tm_mday);
  if (year) out += fmt::format(" {}", tm.tm_year + 1900);
  return out + fmt::format(", {:02}:{:02}", tm.tm_hour, tm.tm_min);
}

void restoreAgentChat(driver& d, conn& c, const store::savedChat& chat) {
  resetAgentChat(c);
  std::vector<agent::Exchange> turns;
  for (const Json& t : chat.Turns) turns.push_back(agent::Exchange::FromJSON(t));
  c.conversation = agent::Conversation::Resume(turns);
  c.chatID = chat.ID;
  // The loop below indexes turnSteps by turn, so it must have one list per turn. Three turns saved
  // with two step lists get three empty lists.
  c.turnSteps = chat.Steps.size() == turns.size()
                    ? chat.Steps
                    : std::vector<std::vector<store::savedStep>>(turns.size());
  gui_agent_reset();
  for (size_t i = 0; i < turns.size(); ++i) {
    agentAdd(kEntryQuestion, -1, true, "", "", turns[i].Question);
    for (const store::savedStep& s : c.turnSteps[i])
      agentAdd(kEntryStep, -1, !s.Failed, s.Tool, s.Input, s.Summary);
    agentAdd(kEntryAnswer, -1, true, "", "", turns[i].Answer);
  }
  // A chat saved without a readable time falls back to the clock's epoch.
  const SystemTime at = chat.Updated.at.value_or(SystemTime{});
  agentAdd(kEntryNote, -1, true, "", "",
           "Saved chat from " + chatTime(at, at, false) + " with " + chat.Provider +
               ". Result rows are not kept; the agent requeries what it needs.");
  if (!chat.Pending.empty()) {
    agentAdd(kEntryNote, -1, true, "", "",
             "The app closed before this question was answered. It is back in the box: press "
             "Enter to continue.");
    withString(chat.Pending, [](const char* q) { gui_agent_question(q); });
  }
  (void)d;
}

// Chats and notes are read independently, so notes are still listed when the chats fail. There is
// one status line, and an error from the chats takes precedence over one from the notes.
void listAgentChats(driver& d, conn& c) {
  Result<std::vector<store::savedChat>> chats =
      d.chats ? d.chats->list(connectionKey(c)) : Fail(Error::Of(store::kChatsDemo));
  Result<std::vector<std::string>> notes = connectionNotes(d, c);
  std::string status;
  if (!chats)
    status = db::ErrorText(chats.error());
  else if (!notes)
    status = db::ErrorText(notes.error());
  withString(status, [](const char* s) { gui_agent_chats_reset(s); });
  if (notes)
    for (const std::string& n : *notes) withString(n, [](const char* t) { gui_agent_note_add(t); });
  // Cleared before the early return, so that after a failed read no old id can be matched to a
  // row.
  c.listedChats.clear();
  if (!chats) return;
  const SystemTime now = d.services.clock->Now();
  for (const store::savedChat& chat : *chats) {
    // Ids are added in the order of the rows; deleteSavedChat uses the row number as an index into
    // them.
    c.listedChats.push_back(chat.ID);
    const size_t n = chat.Turns.size();
    const std::string detail = fmt::format(
        "{} / {} / {} question{}", chatTime(chat.Updated.at.value_or(SystemTime{}), now, true),
        chat.Provider, n, n == 1 ? "" : "s");
    withString(chat.Title, [&](const char* t) {
      withString(detail, [&](const char* x) { gui_agent_chat_add(t, x); });
    });
  }
}

// Without a connection key there is nothing to look up, so the rows and their ids are both
// emptied.
void relistAgentChats(driver& d, conn& c) {
  if (hasConnectionKey(c)) {
    listAgentChats(d, c);
  } else {
    gui_agent_chats_reset("");
    c.listedChats.clear();
  }
}

void openSavedChat(driver& d, conn& c) {
  listAgentChats(d, c);
  if (!d.chats) return;
  Result<std::vector<store::savedChat>> chats = d.chats->list(connectionKey(c));
  const int i = gui_agent_chat_selected();
  // A negative index means no row is chosen. Opening is refused while the agent runs, since
  // restoring would replace the conversation and steps of the running turn.
  if (!chats || i < 0 || static_cast<size_t>(i) >= chats->size() || c.runsAgent()) return;
  const store::savedChat& chat = (*chats)[static_cast<size_t>(i)];
  restoreAgentChat(d, c, chat);
  (void)d.chats->setOpen(connectionKey(c), chat.ID);
}

// The saved chat stays in the store and only loses its open mark, so it does not return by itself
// with the next session. Clearing the id makes the next save create a new chat.
void newAgentChat(driver& d, conn& c) {
  if (d.chats) (void)d.chats->setOpen(connectionKey(c), "");
  resetAgentChat(c);
  c.chatID.clear();
}

void deleteSavedChat(driver& d, conn& c) {
  const int i = gui_agent_chat_selected();
  if (!d.chats || i < 0 || static_cast<size_t>(i) >= c.listedChats.size() || c.runsAgent()) return;
  const std::string id = c.listedChats[static_cast<size_t>(i)];
  if (Status removed = d.chats->remove(connectionKey(c), id); !removed) {
    withString(db::ErrorText(removed.error()), [](const char* t) { gui_agent_chats_reset(t); });
    return;
  }
  // The chat stays on screen as a new one: its next answer saves it again under a new id.
  if (c.chatID == id) c.chatID.clear();
  listAgentChats(d, c);
}

void clearAgentChats(driver& d, conn& c) {
  if (!d.chats) return;
  if (Status cleared = d.chats->clear(connectionKey(c)); !cleared) {
    withString(db::ErrorText(cleared.error()), [](const char* t) { gui_agent_chats_reset(t); });
    return;
  }
  // The conversation on screen remains; without its old id, its next save stores it as a new chat.
  c.chatID.clear();
  listAgentChats(d, c);
}

void clearAgentNotes(driver& d, conn& c) {
  Status cleared =
      d.notes ? d.notes->set(connectionKey(c), {}) : Fail(Error::Of(store::kNotesDemo));
  if (!cleared) workspaceMessage(db::ErrorText(cleared.error()), notice::error);
  listAgentChats(d, c);
}

// Each row is a label, a tab and a value, with rows split by newlines. That is why only the first
// line of the question is used.
std::string previewSummary(driver& d, conn& c, agent::Access access) {
  static constexpr const char* kAccess[] = {"None", "Schema only",
                                            "Schema, and queries you approve one at a time",
                                            "Schema and query results"};
  const agent::WorkspaceContext& x = c.preparedContext;
  std::string question(agent::trimSpace(c.preparedQuestion));
  question = question.substr(0, question.find('\n'));
  std::vector<std::string> attached;
  // Lines are newlines plus one: trimmed text with two newlines counts as 3 lines. Text that is
  // blank after trimming is not listed as attached.
  if (std::string_view sql = agent::trimSpace(x.SQL); !sql.empty())
    attached.push_back(fmt::format("SQL ({} lines)", std::count(sql.begin(), sql.end(), '\n') + 1));
  if (!x.ExplainPlan.empty()) attached.push_back("the displayed plan");
  if (!x.Table.empty()) attached.push_back("table " + x.Table);
  if (!x.Where.empty()) attached.push_back("its filter");
  if (!x.Error.empty()) attached.push_back("the last error");
  if (!x.SelectedCell.empty()) attached.push_back("the selected cell's value");
  std::string parts;
  for (const std::string& a : attached) parts += (parts.empty() ? "" : ", ") + a;
  std::string out = "Goes to\t" + std::string(providerInfo(d.state.Agent.Provider).label) + ", " +
                    model(d.state.Agent);
  out += "\nQuestion\t" + clip(question, 160);
  // The clamp keeps the index inside the four names: a level of 5 would read as the last one, and
  // -1 as "None".
  out += std::string("\nDatabase access\t") + kAccess[std::clamp(access.value, 0, 3)];
  out += "\nAttached\t" + (parts.empty() ? std::string("Nothing from the editor") : parts);
  if (const size_t n = c.conversation->Exchanges().size(); n > 0)
    out += fmt::format("\nEarlier in this chat\t{} question{} and answer{}", n, n > 1 ? "s" : "",
                       n > 1 ? "s" : "");
  agent::Memory memory = agentMemory(d, c);
  if (!memory.Notes.empty())
    out += fmt::format("\nAgent notes\t{} saved on this connection", memory.Notes.size());
  if (!memory.Shared.empty()) out += "\nProject context\t.vantel/context.md";
  return out;
}

// The full text is built from the same prepared question, context, access and memory as the
// summary, so the two describe one request.
void previewAgentQuestion(driver& d, conn& c, agent::Access access) {
  withString(previewSummary(d, c, access), [](const char* s) { gui_agent_preview_summary(s); });
  const std::string text(agent::trimSpace(
      c.conversation->Preview(c.preparedQuestion, access, c.preparedContext, agentMemory(d, c))));
  withString(text, [](const char* t) { gui_agent_preview(t); });
}

void signInTask(queue<std::string> addresses, queue<signInResult> results,
                std::shared_ptr<Signal> shutdown) {
  CancelableContext task = WithTimeout(Context::Background(), kSignInTime);
  // The address is passed to the UI thread, and success is returned even if that send fails, so
  // the sign-in itself goes on.
  agent::signInResult in = agent::SignInChatGPT(task.ctx, [&](const std::string& url) -> Status {
    (void)sendToUI(*addresses, *shutdown, url, task.ctx);
    return {};
  });
  // Err is a status, so it tests true when the sign-in succeeded.
  signInResult out;
  if (in.Err)
    out.note = "Signed in with ChatGPT as " + in.Account.Email + ".";
  else
    out.error = in.Err.error();
  // The outcome is sent without the task's context: after a timeout that context has ended, and
  // the error still has to reach the panel.
  task.cancel();
  (void)sendToUI(*results, *shutdown, std::move(out));
}

// Reports on the same kind of queue as the sign-in, so applySignIn can show either outcome.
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
  agentSettingsToC(d, "Finish signing in in your browser. Allow \"Use your ChatGPT plan\".", true);
  // The thread is detached and may run for minutes, so it captures the queues and the shutdown
  // signal themselves and never the driver.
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
