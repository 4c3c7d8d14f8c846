// A tab's agent chats and notes in their stores, and the ChatGPT sign-in and sign-out tasks with
// the pages they open. On the UI thread except the two tasks, which only touch their queues.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/loop/agent_calls.h"
#include "app/loop/queues.h"
#include "sqlagent/conversation.h"
#include "stores/agent_chats.h"

namespace vantel::app {

struct conn;
struct driver;

// Saves the tab's chat with `pending` as its unanswered question (none: empty); nothing in demo
// mode. A failed save is shown in the chat.
void saveAgentChat(driver& d, conn& c, const std::string& pending);
// The key's notes, and the turn's memory: the notes, their save function and the project's
// shared context when the tab's profile belongs to the open project.
[[nodiscard]] Result<std::vector<std::string>> connectionNotes(const driver& d, const conn& c);
[[nodiscard]] agent::Memory agentMemory(driver& d, const conn& c);

// Resets the tab's chat: a new conversation, no steps, write or prepared question.
void resetAgentChat(conn& c);
// Shows a saved chat in the tab's panel and makes it the tab's chat.
void restoreAgentChat(driver& d, conn& c, const store::savedChat& chat);
// The key's saved chats and notes into the panel's list.
void listAgentChats(driver& d, conn& c);
// "Mar 7, 09:05" in local time; the year after the day ("Mar 7 2025, 09:05") unless it is
// the year of `now`.
[[nodiscard]] std::string chatTime(SystemTime at, SystemTime now, bool withYear);
// The summary lines of the preview: label, tab, value.
[[nodiscard]] std::string previewSummary(driver& d, conn& c, agent::Access access);
// Opens the preview of the prepared question.
void previewAgentQuestion(driver& d, conn& c, agent::Access access);

// The chat actions: new chat, open or delete a listed one, clear the chats or the notes of the
// key. A deleted chat is the one the list showed in that row, found by its id.
void newAgentChat(driver& d, conn& c);
void openSavedChat(driver& d, conn& c);
void deleteSavedChat(driver& d, conn& c);
void clearAgentChats(driver& d, conn& c);
void clearAgentNotes(driver& d, conn& c);

// The sign-in task: the sign-in address goes on `addresses`, the outcome on `results`.
void signInTask(queue<std::string> addresses, queue<signInResult> results,
                std::shared_ptr<Signal> shutdown);
// The sign-out task: the outcome goes on `results`.
void signOutTask(queue<signInResult> results, std::shared_ptr<Signal> shutdown);

// The actions: ChatGPT sign-in, sign-out (remove_api_key without a key account) and the usage
// page of the ChatGPT plan.
void signInAgentAccount(driver& d);
void signOutAgentAccount(driver& d);
void openUsagePage(driver& d);

}  // namespace vantel::app
