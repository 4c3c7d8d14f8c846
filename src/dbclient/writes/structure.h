// Structure changes: a table's loaded structure, the structure editor's draft, the plan that
// turns a draft (or a new table's column drafts) into DDL for the dialect, the SQLite table
// rebuild for changes SQLite cannot make in place, and the run of a reviewed plan.
//
// Planning is pure and cheap enough to run every frame; loading and applying run on the tab's
// request worker.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/records.h"
#include "dbclient/drivers/values.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/sql_lexer.h"
#include "dbclient/writes/script_run.h"

namespace vantel::db {

// Most columns a new table's draft may have.
inline constexpr size_t kMaxCreateColumns = 256;
// Most rows one structure read may return.
inline constexpr int kStructureRowLimit = 10'000;

// One row of the create-table form; texts as typed (trimmed when planned).
struct CreateColumnDraft {
  std::string Name;
  std::string Type;
  std::string Default;
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
};

// One loaded column.
struct StructureColumn {
  std::string Name;
  std::string Type;     // as the catalog renders it; may be empty on SQLite
  std::string Default;  // an SQL expression ready to follow DEFAULT; empty for none
  bool NotNull = false;
  bool PrimaryKey = false;
  std::string Locked;      // why it may be dropped but not changed; empty when it may
  std::string collate;     // MySQL: " COLLATE name" or empty
  std::string tail;        // MySQL: " AUTO_INCREMENT", " ON UPDATE ...", " COMMENT '...'"
  bool generated = false;  // SQLite: hidden or generated
};

// One loaded index.
struct StructureIndex {
  std::string Name;
  std::string Columns;  // key columns joined with ", "; " (partial)" for a partial index
  bool Unique = false;
  std::string Locked;  // the constraint it backs, which forbids dropping it here
  std::string schema;  // PostgreSQL: the index's schema
  std::string create;  // SQLite: its CREATE INDEX; empty for a constraint's index
};

// A table's loaded structure.
struct TableStructure {
  std::string Table;  // SQLite: bare name; elsewhere the quoted schema "." quoted table
  std::vector<StructureColumn> Columns;
  std::vector<StructureIndex> Indexes;
  std::string Note;                   // how the engine applies a draft
  std::string create;                 // SQLite: the stored CREATE TABLE
  std::vector<std::string> triggers;  // SQLite: CREATE TRIGGER statements on this table
  bool dependents = false;  // SQLite: a view or another table's trigger mentions the table
};

// One column row of the structure editor's draft.
struct ColumnDraft {
  int Original = -1;  // position in the loaded Columns; -1 for a new column
  bool Drop = false;
  std::string Name;
  std::string Type;
  std::string Default;
  bool NotNull = false;
};

// One index row of the draft. A loaded index can only be kept or dropped.
struct IndexDraft {
  int Original = -1;  // position in the loaded Indexes; -1 for a new index
  bool Drop = false;
  std::string Name;
  std::string Columns;  // comma-separated column names (new indexes)
  bool Unique = false;
};

// One column the plan touches; a dropped one carries its row with Drop set and no flag.
struct columnChange {
  ColumnDraft draft;                     // trimmed
  const StructureColumn* old = nullptr;  // absent for a new column
  bool renamed = false;
  bool retyped = false;
  bool nulls = false;
  bool defaults = false;
  bool add = false;
};

// One index the plan drops or creates.
struct indexChange {
  IndexDraft draft;
  const StructureIndex* old = nullptr;  // a dropped index
  std::vector<std::string> columns;     // a new index: quoted column names in typed order
};

// A planned structure change (also a new table's plan).
struct StructurePlan {
  std::string Table;
  std::vector<ScriptStatement> Statements;
  std::string SQL;  // the script shown for review
  bool Rebuild = false;
  int Changes = 0;
  std::vector<std::string> Dropped;  // loaded names of dropped columns
  std::string Summary;
  std::string Warning;
};

// --- create table ---

// The CREATE TABLE plan of a new table's draft; no plan on error.
[[nodiscard]] Result<StructurePlan> PlanCreateTable(std::string_view dialect,
                                                    std::string_view schema, std::string_view table,
                                                    const std::vector<CreateColumnDraft>& columns);

// --- loading ---

// Reads the table's structure; on error nothing of it may be used.
[[nodiscard]] Result<TableStructure> LoadStructure(Workspace& workspace, const Context& ctx,
                                                   std::string_view table);
// One catalog read of the load on the tab's read session: at most 10,000 rows, and no clipped
// cell or cut result ("the table's structure is too large to edit here").
[[nodiscard]] Result<std::vector<Row>> structureRows(Workspace& workspace, const Context& ctx,
                                                     const Statement& statement);
// Whether a cell reads as true ("1", "t", "y", "yes", "true" in any case; false for NULL).
[[nodiscard]] bool cellTrue(const Cell& cell);
// A MySQL or MariaDB information_schema default as an SQL expression (empty for none).
// `backslashEscapes` is off under the server's NO_BACKSLASH_ESCAPES mode.
[[nodiscard]] std::string mysqlDefault(const Cell& columnDefault, std::string_view extra,
                                       bool mariadb, std::string_view dataType,
                                       bool backslashEscapes = true);
// A MySQL string literal; backslashes doubled only where the server reads them as escapes.
[[nodiscard]] std::string mysqlString(std::string_view text, bool backslashEscapes = true);
// Whether a MySQL type is a text type (char, varchar, the texts, enum, set).
[[nodiscard]] bool mysqlText(std::string_view type);

// --- plans ---

// The plan of a structure draft against the loaded structure; runs no SQL.
[[nodiscard]] Result<StructurePlan> PlanStructure(std::string_view dialect,
                                                  const std::vector<ColumnDraft>& columns,
                                                  const std::vector<IndexDraft>& indexes,
                                                  const TableStructure& loaded);

// --- SQLite rebuild ---

using quoteFunc = std::function<std::string(std::string_view)>;
using columnDefinitionFunc = std::function<std::string(const ColumnDraft&)>;

// One constraint clause of a column definition: its first word upper-cased, and its text.
struct columnSegment {
  std::string kind;
  std::string text;
  size_t first = 0;  // its tokens in the definition's tokens: [first, last)
  size_t last = 0;
};

// The statements that rebuild a SQLite table with the changes applied, or a refusal.
[[nodiscard]] Result<std::vector<std::string>> sqliteRebuild(
    const std::vector<columnChange>& changes, const std::set<std::string>& droppedIndexes,
    const quoteFunc& quote, const columnDefinitionFunc& definition, const TableStructure& loaded);

struct tableItems {
  std::vector<std::string> items;  // top-level items between the outer parentheses, trimmed
  std::string tail;                // everything after the closing parenthesis
};
[[nodiscard]] Result<tableItems> sqliteTableItems(std::string_view create);

struct columnParts {
  std::string name;
  std::string type;
  std::vector<columnSegment> segments;
};
[[nodiscard]] columnParts sqliteColumnParts(std::string_view definition,
                                            const std::vector<sqlToken>& tokens);

// The name an identifier token stands for.
[[nodiscard]] std::string identifierText(std::string_view source, const sqlToken& token);

struct renamedText {
  std::string text;
  std::string dropped;  // the first dropped column named, as written; empty for none
};
// Rewrites renamed column names (keys lower-cased) and finds dropped ones (lower-cased).
[[nodiscard]] renamedText renameIdentifiers(std::string_view sql,
                                            const std::map<std::string, std::string>& renames,
                                            const std::set<std::string>& dropped,
                                            const quoteFunc& quote);
// The same over ready tokens of `source` (offsets into it), for text already tokenized.
[[nodiscard]] renamedText renameTokens(std::string_view source, std::span<const sqlToken> tokens,
                                       const std::map<std::string, std::string>& renames,
                                       const std::set<std::string>& dropped,
                                       const quoteFunc& quote);

// --- applying ---

// Runs a reviewed plan on the writer through Run All and tells the outcome in one sentence.
[[nodiscard]] ScriptResult ApplyStructure(Workspace& workspace, const Context& ctx,
                                          const StructurePlan& plan);

}  // namespace vantel::db
