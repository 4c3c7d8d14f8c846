// The privacy rules of a connection: column-name patterns whose values the agent sees as
// "[masked]" and whose names its queries may not use, and table patterns it may not see or name.
// The rules act on names (result columns and the table columns the engine says they read,
// catalog entries, words of SQL text): a filter of what the agent sees and asks for, not a
// database permission. A value read-only after parsing.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/drivers/values.h"

namespace vantel::agent {

// Table names known to the catalog, in lower case.
using TableSet = std::set<std::string, std::less<>>;

// What scan found: the first denied name (empty for none) and the masked column names, each
// once, in order of first appearance; all in lower case.
struct PrivacyScan {
  std::string denied;
  std::vector<std::string> masked;

  friend bool operator==(const PrivacyScan&, const PrivacyScan&) = default;
};

struct Privacy {
  std::vector<std::string> Mask;  // column-name patterns
  std::vector<std::string> Deny;  // table patterns, optionally "schema pattern.table pattern"

  // Whether a mask pattern matches the column name (compared in lower case).
  [[nodiscard]] bool masked(std::string_view column) const;
  // Whether a deny pattern matches the table; an empty schema matches every schema pattern.
  [[nodiscard]] bool denied(std::string_view schema, std::string_view table) const;
  // The denied and masked names the SQL text names in `dialect`. Words that are known table
  // names are never taken for masked columns. Text the SQL reader cannot read is scanned by a
  // plainer word rule, so it is still checked.
  [[nodiscard]] PrivacyScan scan(std::string_view sql, const TableSet& known,
                                 std::string_view dialect) const;
  // The refusal text for the model, empty when the SQL may run.
  [[nodiscard]] std::string refusal(std::string_view sql, const TableSet& known,
                                    std::string_view dialect) const;
  // Whether a result column's values are hidden: its name is masked, or the engine says it
  // reads a masked column or a column of a denied table, whatever its alias. Where the engine
  // does not say (an expression), the name alone decides. A column the engine traces only to a
  // view or a common table expression is hidden whenever there is a rule, as it may carry any
  // column the statement reads, as is one known only by the numbers of its table and column.
  [[nodiscard]] bool hides(const db::Column& column) const;
  // Turns every non-null cell of a hidden column in `rows` into the text "[masked]". The caller
  // passes its own copy of the rows, so the result the user sees keeps its values.
  void mask(const std::vector<db::Column>& columns, std::vector<db::Row>& rows) const;
  // The paragraph for the system prompt; empty without rules.
  [[nodiscard]] std::string Text() const;

  friend bool operator==(const Privacy&, const Privacy&) = default;
};

// The rules from the connection's two setting texts: each split at ",", trimmed, lower-cased,
// pieces that are empty or only "*" dropped, order and duplicates kept. The caller passes the
// default mask text when the user never set one; an empty text set by the user masks nothing.
[[nodiscard]] Privacy ParsePrivacy(std::string_view mask, std::string_view deny);

// Whether `name` matches `pattern`, in which "*" matches any run of characters and every other
// character only itself. Compares exactly: callers lower the name.
[[nodiscard]] bool glob(std::string_view pattern, std::string_view name);

// The text a masked cell carries.
inline constexpr std::string_view kMaskedText = "[masked]";

}  // namespace vantel::agent
