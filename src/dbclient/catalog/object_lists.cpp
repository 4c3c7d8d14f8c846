// Database names, database switching, the object groups and lists of the Explorer and a
// table's column names.
#include <algorithm>
#include <charconv>

#include "base/text.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/core/client.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

// Answers the Explorer's questions by choosing fixed SQL per dialect and mapping the result
// columns by position. ObjectGroups counts objects per schema and kind, Objects lists one kind,
// and the third column of a list row is the id that a later description query looks up. Counts and
// lists come from separate statements whose filters have to agree, or a group would announce a
// number its list does not show. Catalog reads run inside catalogRead, while WithDatabase just
// prepares a changed profile and opens no connection.
constexpr const char* kNoConnection = "open a SQLite file or PostgreSQL/MySQL connection first";

// User schemas only: the system catalogs, TOAST and every session's temporary schema are left
// out.
#define VANTEL_USER_SCHEMAS \
  "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname !~ '^pg_(toast|temp_)'"

// Returns schema, kind number and count. The numbers go straight into ObjectGroup::Kind: 0
// functions, 1 procedures, 2 triggers, 3 sequences, 4 materialized views, 5 types. Left out are
// internally dependent functions such as range constructors, the triggers behind foreign keys,
// array types and the row type PostgreSQL creates for each table; relkind 'c' keeps composites
// made by CREATE TYPE. The schema filter macro needs pg_namespace under the alias n in each
// branch. Keep these filters in step with postgresList.
constexpr const char* kPostgresGroupsSQL =
    "SELECT n.nspname, CASE WHEN p.prokind = 'p' THEN 1 ELSE 0 END AS kind, count(*)\n"
    "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace\n"
    "WHERE " VANTEL_USER_SCHEMAS
    "\nAND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d WHERE d.classid = "
    "'pg_catalog.pg_proc'::regclass\n"
    "AND d.objid = p.oid AND d.deptype = 'i') GROUP BY 1, 2\n"
    "UNION ALL SELECT n.nspname, 2, count(*) FROM pg_catalog.pg_trigger g\n"
    "JOIN pg_catalog.pg_class t ON t.oid = g.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = "
    "t.relnamespace\n"
    "WHERE NOT g.tgisinternal AND " VANTEL_USER_SCHEMAS
    " GROUP BY 1\n"
    "UNION ALL SELECT n.nspname, CASE c.relkind WHEN 'S' THEN 3 ELSE 4 END, count(*)\n"
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\n"
    "WHERE c.relkind IN ('S', 'm') AND " VANTEL_USER_SCHEMAS
    " GROUP BY 1, 2\n"
    "UNION ALL SELECT n.nspname, 5, count(*) FROM pg_catalog.pg_type t\n"
    "JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace\n"
    "WHERE t.typtype IN ('b', 'c', 'd', 'e', 'r') AND t.typcategory <> 'A'\n"
    "AND (t.typtype <> 'c' OR (SELECT r.relkind FROM pg_catalog.pg_class r WHERE r.oid = "
    "t.typrelid) = 'c') AND " VANTEL_USER_SCHEMAS
    " GROUP BY 1\n"
    "ORDER BY 1, 2";

// Covers the current database alone. Sequences are a MariaDB feature and appear there as tables of
// type SEQUENCE; on MySQL that branch returns no rows.
constexpr const char* kMySQLGroupsSQL =
    "SELECT routine_schema, CASE routine_type WHEN 'PROCEDURE' THEN 1 ELSE 0 END, COUNT(*)\n"
    "FROM information_schema.routines WHERE routine_schema = DATABASE() GROUP BY 1, 2\n"
    "UNION ALL SELECT trigger_schema, 2, COUNT(*) FROM information_schema.triggers WHERE "
    "trigger_schema = DATABASE() GROUP BY 1\n"
    "UNION ALL SELECT table_schema, 3, COUNT(*) FROM information_schema.tables\n"
    "WHERE table_schema = DATABASE() AND table_type = 'SEQUENCE' GROUP BY 1";

