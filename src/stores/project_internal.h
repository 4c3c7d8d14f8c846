// Helpers shared by the project folder's files. Internal to the stores.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::store::detail {

// The first 16 bytes of the SHA-256 of `bytes`, as 32 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256Hex16(std::string_view bytes);

// A relative path with forward slashes whose every element is a real name (no empty, "." or
// ".." element): clean and not climbing out.
[[nodiscard]] bool localRelative(std::string_view path);

// The path with every link resolved, or nothing when it cannot be resolved (missing).
[[nodiscard]] std::optional<std::filesystem::path> resolved(const std::filesystem::path& path);

// Whether the clean absolute `path` is `folder` or lies below it (lexically).
[[nodiscard]] bool within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace vantel::store::detail
