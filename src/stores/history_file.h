// The file operations of the history store. Internal to it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::store::detail {

// The whole file, or nothing when it does not exist. Fails with "unsafe query history file"
// for anything at the path but a regular file of at most 256 MiB (links are not followed).
[[nodiscard]] Result<std::optional<std::string>> readHistoryFile(const std::filesystem::path& path);

// Whether anything exists at the path (links not followed).
[[nodiscard]] Result<bool> historyFileExists(const std::filesystem::path& path);

// Appends `line`, creating the file with mode 0600 when missing. The file is opened without
// following links and must be a regular file once open, so a link swapped in after any check
// is refused with "unsafe query history file". Write and close failures come back joined.
[[nodiscard]] Status appendHistoryFile(const std::filesystem::path& path, std::string_view line);

}  // namespace vantel::store::detail

namespace vantel::store::testing {

// Called by the history append between inspecting the path and opening it (to swap the file);
// empty removes it. Only for single-threaded tests.
void setHistoryAppendHook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace vantel::store::testing
