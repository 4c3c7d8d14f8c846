// Plain records the database side hands around besides cells and results: stream events,
// catalog table identities, statements ready to run, explain plans, references and export
// progress. Value types; no ownership beyond their own fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbclient/drivers/values.h"

namespace vantel::db {

// One step of a streamed result: "loading", "start" (with Columns), "rows" (with Rows), "end".
struct Event {
  std::string Kind;
  int Set = 0;  // 0-based result-set index
  std::vector<Column> Columns;
  std::vector<Row> Rows;
};

// A catalog table; schema "main" on SQLite.
struct TableIdentity {
  std::string Schema;
  std::string Name;

  friend bool operator==(const TableIdentity&, const TableIdentity&) = default;
};

// A bound argument: a text, or NULL.
using Arg = std::optional<std::string>;

// Row limits of one statement.
inline constexpr int kDefaultRowLimit = 1'000;
inline constexpr int kMaxRowLimit = 100'000;
// Encoded-result budget when a statement sets none (8 MiB).
inline constexpr int64_t kDefaultMaxBytes = 8 * 1024 * 1024;

// A statement ready to run.
struct Statement {
  std::string SQL;
  std::vector<Arg> Args;
  ParamValues Params;
  int Limit = 0;         // rows; 0 = kDefaultRowLimit, at most kMaxRowLimit
  int64_t MaxBytes = 0;  // 0 = kDefaultMaxBytes
  bool Explain = false;
  bool Freeform = false;  // holds user-written SQL (a filter), not only generated text
  bool Typed = false;     // a whole statement as the user or an agent wrote it
  // A table's SELECT built by the table export and read to its end: an engine may fetch its
  // rows in batches rather than one at a time.
  bool Batched = false;
};

struct PlanNode {
  int Parent = -1;  // index of the parent node; -1 for a root
  std::string Title;
  std::string Detail;
};

struct Plan {
  std::vector<PlanNode> Nodes;
  std::string Notice;
};

// A reference from result columns to another table's key.
struct Reference {
  std::string Table;         // the referenced table's key in the catalog list (plain on SQLite)
  std::string Name;          // the referenced table's plain name
  std::vector<int> Sources;  // result columns that hold the key
  std::vector<std::string> Targets;  // referenced column names
  std::string Constraint;
  bool Guess = false;  // inferred from names, not declared

  // Name + "." + target for one target, else Name + " (" + targets joined by ", " + ")".
  [[nodiscard]] std::string Label() const;
  // {"table","name","sources","targets","constraint"? (left out when empty),"guess"? (left out
  // when false)}
  [[nodiscard]] std::string MarshalJSON() const;
};

struct ReferencePreview {
  db::Reference Reference;
  std::string Title;
  std::string Note;
  std::string Filter;
  int64_t Matches = 0;
  ResultSet Result;  // the first row is the looked-up row
};

// Counters an export task writes while other threads read them.
struct ExportProgress {
  std::atomic<int64_t> Rows{0};
  std::atomic<int64_t> Bytes{0};
};

}  // namespace vantel::db
