// The agent area: the tab's agent: questions, turns, the panel, chats, settings and their audit,
// account actions and the joined answer text. This header is what the other areas call in it (the
// panel's entries, the settings' access levels and provider, the session and chat resets of a
// connect, and the joined answer text); its other headers stay its own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/agent_calls.h"
#include "app/loop/driver.h"
#include "base/chan.h"
#include "base/error.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/values.h"
#include "sqlagent/privacy.h"
#include "sqlagent/providers/opencode.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/records.h"
#include "sqlagent/write_proposal.h"
#include "stores/workspace_state.h"

namespace vantel::app {

// agent/agent_account_actions.cpp
// A new session on the tab: the production raise is asked for again; the shown tab's panel is
// pushed again when a connect opened the session.
void agentSessionChanged(driver& d, conn& c, bool connected);

// agent/agent_questions.cpp
// A new session: the agent starts over with an empty chat and nothing prepared.
void agentStartsOver(conn& c);

// After a new session: the newest saved chat of the tab's key, when it is marked open, returns.
void reopenOpenChat(driver& d, conn& c);

// agent/agent_settings.cpp
// The provider value of the chosen row; the base variables are read now.
[[nodiscard]] std::unique_ptr<agent::Provider> provider(const store::agentSettings& s);

// The access word saved in a connection workspace and its level (anything else: schema).
[[nodiscard]] agent::Access accessOfWord(std::string_view word);

// The level in force: production connections are capped at ask once raised, else at schema.
[[nodiscard]] agent::Access productionAccess(agent::Access level, bool production, bool raised);

// The saved level of a connection (none: its level stands), capped for production.
[[nodiscard]] agent::Access connectionAccess(const conn* c);

// agentToC for the shown tab, with its production policy and privacy lists.
void agentSettingsToC(driver& d, const std::string& message, bool signingIn);

// agent/agent_panel.cpp
// Entry kinds of the chat.
enum agentEntry : int {
  kEntryQuestion = 0,
  kEntryStatus = 1,
  kEntryStep = 2,
  kEntryAnswer = 3,
  kEntryDraft = 5,
  kEntryWrite = 6,
  kEntryNote = 7,
  kEntryRunning = 9,
};

[[nodiscard]] inline int boolC(bool flag) { return flag ? 1 : 0; }

// The text itself when it has at most n bytes; else its first n bytes made valid UTF-8 and "...".
[[nodiscard]] std::string clip(std::string_view text, size_t n);

void agentAdd(int kind, int index, bool flag, std::string_view title, std::string_view text,
              std::string_view body);

// The parameter list of a write review (dialog 0 the agent's, 1 the gateway's), and its edited
// values read back on top of `values`; none when the dialog has none and nothing is current.
void writeParamsToC(int dialog, const agent::WriteApproval& approval);

[[nodiscard]] std::optional<db::ParamValues> writeParams(int dialog, const db::ParamValues& values);

// agent/agent_deltas.cpp

// agent/agent_deltas.cpp
// Answer text joined on its way to the panel.
//
// A turn's task hands its updates to the UI thread on the tab's two-slot queue. Answer text
// comes in many small pieces, faster than frames take them; were each piece put on the queue
// with a wait for room, the task would wait for a frame every two pieces. So a piece that finds
// the queue full waits here, and the pieces after it join it, until the queue has room again:
// the frame that takes the queue's envelopes then takes the waiting text too (takeWaiting), so the
// panel has every piece that arrived even when the service pauses after one. Any other update
// (and the turn's end) first puts the waiting text on the queue, so the panel sees everything in
// the order the task produced it.
class deltaJoiner {
 public:
  // Hands `u` of turn `turn` to `q`. A plain piece of answer text goes at once, joined to the
  // text that waited, when there is room, and waits here otherwise; any other update waits for
  // room behind the waiting text. Errors are those of sendToUI.
  Status deliver(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
                 agent::Update u, const Context& ctx);
  // Puts the text still waiting on `q`, waiting for room.
  Status flush(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
               const Context& ctx);
  // The UI thread's side: the waiting text, once `q` (the queue the task delivers to) is empty,
  // so it follows everything before it. Never blocks: while the task holds the joiner (it is
  // putting an update on the queue) there is nothing to take.
  std::optional<agentEnvelope> takeWaiting(const Chan<agentEnvelope>& q);

 private:
  Status flushLocked(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
                     const Context& ctx);

  std::mutex mu_;
  std::string waiting_;
  std::uint64_t waitingTurn_ = 0;
};

}  // namespace vantel::app
