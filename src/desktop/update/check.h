// Whether this build looks for updates, the update state file update.json, when the daily
// check is due, and the check itself: fetch, verify and evaluate the signed manifest.
//
// - `Configured` is empty when the build checks for updates, otherwise the reason it does not.
// - update.json lives in the configuration folder; a missing or malformed file reads as the
//   empty state, and `Save` replaces it atomically (owner-only folder and file).
// - `Check` moves "lastCheck" at its start and raises "generated" on success in the state it is
//   given; saving is the caller's task. An older manifest than one accepted before is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "desktop/update/manifest.h"

namespace vantel::desktop::update {

// The most of a manifest body that is read: a longer one is cut and then fails to decode.
inline constexpr std::size_t kManifestLimit = std::size_t{4} << 20;

// The update state, update.json.
struct State {
  bool Off = false;                     // "off": the automatic daily check is turned off
  std::optional<SystemTime> LastCheck;  // "lastCheck": when the last check began; empty: none
  std::optional<SystemTime> Generated;  // "generated" of the newest manifest accepted
  std::string Notice;                   // "notice": a message left by a rolled-back update

  // Whether the automatic check is due at `now`.
  [[nodiscard]] bool Due(SystemTime now) const;
  // Writes the state to update.json; callers ignore the error.
  [[nodiscard]] Status Save() const;
};

// The outcome of Check: the release to offer, or none.
struct CheckResult {
  Choice choice;
  // The status text for the Updates dialog.
  [[nodiscard]] std::string Summary() const;
};

// Empty when this build checks for updates, otherwise the reason, worded for the user.
[[nodiscard]] std::string Configured();
// VANTEL_UPDATE_URL when set and not empty, else the built-in address; "the update manifest
// address %q is not https" unless it is an https address with a host.
[[nodiscard]] Result<std::string> manifestURL();
// update.json in the configuration folder.
[[nodiscard]] Result<std::filesystem::path> statePath();
// The state in update.json; never fails (anything unreadable is left at its zero value).
[[nodiscard]] State LoadState();

// The state as update.json holds it (two spaces of indentation), and back.
[[nodiscard]] std::string EncodeState(const State& state);
[[nodiscard]] State DecodeState(std::string_view text);

// Fetches, verifies and evaluates the manifest (see the file comment). Failures: Configured's
// reason, "could not reach the update server: %w", "could not read the update manifest: %w",
// the texts of Verify, "the update server sent an older manifest than one already seen; it was
// refused".
[[nodiscard]] Result<CheckResult> Check(const Context& ctx, State& state,
                                        const Clock& clock = *RealClock());

// Replaces the file at `path` atomically (the private-file writer of the stores).
[[nodiscard]] Status writeAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vantel::desktop::update
