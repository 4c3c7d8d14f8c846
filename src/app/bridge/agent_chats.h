// A tab's agent chats and notes in their stores, and the ChatGPT sign-in and sign-out tasks with
// the pages they open. On the UI thread except the two tasks, which only touch their queues.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/queues.h"
#include "sqlagent/conversation.h"
#include "stores/agent_chats.h"

namespace vantel::app {

struct conn;
struct driver;

// The sentence shown when the sign-in page could not be opened; the address follows it.
inline constexpr std::string_view kNoBrowser =
    "Could not open a browser. Open this address yourself to sign in:\n";

// The key of a tab's chats and notes: its profile id, or "locator:" and its connection path in
// the saved form (a URL without password, query or fragment).
[[nodiscard]] std::string connectionKey(const conn& c);

// Saves the tab's chat with `pending` as its unanswered question (none: empty); nothing in demo
// mode. A failed save is shown in the chat.
void saveAgentChat(driver& d, conn& c, const std::string& pending);
// The key's notes, and the turn's memory: the notes, their save function and the project's
// shared context when the tab's profile belongs to the open project.
[[nodiscard]] Result<std::vector<std::string>> connectionNotes(const driver& d, const conn& c);
[[nodiscard]] agent::Memory agentMemory(driver& d, const conn& c);

// The sign-in task: the sign-in address goes on `addresses`, the outcome on `results`.
void signInTask(queue<std::string> addresses, queue<signInResult> results,
                std::shared_ptr<Signal> shutdown);
// The sign-out task: the outcome goes on `results`.
void signOutTask(queue<signInResult> results, std::shared_ptr<Signal> shutdown);
// A sign-in or sign-out outcome into the settings (the frame loop's sign-in hook).
void applySignIn(driver& d, const signInResult& r);

// The actions: ChatGPT sign-in, sign-out (remove_api_key without a key account) and the usage
// page of the ChatGPT plan.
void signInAgentAccount(driver& d);
void signOutAgentAccount(driver& d);
void openUsagePage(driver& d);

}  // namespace vantel::app
