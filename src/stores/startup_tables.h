// The small fixed tables built once when the program starts: fallback font lists, the
// credential-store accounts of the agent providers, four patterns and the chart kinds.
// Everything here is immutable after the first call and safe to read from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"

namespace re2 {
class RE2;
}

namespace vantel::store {

// One group of alternative font files for one script family, best first.
struct fontGroup {
  std::span<const std::string_view> candidates;
};

// The fallback font groups of "windows", "linux" or "darwin" (file names, full paths on
// "darwin"); empty for any other platform. Static storage.
[[nodiscard]] std::span<const fontGroup> fallbackFontGroups(std::string_view platform);

// The account under which the credential store (service "vantel.agent") keeps the API key of
// an agent provider, or nothing for a provider without a key.
[[nodiscard]] std::optional<std::string_view> providerAccount(int provider);

// The screens' chart kind number of a chart kind name ("bar" 0 ... "graph" 6), or nothing.
[[nodiscard]] std::optional<int> chartKind(std::string_view name);

// Patterns with Go's regular-expression semantics, compiled once at start (buildStartupTables).
// Match with RE2::PartialMatch (they are anchored).
[[nodiscard]] const re2::RE2& projectProfileIDPattern();  // a profile id in a project file
[[nodiscard]] const re2::RE2& releaseCheckPattern();      // "checked N orders"
[[nodiscard]] const re2::RE2& issueRepositoryPattern();   // owner/name of the feedback repo
[[nodiscard]] const re2::RE2& draftFilePattern();         // a draft file name

// The texts of the four patterns above, in that order.
[[nodiscard]] std::span<const std::string_view> startupPatterns();

// Compiles every one of `patterns`; the first that does not compile is the error, naming it.
// The program calls it with startupPatterns() before anything else runs and stops with that
// error, so that a bad built-in pattern never waits for its first use.
[[nodiscard]] Status buildStartupTables(
    std::span<const std::string_view> patterns = startupPatterns());

}  // namespace vantel::store