// The CASE is repeated in GROUP BY because SQL Server accepts neither a column position nor an
// alias there. FN, IF and TF are the scalar, inline and multi-statement table functions, all
// counted as kind 0.
constexpr const char* kSQLServerGroupsSQL =
    "SELECT s.name, CASE o.type WHEN 'P' THEN 1 ELSE 0 END, COUNT(*)\n"
    "FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
    "WHERE o.type IN ('FN','IF','TF','P') AND o.is_ms_shipped = 0\n"
    "GROUP BY s.name, CASE o.type WHEN 'P' THEN 1 ELSE 0 END\n"
    "UNION ALL SELECT s.name, 2, COUNT(*) FROM sys.objects o JOIN sys.schemas s ON s.schema_id "
    "= o.schema_id\n"
    "WHERE o.type = 'TR' AND o.is_ms_shipped = 0 GROUP BY s.name\n"
    "ORDER BY 1, 2";

// An aggregate without GROUP BY returns one row even for an empty table. HAVING removes that row,
// so a file without triggers has no group.
constexpr const char* kTriggerCountSQL =
    "SELECT 'main', 2, COUNT(*) FROM sqlite_schema WHERE type = 'trigger' HAVING COUNT(*) > 0";

// A null sql means that the dialect has no list for the requested kind; objectListSQL turns it
// into an empty statement.
struct listStatement {
  const char* sql = nullptr;
  std::vector<Arg> args;
};

// The list functions return three columns in a fixed order: schema, label to show and id to look
// up later. Here the id is the plain name, which is what the MySQL queries in describeSQL compare
// with.
listStatement mysqlList(int kind) {
  switch (kind) {
    case kKindFunctions:
    case kKindProcedures:
      return {
          "SELECT routine_schema, routine_name, routine_name FROM "
          "information_schema.routines\n"
          "WHERE routine_schema = DATABASE() AND routine_type = ? ORDER BY routine_name",
          {kind == kKindFunctions ? "FUNCTION" : "PROCEDURE"}};
    case kKindTriggers:
      // The label adds the table, as in "audit (orders)", while the id in the third column stays
      // the bare trigger name. Looking up the label instead would find nothing.
      return {
          "SELECT trigger_schema, CONCAT(trigger_name, ' (', event_object_table, ')'), "
          "trigger_name\n"
          "FROM information_schema.triggers WHERE trigger_schema = DATABASE() ORDER BY "
          "trigger_name",
          {}};
    case kKindSequences:
      return {
          "SELECT table_schema, table_name, table_name FROM information_schema.tables\n"
          "WHERE table_schema = DATABASE() AND table_type = 'SEQUENCE' ORDER BY table_name",
          {}};
    default:
      return {};
  }
}

