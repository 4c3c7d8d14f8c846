// Snippets: named SQL texts. Personal snippets live in snippets.json in the configuration
// folder; shared snippets are the .sql files of a project's queries folder and are never
// written. The functions keep no state. Every change of snippets.json holds the advisory lock
// beside it and starts from the file as it is on disk, so two windows saving at once both keep
// their snippets.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::store::snippets {

inline constexpr std::size_t kMaxSnippets = 200;
inline constexpr std::uint64_t kMaxFileBytes = 2u << 20;  // snippets.json
inline constexpr std::uint64_t kMaxSQLBytes = 64u << 10;  // one snippet's SQL, one query file

struct Snippet {
  std::string ID;  // a personal id, or "shared:" and the file name
  std::string Name;
  std::string Description;
  std::string SQL;
  bool Shared = false;  // read from the project's queries folder; never stored
};

// The shared snippets of `projectDir` (none when empty), then the personal ones of
// `configDir`/snippets.json (none when empty). The first error stops the load.
[[nodiscard]] Result<std::vector<Snippet>> Load(const std::filesystem::path& configDir,
                                                const std::filesystem::path& projectDir);

// Replaces the personal snippets in `configDir`/snippets.json with those of `list` through a
// temporary file and a rename (mode 0600); shared ones are left out. A failure leaves the old
// file as it was. Another window's snippets not in `list` are dropped: for one change, use
// `Put` or `Remove`.
[[nodiscard]] Status Save(const std::filesystem::path& configDir, const std::vector<Snippet>& list);

// Adds `snippet` to the personal snippets as they are on disk, or replaces the one with its id
// (an empty id is its trimmed name), and returns the personal snippets as now stored.
[[nodiscard]] Result<std::vector<Snippet>> Put(const std::filesystem::path& configDir,
                                               const Snippet& snippet);
// Removes the personal snippet with `id` from those on disk (none is fine) and returns the
// personal snippets as now stored.
[[nodiscard]] Result<std::vector<Snippet>> Remove(const std::filesystem::path& configDir,
                                                  std::string_view id);

// The .sql files of one queries folder, at most 200 in file-name order, sorted by name
// without regard to case. Unusable files are skipped.
[[nodiscard]] Result<std::vector<Snippet>> loadProjectQueries(const std::filesystem::path& dir);

// `name` in lower case, rune by rune: the key that orders shared snippets and that compares
// snippet names ignoring letter case.
[[nodiscard]] std::string lowerName(std::string_view name);

// The snippets stored in the snippets.json at `path`.
[[nodiscard]] Result<std::vector<Snippet>> loadPersonal(const std::filesystem::path& path);

}  // namespace vantel::store::snippets
