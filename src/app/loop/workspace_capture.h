// The saved workspace and the screens: capturing the shown tab's record into a workspaceState,
// pushing a state (or one profile's connection workspace) back, and the settings all tabs
// share (grid column layouts, recent completions).
//
// UI thread only. The capture record and the text cache (draft revision to text) live from
// the first capture to the end of the process; an unchanged draft is never converted again.
#pragma once

#include <string>

#include "hob/host/hob_app.h"
#include "stores/workspace_state.h"

namespace vantel::app {

// Fills the state from the screens: window size, version 7, the shown tab's layout, its 32
// draft slots cut after the last one in use (at least one), selections, column layouts and
// recent completions.
void capture(store::workspaceState& state, hob_app* app);
// Captures the screens over `out` (what the screens do not hold, such as the saved table and
// the agent settings, stays as `out` has it) with the window-wide fields of a copy of the state;
// the state is unchanged.
void captureWorkspace(const store::workspaceState& state, hob_app* app,
                      store::connectionWorkspace& out);
// Pushes the top-level connection workspace and the window-wide fields into the screens.
void restore(const store::workspaceState& state, hob_app* app);
// Pushes the column layouts and the first 16 recent completions into the screens.
void restoreShared(const store::workspaceState& state);
// Shows the workspace under `key` (store::workspaceKey; a fresh one when "workspaces" has none)
// without touching the theme or the window size, and hands it back.
void loadWorkspace(const store::workspaceState& state, hob_app* app, const std::string& key,
                   store::connectionWorkspace& out);
// A fresh connection workspace: one open "SELECT 1;" draft; its only draft.
store::draftState& newWorkspace(store::connectionWorkspace& out);
// Drops the cached texts of revisions no draft of the state still has.
void forgetTexts(store::workspaceState& state);

}  // namespace vantel::app