// The id is the oid as text, since a name is not unique here: functions can be overloaded and two
// tables may have triggers of the same name.
listStatement postgresList(int kind) {
  switch (kind) {
    case kKindFunctions:
    case kKindProcedures:
      // The argument types in the label tell overloads apart, for example f(integer) and f(text).
      // One statement serves both kinds by comparing the test for a procedure with a bound true or
      // false, so aggregates and window functions are listed with the functions.
      return {
          "SELECT n.nspname, p.proname || '(' || "
          "pg_catalog.pg_get_function_identity_arguments(p.oid) || ')', p.oid::text\n"
          "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = "
          "p.pronamespace\n"
          "WHERE " VANTEL_USER_SCHEMAS
          " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d WHERE d.classid = "
          "'pg_catalog.pg_proc'::regclass\n"
          "AND d.objid = p.oid AND d.deptype = 'i') AND (p.prokind = 'p') = $1 ORDER BY 1, 2",
          {kind == kKindProcedures ? "true" : "false"}};
    case kKindTriggers:
      return {
          "SELECT n.nspname, g.tgname || ' (' || t.relname || ')', g.oid::text FROM "
          "pg_catalog.pg_trigger g\n"
          "JOIN pg_catalog.pg_class t ON t.oid = g.tgrelid JOIN pg_catalog.pg_namespace n ON "
          "n.oid = t.relnamespace\n"
          "WHERE NOT g.tgisinternal AND " VANTEL_USER_SCHEMAS " ORDER BY 1, 2",
          {}};
    case kKindSequences:
    case kKindMaterializedViews:
      // relkind has the internal "char" type; casting it to text lets it be compared with an
      // ordinary text parameter, S for sequences or m for materialized views.
      return {
          "SELECT n.nspname, c.relname, c.oid::text FROM pg_catalog.pg_class c\n"
          "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind::text = "
          "$1 AND " VANTEL_USER_SCHEMAS " ORDER BY 1, 2",
          {kind == kKindSequences ? "S" : "m"}};
    case kKindTypes:
      // Uses the same type filters as the count in kPostgresGroupsSQL. Change both together.
      return {
          "SELECT n.nspname, t.typname, t.oid::text FROM pg_catalog.pg_type t\n"
          "JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace WHERE t.typtype IN ('b', "
          "'c', 'd', 'e', 'r') AND t.typcategory <> 'A'\n"
          "AND (t.typtype <> 'c' OR (SELECT r.relkind FROM pg_catalog.pg_class r WHERE r.oid "
          "= t.typrelid) = 'c') AND " VANTEL_USER_SCHEMAS " ORDER BY 1, 2",
          {}};
    default:
      return {};
  }
}

// The id is a name without its schema, so describing an object from this list also needs the
// schema from the first column.
listStatement sqlserverList(int kind) {
  switch (kind) {
    case kKindFunctions:
      return {
          "SELECT s.name, o.name, o.name FROM sys.objects o\n"
          "JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
          "WHERE o.type IN ('FN','IF','TF') AND o.is_ms_shipped = 0 ORDER BY s.name, o.name",
          {}};
    case kKindProcedures:
      return {
          "SELECT s.name, o.name, o.name FROM sys.objects o\n"
          "JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
          "WHERE o.type = 'P' AND o.is_ms_shipped = 0 ORDER BY s.name, o.name",
          {}};
    case kKindTriggers:
      // parent_class 1 restricts the list to triggers on tables and views, in line with the same
      // test in the description query.
      return {
          "SELECT s.name, o.name + ' (' + OBJECT_NAME(t.parent_id) + ')', o.name\n"
          "FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
          "JOIN sys.triggers t ON t.object_id = o.object_id AND t.parent_class = 1\n"
          "WHERE o.type = 'TR' AND o.is_ms_shipped = 0 ORDER BY s.name, o.name",
          {}};
    default:
      return {};
  }
}

#undef VANTEL_USER_SCHEMAS

// Accepts text that is a decimal integer from its first to its last character. "12" gives 12;
// "12x", " 12", an empty text and a number beyond 64 bits all give 0, because from_chars skips no
// blanks and reports overflow as an error.
int64_t decimal(const catalogText& t) {
  int64_t v = 0;
  const char* end = t.text.data() + t.text.size();
  auto [p, ec] = std::from_chars(t.text.data(), end, v);
  return ec == std::errc() && p == end ? v : 0;
}

// Guards against rows shorter than expected. The empty string is static so that a reference to it
// can be returned safely after the call ends.
const std::string& textAt(const catalogRow& row, size_t i) {
  static const std::string empty;
  return i < row.size() ? row[i].text : empty;
}

}  // namespace

