// Installing a verified release over the running installation, and the way back.
//
// - The installation is the folder of the running executable (links resolved); it can update
//   itself only when that executable is named `vantel` and build-info.txt lies beside it.
// - The work folder .vantel-update in it holds download (the archive), new (the extracted
//   package), backup (the entries the swap replaced), discard (entries on their way out) and
//   pending.json (the install record).
// - The swap moves each top-level entry of the package folder over the installation's entry of
//   that name, in name order with `vantel` last, after moving the old entry into backup; so an
//   install that stops part-way leaves the old executable in place.
// - A failure before the swap removes the work folder; a failure during it is rolled back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "desktop/update/download.h"
#include "desktop/update/manifest.h"

namespace vantel::desktop::update {

// The name of the program's executable in an installation and in a package.
inline constexpr std::string_view kExeName = "vantel";

// One swapped top-level entry of the install record.
struct entry {
  std::string Name;
  bool Existed = false;  // an entry of that name was in the installation before the swap
};

// The install record, pending.json (compact JSON, keys as the member names).
struct pending {
  std::string From;  // the version that ran the install
  std::string To;    // the version installed
  std::vector<entry> Entries;
  std::int64_t Attempts = 0;  // starts of the new version counted without a confirmation
  std::int64_t PID = 0;       // the process counted last
  bool Confirmed = false;
};

[[nodiscard]] std::string EncodePending(const pending& record);
[[nodiscard]] Result<pending> DecodePending(std::string_view text);

// The installation folder and its work folder.
struct layout {
  std::filesystem::path target;  // the installation folder
  std::filesystem::path work;    // target / ".vantel-update"

  [[nodiscard]] static std::filesystem::path exe(const std::filesystem::path& dir) {
    return dir / kExeName;
  }
  [[nodiscard]] std::filesystem::path backup() const { return work / "backup"; }
  [[nodiscard]] std::filesystem::path pendingPath() const { return work / "pending.json"; }

  // The record; nothing when there is no pending.json; a read or decode failure.
  [[nodiscard]] Result<std::optional<pending>> readPending() const;
  [[nodiscard]] Status writePending(const pending& record) const;
  // Rolls back and returns "installing failed (%v) and so did restoring the old version: %w"
  // or "installing failed and the old version was kept: %w".
  [[nodiscard]] Error failInstall(const pending& record, Error cause) const;
  // Puts every entry of the record back as it was and removes the work folder.
  [[nodiscard]] Status rollback(const pending& record) const;
  // Moves `path` into discard and removes it there; an absent path is a success.
  [[nodiscard]] Status discard(const std::filesystem::path& path) const;
};

// The layout of the installation whose executable is `exe_path` (links resolved by the caller),
// or the locate error.
[[nodiscard]] Result<layout> layoutFor(const std::filesystem::path& exe_path);
// The layout of the running program, found once per process (the failure included).
[[nodiscard]] Result<layout> locate();

// Whether this user can change the installation at all.
[[nodiscard]] Status CanInstall();
[[nodiscard]] Status CanInstallAt(const layout& where);

// The package folder of an extraction, or why the archive is not a package.
[[nodiscard]] Result<std::filesystem::path> payload(const std::filesystem::path& extracted);

// Downloads, checks, extracts and swaps in the release's archive for this platform.
[[nodiscard]] Status Install(const Context& ctx, const Release& release,
                             const progressFn& progress = nullptr);
// The same into a given installation (Install uses locate's).
[[nodiscard]] Status InstallAt(const Context& ctx, const layout& where, const Release& release,
                               const progressFn& progress = nullptr);

// Tests only: replaces the rename that the swap and the rollback use (nullptr: the real one).
using moveFn =
    std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)>;
void setMoveForTest(moveFn move);

}  // namespace vantel::desktop::update
