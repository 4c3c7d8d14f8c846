// Private configuration files: the one implementation that reads and replaces every file the
// program keeps for itself in its configuration folder.
//
// - The folder that holds a file is created with mode 0700 (missing parents too) and must be a
//   real folder, never a symbolic link.
// - Only a regular file is read (never a link, folder, device, socket or pipe, tested on the
//   entry itself); a read is bounded by the caller's limit and must be valid UTF-8.
// - A write goes to a new ".workspace-*" file (0600) in the same folder, is flushed and then
//   renamed over the file, so a failed write leaves the old file untouched.
// - After the rename the folder is flushed too, so the new name survives a power cut; a folder
//   the store creates is flushed into its parent the same way.
// - `read` and `write` take no lock: a store used from several tasks serialises its own calls.
//   A file that two windows of the program share is changed with `update`, which holds an
//   advisory lock on a lock file beside it ("<name>.lock") and applies its change to the file
//   as it is on disk at that moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"

namespace vantel::store {

// The program's configuration folder: "vantel" in $XDG_CONFIG_HOME, or in ~/.config when that
// is unset or not absolute. Fails when neither it nor $HOME can be found. Creates nothing.
[[nodiscard]] Result<std::filesystem::path> configDirectory();

// The error of a change that waited `kStoreLockTimeout` for another window's lock.
inline constexpr ErrorKind kStoreBusy{"another Vantel window is saving; try again"};
inline constexpr std::chrono::milliseconds kStoreLockTimeout{5000};

// An exclusive advisory lock (flock) on the lock file of one shared file, held while the
// object lives. Locks of one process on one file exclude each other too.
class storeLock {
 public:
  // Waits up to `timeout` for the lock on `file` + ".lock", creating that file (0600) and its
  // folder as needed. Fails with kStoreBusy when the wait runs out.
  [[nodiscard]] static Result<storeLock> acquire(
      const std::filesystem::path& file, std::chrono::milliseconds timeout = kStoreLockTimeout);

 private:
  explicit storeLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// What tells one version of a file on disk from another: a replace by rename gives a new inode,
// an edit in place a new time or size. A store that wrote or read a version skips reading it
// again while it is unchanged.
struct fileVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const fileVersion&, const fileVersion&) = default;
};
// The version at `path` (not following a link), or nothing when there is none.
[[nodiscard]] std::optional<fileVersion> versionOf(const std::filesystem::path& path);

// One private configuration file. A plain value: copy it freely; it holds no open file.
struct workspaceStore {
  std::filesystem::path path;  // the file's full path

  // Makes sure the folder that holds `path` exists, is a real folder and has mode 0700.
  // Fails with "unsafe workspace directory" when it is a link or not a folder.
  [[nodiscard]] Status privateDirectory() const;

  // The file's bytes, or nothing (and no error) when no file exists; an existing empty file
  // gives an empty text. Fails with "unsafe configuration file" (not a regular file, or larger
  // than `limit`), "configuration file changed while opening" (replaced after the inspection),
  // or "cannot read configuration" (read error, more than `limit` bytes, not UTF-8). Leaves
  // the file with mode 0600. Never yields partial contents.
  [[nodiscard]] Result<std::optional<std::string>> read(std::uint64_t limit) const;

  // Replaces the file with `contents` atomically. Fails with "unsafe workspace file" when the
  // path holds something other than a regular file, or "write workspace: ..." when writing,
  // flushing or closing the temporary file fails; a rename failure comes back unchanged. No
  // size limit: each caller checks its own before writing.
  [[nodiscard]] Status write(std::string_view contents) const;

  // A change of a shared file: takes the lock, reads the file as `read(limit)` does, hands
  // its bytes (nothing when there is no file) to `change` and writes the text it returns. A
  // failure of `change` comes back unchanged and nothing is written.
  using changeFn = std::function<Result<std::string>(const std::optional<std::string>& current)>;
  [[nodiscard]] Status update(std::uint64_t limit, const changeFn& change,
                              std::chrono::milliseconds timeout = kStoreLockTimeout) const;
};

}  // namespace vantel::store
