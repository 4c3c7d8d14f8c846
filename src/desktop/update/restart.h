// The first starts of an installed update, its confirmation, and the restart into it.
//
// - `Startup` runs at every start before anything is saved: it counts up to two unconfirmed
//   starts of a new version; at the third, or when the record names another version (an
//   install that stopped before `vantel` moved), it restores the old version, leaves a notice
//   in update.json and, when the new version was the one running, starts the old one with the
//   same arguments and ends this process.
// - `Confirm` runs once the window is open: the new version marks the record confirmed.
// - `Restart` runs after the window has closed: it starts the new version and waits up to 90 s,
//   polling the record every 250 ms, for its confirmation; otherwise the old version is restored
//   and started.
// - The record pending.json is the only hand-over between an old and a new process.
#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/process.h"
#include "desktop/update/install.h"

namespace vantel::desktop::update {

inline constexpr auto kRestartPoll = std::chrono::milliseconds(250);
inline constexpr auto kRestartWait = std::chrono::seconds(90);

// Bookkeeping of a pending update at start-up; `args` is the command line after the program
// name. Never reports; may end the process with status 0 once the restored version started.
void Startup(const std::vector<std::string>& args);
// Startup's work on a given installation; true when the restored version was started and this
// process should end.
[[nodiscard]] bool startupAt(const layout& where, const std::vector<std::string>& args);

// The running new version confirms that it started.
void Confirm();
void confirmAt(const layout& where);

// The version installed and waiting for a restart, or "".
[[nodiscard]] std::string Installed();
[[nodiscard]] std::string installedAt(const layout& where);

// Restarts into the installed update (see the file comment).
[[nodiscard]] Status Restart(Clock& clock = *RealClock());
[[nodiscard]] Status restartAt(const layout& where, Clock& clock = *RealClock());

// The installation's `vantel` with `args`, this process's environment, streams on /dev/null.
[[nodiscard]] ProcessSpec command(const layout& where, const std::vector<std::string>& args);
// Starts command(where, args) and does not wait for it.
[[nodiscard]] Result<DetachedProcess> start(const layout& where,
                                            const std::vector<std::string>& args);
// Leaves `text` as the notice in update.json; failures are ignored.
void setNotice(const std::string& text);

}  // namespace vantel::desktop::update