Result<std::vector<std::string>> ListDatabases(Client* client, const Context& ctx) {
  if (client == nullptr) return Fail(kNoConnection);
  const std::string& dialect = client->Dialect();
  if (dialect == "sqlite") return Fail("SQLite opens one database file at a time");
  // The statement depends on the dialect, and a null pointer marks one without a database list.
  // The PostgreSQL query leaves out templates and databases that refuse connections, as neither is
  // a useful target for switching.
  const char* sql = dialect == "postgres"
                        ? "SELECT datname FROM pg_database WHERE datistemplate = false AND "
                          "datallowconn = true ORDER BY datname LIMIT 500"
                    : dialect == "mysql" ? "SHOW DATABASES"
                    : dialect == "sqlserver"
                        ? "SELECT name FROM sys.databases WHERE database_id <> 2 AND state_desc "
                          "= 'ONLINE' ORDER BY name"
                        : nullptr;
  if (sql == nullptr) {
    return Fail("listing databases is supported on PostgreSQL, MySQL/MariaDB and SQL Server only");
  }
  // Checked before the read so that a closed session gives its own message and no query is tried.
  if (client->closed()) return Fail(errSessionClosed);
  std::vector<std::string> names;
  Status read = catalogRead(
      *client, ctx, client->QueryTimeout(), [&](const Context& rctx, querier& q) -> Status {
        // Rows are pulled one at a time instead of through catalogRows, so the loop can stop as
        // soon as a limit is reached.
        VANTEL_TRY(auto rows, q.QueryContext(rctx, sql, {}));
        Row row;
        int64_t clipped = 0;
        size_t budget = 0;
        for (;;) {
          VANTEL_TRY(bool more, rows->next(row, clipped));
          if (!more) break;
          std::string name = row.empty() ? std::string() : std::move(row[0].Data);
          // A name is charged six times its length plus 4, so a 10-byte name costs 64. The test
          // comes before the push: the name that would pass the budget, or exceed the permitted
          // count, is dropped and the names so far are returned without an error.
          budget += 6 * name.size() + 4;
          if (names.size() == kDatabaseNames || budget > kDatabaseBudget) break;
          names.push_back(std::move(name));
        }
        return Ok();
      });
  if (!read) return Fail(client->explain(std::move(read).error()));
  return names;
}

// Holds the client in a local variable while the query runs. A workspace without a client passes
// null on and ends in the same message as a missing workspace.
Result<std::vector<std::string>> ListDatabases(Workspace* workspace, const Context& ctx) {
  if (workspace == nullptr) return Fail(kNoConnection);
  auto client = workspace->client();
  return ListDatabases(client.get(), ctx);
}

// Returns a changed copy and leaves the given profile as it was. Only the form of the name is
// checked here; whether the database exists shows when the profile is used to connect.
Result<Profile> WithDatabase(const Profile& profile, std::string_view name) {
  const Engine* engine = EngineByID(profile.Engine);
  if (engine == nullptr || engine->Plugin != nullptr) {
    return Fail("database switching is not supported for this engine");
  }
  if (engine->File()) return Fail(std::string(engine->Name) + " opens one database file at a time");
  // Rejects an empty name as well as one made of blanks, since find_first_not_of returns npos for
  // both. Blanks around a real name are kept, not trimmed.
  if (name.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos) {
    return Fail("enter a database name");
  }
  // The limit counts bytes, not characters: 255 pass and 256 fail. The explicit length 3 is needed
  // because a string_view built from the literal alone would end at its leading NUL and search for
  // nothing.
  if (name.size() >= 256 || !ValidUTF8(name) ||
      name.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return Fail("invalid or oversized database name");
  }
  Profile copy = profile;
  copy.Database = std::string(name);
  return copy;
}

// A dialect that is not named here falls through to the SQLite trigger count.
std::string objectGroupsSQL(std::string_view dialect) {
  return dialect == "postgres"    ? kPostgresGroupsSQL
         : dialect == "mysql"     ? kMySQLGroupsSQL
         : dialect == "sqlserver" ? kSQLServerGroupsSQL
                                  : kTriggerCountSQL;
}

