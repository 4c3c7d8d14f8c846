// Safe unpacking of downloaded archives (gzip-compressed tar, or zip) into a fresh folder, with
// one set of member rules for every archive the program downloads:
//
// - A member name loses a leading "./" and is cleaned as a slash path; a result that is ".",
//   absolute, "..", under "..", or holds a backslash or a colon is refused with "unsafe path %q
//   in the archive" (the name as written in the archive).
// - Only regular files and folders are accepted; links (symbolic or hard), devices and the like
//   fail with "the archive member %q is not a file or folder". Zip members under "__MACOSX/" are
//   skipped.
// - A file is created new (never over an existing one) with permission bits 0755 when its
//   member mode has any execute bit, else 0644; folders get 0755.
// - The bytes written across all files are bounded by a budget (2 GiB by default), counted as
//   they stream rather than trusted from sizes announced in the archive: "the archive expands
//   beyond 2 GiB".
// Failures of the file system or of the archive reader are returned with their own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace vantel::desktop {

inline constexpr std::int64_t kExpandBudget = std::int64_t{2} << 30;  // 2 GiB

// The destination path of member `name` under `dest`, or the unsafe-path error.
[[nodiscard]] Result<std::filesystem::path> safeName(const std::filesystem::path& dest,
                                                     std::string_view name);

// Unpacks a gzip-compressed tar archive into `dest` (which must exist).
[[nodiscard]] Status extractTarGz(const std::filesystem::path& archive,
                                  const std::filesystem::path& dest,
                                  std::int64_t budget = kExpandBudget);
// Unpacks a zip archive into `dest` (which must exist), members in directory order.
[[nodiscard]] Status extractZip(const std::filesystem::path& archive,
                                const std::filesystem::path& dest,
                                std::int64_t budget = kExpandBudget);
// extractTarGz when `url` ends in ".tar.gz", else extractZip.
[[nodiscard]] Status ExtractFor(std::string_view url, const std::filesystem::path& archive,
                                const std::filesystem::path& dest,
                                std::int64_t budget = kExpandBudget);

}  // namespace vantel::desktop
