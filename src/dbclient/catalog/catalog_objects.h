// The Explorer's catalog: the databases of a server, a profile switched to another database,
// the schema objects other than tables (counts per schema and kind, the objects of one kind),
// the column names of a table, and an object's description with its definition. Every read
// goes through catalogRead; nothing here writes or holds state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/catalog_read.h"
#include "dbclient/drivers/profile.h"

namespace vantel::db {

class Client;
class Workspace;

// Object kinds besides tables.
inline constexpr int kKindFunctions = 0;
inline constexpr int kKindProcedures = 1;
inline constexpr int kKindTriggers = 2;
inline constexpr int kKindSequences = 3;
inline constexpr int kKindMaterializedViews = 4;
inline constexpr int kKindTypes = 5;

// Database names a list keeps, and its text budget (each name costs 6 × its bytes + 4).
inline constexpr size_t kDatabaseNames = 500;
inline constexpr size_t kDatabaseBudget = 1'048'576;

// One first-level entry of the object tree: `Count` (> 0) objects of `Kind` in `Schema`.
struct ObjectGroup {
  std::string Schema;
  int Kind = 0;
  int64_t Count = 0;
  friend bool operator==(const ObjectGroup&, const ObjectGroup&) = default;
};

// One object of a kind's list. `ID` describes it: the oid as text on PostgreSQL, else the
// plain name (a trigger's own name).
struct SchemaObject {
  std::string Schema;
  std::string Name;
  std::string ID;
  friend bool operator==(const SchemaObject&, const SchemaObject&) = default;
};

struct ObjectList {
  std::vector<SchemaObject> Objects;
  bool Limited = false;
};

// The server's database names, at most kDatabaseNames, in the server's order. `client` may be
// null ("open a SQLite file or PostgreSQL/MySQL connection first").
[[nodiscard]] Result<std::vector<std::string>> ListDatabases(Client* client, const Context& ctx);
[[nodiscard]] Result<std::vector<std::string>> ListDatabases(Workspace* workspace,
                                                             const Context& ctx);

// A copy of `profile` naming database `name` exactly as given; the profile is not changed.
[[nodiscard]] Result<Profile> WithDatabase(const Profile& profile, std::string_view name);

[[nodiscard]] Result<std::vector<ObjectGroup>> ObjectGroups(Client& client, const Context& ctx);
// The objects of `kind`; a kind the dialect does not list gives none without a read.
[[nodiscard]] Result<ObjectList> Objects(Client& client, const Context& ctx, int kind);
// The column names of a catalog table key, made printable.
[[nodiscard]] Result<std::vector<std::string>> TableColumns(Client& client, const Context& ctx,
                                                            std::string_view table);

// What the detail pane shows of an object. `Definition` holds at most 60,000 bytes of the
// object's text plus the clip line.
struct ObjectDetail {
  std::vector<std::pair<std::string, std::string>> Properties;
  std::string Definition;
  std::string Note;
};

// Properties are cut at this many bytes, a definition at kDefinitionBytes.
inline constexpr size_t kPropertyBytes = 2'048;
inline constexpr size_t kDefinitionBytes = 60'000;

[[nodiscard]] Result<ObjectDetail> DescribeObject(Client& client, const Context& ctx, int kind,
                                                  std::string_view schema, std::string_view name,
                                                  std::string_view id);

// A MySQL/MariaDB routine rebuilt from information_schema inside a catalog read: `row` is the
// first row of the routine statement by column name. Gives the properties, definition and note.
struct routineRow {
  std::vector<std::pair<std::string, catalogText>> columns;
  [[nodiscard]] const catalogText& operator[](std::string_view name) const;
};
[[nodiscard]] Result<ObjectDetail> mysqlRoutine(const Client& client, const Context& ctx,
                                                querier& q, std::string_view id, int kind,
                                                const routineRow& row);

// Timing and Event of a SQLite trigger's creation text ("BEFORE (default)" without a timing
// word, "UPDATE OF a, b" with the column names as written); false when the text does not match.
[[nodiscard]] bool sqliteTriggerParts(std::string_view sql, std::string& timing,
                                      std::string& event);

// A catalog statement with its arguments; empty SQL when the dialect has none for the kind.
struct catalogStatement {
  std::string SQL;
  std::vector<Arg> Args;
};
// The statement of `ObjectGroups`, of `Objects` (kind) and of `DescribeObject` on `dialect`.
[[nodiscard]] std::string objectGroupsSQL(std::string_view dialect);
[[nodiscard]] catalogStatement objectListSQL(std::string_view dialect, int kind);
[[nodiscard]] catalogStatement describeSQL(std::string_view dialect, int kind,
                                           std::string_view schema, std::string_view name,
                                           std::string_view id);

}  // namespace vantel::db