Result<std::vector<ObjectGroup>> ObjectGroups(Client& client, const Context& ctx) {
  const std::string sql = objectGroupsSQL(client.Dialect());
  std::vector<ObjectGroup> groups;
  VANTEL_TRY_STATUS(catalogRead(client, ctx, [&](const Context& rctx, querier& q) -> Status {
    VANTEL_TRY(catalogResult read, catalogRows(rctx, q, kCatalogRowLimit, sql, {}));
    for (const catalogRow& row : read.rows) {
      ObjectGroup g{textAt(row, 0), 0, 0};
      if (row.size() > 1) g.Kind = static_cast<int>(decimal(row[1]));
      if (row.size() > 2) g.Count = decimal(row[2]);
      // Keeps groups with a known kind and at least one object. A count that decimal could not
      // read is 0, so such a row is dropped here too.
      if (g.Kind >= 0 && g.Kind <= 5 && g.Count > 0) groups.push_back(std::move(g));
    }
    return Ok();
  }));
  return groups;
}

// Joins the per-dialect lists behind one call. SQLite needs a single statement and so has no
// function of its own. An empty result means that the kind is not offered.
catalogStatement objectListSQL(std::string_view dialect, int kind) {
  listStatement st = dialect == "mysql"       ? mysqlList(kind)
                     : dialect == "postgres"  ? postgresList(kind)
                     : dialect == "sqlserver" ? sqlserverList(kind)
                                              : listStatement{};
  if (dialect == "sqlite" && kind == kKindTriggers) {
    st.sql =
        "SELECT 'main', name || ' (' || tbl_name || ')', name FROM sqlite_schema WHERE type = "
        "'trigger' ORDER BY name COLLATE BINARY";
  }
  if (st.sql == nullptr) return {};
  return {st.sql, std::move(st.args)};
}

Result<ObjectList> Objects(Client& client, const Context& ctx, int kind) {
  const catalogStatement st = objectListSQL(client.Dialect(), kind);
  ObjectList list;
  // A kind the dialect lacks gives an empty list and success, unlike DescribeObject, which fails
  // for it.
  if (st.SQL.empty()) return list;
  VANTEL_TRY_STATUS(catalogRead(client, ctx, [&](const Context& rctx, querier& q) -> Status {
    VANTEL_TRY(catalogResult read, catalogRows(rctx, q, kCatalogRowLimit, st.SQL, st.Args));
    // Tells the caller that the row limit cut the list, so a partial list can be told from a full
    // one.
    list.Limited = read.limited;
    list.Objects.reserve(read.rows.size());
    for (const catalogRow& row : read.rows) {
      list.Objects.push_back({textAt(row, 0), textAt(row, 1), textAt(row, 2)});
    }
    return Ok();
  }));
  return list;
}

Result<std::vector<std::string>> TableColumns(Client& client, const Context& ctx,
                                              std::string_view table) {
  VANTEL_TRY(Statement st, client.TableStatement(table, true, ""));
  std::vector<std::string> names;
  VANTEL_TRY_STATUS(catalogRead(client, ctx, [&](const Context& rctx, querier& q) -> Status {
    VANTEL_TRY(catalogResult read, catalogRows(rctx, q, kCatalogRowLimit, st.SQL, st.Args));
    // Compares without regard to ASCII case, but lowers just the result's column name, so want
    // must be given in lower case: COLUMN_NAME matches "column_name". The size test comes first
    // because std::equal would otherwise read past the end of a shorter want.
    auto named = [&](std::string_view want) {
      return std::find_if(read.columns.begin(), read.columns.end(), [&](const std::string& c) {
        return c.size() == want.size() &&
               std::equal(c.begin(), c.end(), want.begin(), [](char a, char b) {
                 return std::tolower(static_cast<unsigned char>(a)) == b;
               });
      });
    };
    // The heading of the name column differs between databases, so column_name is tried before
    // name. The order matters if a result has both.
    auto col = named("column_name");
    if (col == read.columns.end()) col = named("name");
    // A result with neither heading yields an empty list, not an error.
    if (col == read.columns.end()) return Ok();
    const size_t i = static_cast<size_t>(col - read.columns.begin());
    for (const catalogRow& row : read.rows) names.push_back(DisplayText(textAt(row, i)));
    return Ok();
  }));
  return names;
}

}  // namespace vantel::db
