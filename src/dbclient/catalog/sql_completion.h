// SQL completion for the editor: what kind of word belongs at the caret, and the catalog
// tables, CTEs, columns, foreign-key joins, keywords, functions and snippets that fit it,
// ranked and filtered by what is typed (with tolerance for typos). Never runs the user's SQL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel::db {

class Workspace;

// Items one completion returns at most, and how long its catalog reads may take.
inline constexpr size_t kCompletionItems = 1'000;
inline constexpr Duration kCompletionTimeout = std::chrono::seconds(15);

// A user's named SQL text, as the driver hands it over from the snippet store.
struct Snippet {
  std::string Name;
  std::string SQL;
};

struct SQLSuggestion {
  std::string Label;   // what the list shows
  std::string Detail;  // "keyword", "function", "CTE", "foreign key", a schema, a column type...
  std::string Insert;  // what replaces the range Start..End
};

struct SQLCompletion {
  long Start = 0;  // byte range an accepted item replaces
  long End = 0;
  std::vector<SQLSuggestion> Items;  // best first, at most kCompletionItems
  std::string Notice;                // a line shown under the list, or empty
};

// The completion at byte offset `caret` of `sql` in the workspace's dialect. Reads the
// catalog lists, column metadata of the tables the statement names and the foreign-key
// edges, within kCompletionTimeout.
[[nodiscard]] Result<SQLCompletion> CompleteSQL(Workspace& workspace, const Context& ctx,
                                                std::string_view sql, long caret,
                                                const std::vector<Snippet>& snippets);

}  // namespace vantel::db
