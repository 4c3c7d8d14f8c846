// What the loop calls in the agent area: the agent questions and account actions, the end of a
// turn, the chat list, the sign-in outcome and the settings at start-up. Declared here so that the
// loop names no area's header; defined in the area (the file named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// agent/agent_questions.cpp
// Whether the code is one of the question and chat actions handled here.
[[nodiscard]] bool agentQuestionCode(int code);

// Runs one of them on the tab; the screens' target is the tab.
void runAgentQuestion(driver& d, int code, conn& c);

// Worker thread, code 13 sharing a cell: names the origin of the cell's column (`r.inspect`) into
// `out.sharedCell`.
void nameSharedCell(db::Workspace& w, const Context& ctx, const request& r, completion& out);
// UI thread: the shared cell, its column named, joins the prepared question, which is offered.
void applySharedCell(driver& d, conn& c, const completion& done);

// Binds the agent turn's updates to the panel and marks the actions handled here as carried out.
void installAgentQuestions(driver& d);

// agent/agent_turn.cpp
// Ends a turn (or takes a finished gateway call's write) on the UI thread.
void completeAgentTurn(driver& d, conn& c, const completion& done);

// Binds the agent's update, sign-in and model-list deliveries of the frame loop to this bridge.
void installAgentBridge(driver& d);

// agent/agent_account_actions.cpp
// True for the codes run here.
[[nodiscard]] bool agentAccountCode(int code);

// Runs `code` for tab c, the tab the screens show.
void runAgentAccountAction(driver& d, int code, conn& c);

// agent/agent_chats.cpp
// The sentence shown when the sign-in page could not be opened; the address follows it.
inline constexpr std::string_view kNoBrowser =
    "Could not open a browser. Open this address yourself to sign in:\n";

// The list again once the tab has another connection or is shown: that connection's chats, or
// none for a tab without a connection yet. The tab is the screens' target.
void relistAgentChats(driver& d, conn& c);

// A sign-in or sign-out outcome into the settings (the frame loop's sign-in hook).
void applySignIn(driver& d, const signInResult& r);

// agent/agent_settings.cpp
// The start-up step: repair, push into the panel, and the model list for OpenCode.
void startAgentSettings(driver& d);

}  // namespace vantel::app
