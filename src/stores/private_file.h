// Private configuration files: the one implementation that reads and replaces every file the
// program keeps for itself in its configuration folder.
//
// - The folder that holds a file is created with mode 0700 (missing parents too) and must be a
//   real folder, never a symbolic link.
// - Only a regular file is read (never a link, folder, device, socket or pipe, tested on the
//   entry itself); a read is bounded by the caller's limit and must be valid UTF-8.
// - A write goes to a new ".workspace-*" file (0600) in the same folder, is flushed and then
//   renamed over the file, so a failed write leaves the old file untouched.
// - The operations take no lock: a store used from several tasks serialises its own calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::store {

// The program's configuration folder: "vantel" in $XDG_CONFIG_HOME, or in ~/.config when that
// is unset or not absolute. Fails when neither it nor $HOME can be found. Creates nothing.
[[nodiscard]] Result<std::filesystem::path> configDirectory();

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
};

}  // namespace vantel::store
