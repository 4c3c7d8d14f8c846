/*
 * Reads a table's columns and indexes from the database catalog into a TableStructure, the
 * baseline against which drafts are later compared. LoadStructure picks a loader by dialect, and
 * the loader runs its catalog queries through structureRows on the reader session. Columns and
 * indexes that cannot be freely edited get a Locked reason. For MySQL, reported values are also
 * turned back into SQL text, because a column change there restates the whole definition. One
 * timeout spans all the catalog queries of a load.
 */
#include <fmt/format.h>

#include <algorithm>

#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/sql/ascii.h"
#include "dbclient/writes/structure.h"

namespace vantel::db {

namespace {

constexpr const char* kSQLiteNote =
    "SQLite renames, adds and drops columns with ALTER TABLE. Changing a type, NOT NULL or "
    "default rebuilds the table: its rows are copied into a new table that replaces it.";
constexpr const char* kPostgresNote =
    "PostgreSQL runs every statement in one transaction: an error rolls the whole draft back.";
constexpr const char* kMySQLNote =
    "MySQL/MariaDB applies the whole draft as one ALTER TABLE, which commits on success; an "
    "error leaves the table unchanged.";

// The loaders read cells by position, so the order of a SELECT list must match the text(r, n)
// calls. pk is the column's 1-based place in the primary key, or 0 outside it; hidden is nonzero
// for generated columns.
constexpr const char* kSQLiteColumns =
    "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) ORDER BY "
    "cid";
constexpr const char* kSQLiteIndexes =
    "SELECT il.name, il.\"unique\", il.origin, il.partial, group_concat(COALESCE(ii.name, "
    "'(expression)'), ', '),\n(SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = "
    "il.name)\nFROM pragma_index_list(?1) il JOIN pragma_index_info(il.name) ii GROUP BY il.name "
    "ORDER BY il.seq";
// The third output column tells the table's own objects from others. The instr test is a plain
// substring match and errs on the wide side: for a table named log, a view that mentions catalog
// is returned too.
constexpr const char* kSQLiteSchema =
    "SELECT type, sql, tbl_name = ?1 FROM sqlite_schema WHERE sql IS NOT NULL AND (tbl_name = ?1 "
    "AND type IN ('table', 'trigger')\nOR type IN ('view', 'trigger') AND tbl_name <> ?1 AND "
    "instr(lower(sql), lower(?1)) > 0)";

// attnum > 0 skips system columns, and attisdropped skips the entries PostgreSQL keeps for dropped
// columns. format_type includes the modifier, as in character varying(20).
constexpr const char* kPostgresColumns =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, "
    "d.adrelid),\nEXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = t.oid AND "
    "i.indisprimary AND a.attnum = ANY (i.indkey)),\na.attidentity::text, "
    "a.attgenerated::text\nFROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class t ON t.oid = "
    "a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace\nLEFT JOIN "
    "pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum\nWHERE n.nspname = "
    "$1 AND t.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
// Bounded by indnkeyatts, the key list leaves out INCLUDE columns. The index's own schema is
// fetched because DROP INDEX later qualifies the name with it.
constexpr const char* kPostgresIndexes =
    "SELECT i.relname, x.indisunique, x.indisprimary,\nEXISTS (SELECT 1 FROM "
    "pg_catalog.pg_constraint c WHERE c.conindid = x.indexrelid AND c.conrelid = t.oid),\n(SELECT "
    "string_agg(pg_get_indexdef(x.indexrelid, k, true), ', ' ORDER BY k) FROM generate_series(1, "
    "x.indnkeyatts) k),\nx.indpred IS NOT NULL, ni.nspname\nFROM pg_catalog.pg_index x JOIN "
    "pg_catalog.pg_class t ON t.oid = x.indrelid JOIN pg_catalog.pg_namespace n ON n.oid = "
    "t.relnamespace\nJOIN pg_catalog.pg_class i ON i.oid = x.indexrelid JOIN "
    "pg_catalog.pg_namespace ni ON ni.oid = i.relnamespace\nWHERE n.nspname = $1 AND t.relname = "
    "$2 ORDER BY i.relname";

constexpr const char* kMySQLColumns =
    "SELECT column_name, column_type, is_nullable, column_default, extra, column_comment, "
    "column_key, collation_name, data_type\nFROM information_schema.columns WHERE table_schema = ? "
    "AND table_name = ? ORDER BY ordinal_position";
constexpr const char* kMySQLIndexes =
    "SELECT index_name, MIN(non_unique), GROUP_CONCAT(COALESCE(column_name, '(expression)') ORDER "
    "BY seq_in_index SEPARATOR ', ')\nFROM information_schema.statistics WHERE table_schema = ? "
    "AND "
    "table_name = ? GROUP BY index_name ORDER BY index_name";

// The text of cell i of a row (empty for NULL or a missing cell).
std::string text(const Row& row, size_t i) {
  if (i >= row.size() || row[i].Kind == Kind::Null) return {};
  return row[i].Data;
}
const Cell& cellAt(const Row& row, size_t i) {
  static const Cell null;
  return i < row.size() ? row[i] : null;
}
bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

Statement read(const char* sql, const std::vector<Arg>& args) {
  Statement st;
  st.SQL = sql;
  st.Args = args;
  st.Limit = kStructureRowLimit;
  return st;
}

Status loadSQLite(Workspace& w, const Context& ctx, const std::vector<Arg>& args,
                  TableStructure& out) {
  VANTEL_TRY(std::vector<Row> columns, structureRows(w, ctx, read(kSQLiteColumns, args)));
  for (const Row& r : columns) {
    StructureColumn c;
    c.Name = text(r, 0);
    c.Type = text(r, 1);
    c.NotNull = cellTrue(cellAt(r, 2));
    c.Default = text(r, 3);
    c.PrimaryKey = text(r, 4) != "0";
    if (text(r, 5) != "0") {
      c.Locked = "generated column";
      c.generated = true;
    }
    out.Columns.push_back(std::move(c));
  }
  VANTEL_TRY(std::vector<Row> indexes, structureRows(w, ctx, read(kSQLiteIndexes, args)));
  for (const Row& r : indexes) {
    StructureIndex x;
    x.Name = text(r, 0);
    x.Unique = cellTrue(cellAt(r, 1));
    const std::string origin = text(r, 2);
    // Origin c, an index from CREATE INDEX, matches neither test and stays unlocked, so a draft
    // may drop it.
    if (origin == "u") x.Locked = "UNIQUE constraint";
    if (origin == "pk") x.Locked = "primary key";
    x.Columns = text(r, 4);
    if (cellTrue(cellAt(r, 3))) x.Columns += " (partial)";
    x.create = text(r, 5);
    out.Indexes.push_back(std::move(x));
  }
  VANTEL_TRY(std::vector<Row> schema, structureRows(w, ctx, read(kSQLiteSchema, args)));
  for (const Row& r : schema) {
    // A row about another object only raises the dependents flag; its SQL is not kept. The table's
    // own CREATE text and triggers are stored in the structure that a rebuild receives.
    if (!cellTrue(cellAt(r, 2))) {
      out.dependents = true;
    } else if (text(r, 0) == "table") {
      out.create = text(r, 1);
    } else {
      out.triggers.push_back(text(r, 1));
    }
  }
  return Ok();
}

Status loadPostgres(Workspace& w, const Context& ctx, const std::vector<Arg>& args,
                    TableStructure& out) {
  VANTEL_TRY(std::vector<Row> columns, structureRows(w, ctx, read(kPostgresColumns, args)));
  for (const Row& r : columns) {
    StructureColumn c;
    c.Name = text(r, 0);
    c.Type = text(r, 1);
    c.NotNull = cellTrue(cellAt(r, 2));
    c.Default = text(r, 3);
    c.PrimaryKey = cellTrue(cellAt(r, 4));
    // attidentity and attgenerated are empty strings for ordinary columns. For a generated column
    // pg_attrdef holds the generation expression, which is not a default, so Default is cleared.
    if (!text(r, 5).empty()) {
      c.Locked = "identity column";
    } else if (!text(r, 6).empty()) {
      c.Locked = "generated column";
      c.Default.clear();
    }
    out.Columns.push_back(std::move(c));
  }
  VANTEL_TRY(std::vector<Row> indexes, structureRows(w, ctx, read(kPostgresIndexes, args)));
  for (const Row& r : indexes) {
    StructureIndex x;
    x.Name = text(r, 0);
    x.Unique = cellTrue(cellAt(r, 1));
    if (cellTrue(cellAt(r, 2))) {
      x.Locked = "primary key";
    } else if (cellTrue(cellAt(r, 3))) {
      x.Locked = "constraint";
    }
    x.Columns = text(r, 4);
    if (cellTrue(cellAt(r, 5))) x.Columns += " (partial)";
    x.schema = text(r, 6);
    out.Indexes.push_back(std::move(x));
  }
  return Ok();
}

Status loadMySQL(Workspace& w, const Context& ctx, const std::vector<Arg>& args,
                 TableStructure& out) {
  VANTEL_TRY(std::vector<Row> version, structureRows(w, ctx, read("SELECT VERSION()", {})));
  const bool mariadb = !version.empty() && contains(asciiLower(text(version[0], 0)), "mariadb");
  // The session's quoting rule decides how string literals carry a backslash.
  VANTEL_TRY(std::vector<Row> mode, structureRows(w, ctx, read("SELECT @@SESSION.sql_mode", {})));
  // An empty result counts as backslash escapes being on, which is how the server behaves unless
  // the mode is set.
  const bool backslash = mode.empty() || !contains(text(mode[0], 0), "NO_BACKSLASH_ESCAPES");
  VANTEL_TRY(std::vector<Row> columns, structureRows(w, ctx, read(kMySQLColumns, args)));
  for (const Row& r : columns) {
    StructureColumn c;
    const std::string extraRead = text(r, 4);
    const std::string extra = asciiLower(extraRead);
    c.Name = text(r, 0);
    c.Type = text(r, 1);
    c.NotNull = text(r, 2) == "NO";
    c.PrimaryKey = text(r, 6) == "PRI";
    c.Default = mysqlDefault(cellAt(r, 3), extra, mariadb, asciiLower(text(r, 8)), backslash);
    // Whole phrases are matched because MySQL also writes DEFAULT_GENERATED for an ordinary column
    // with an expression default; a search for "generated" alone would lock that column.
    for (const char* word :
         {"virtual generated", "stored generated", "persistent generated", "invisible"}) {
      if (contains(extra, word)) c.Locked = "generated or invisible column";
    }
    // CHANGE COLUMN loses whatever it does not restate, so collate and tail carry attributes the
    // draft has no field for. collate is separate because it goes right after the type and is left
    // out for some type changes.
    if (cellAt(r, 7).Kind != Kind::Null) c.collate = " COLLATE " + text(r, 7);
    if (contains(extra, "auto_increment")) c.tail += " AUTO_INCREMENT";
    // The search uses the lower-cased copy but the value is cut from the original; ASCII lowering
    // keeps the offsets equal. 10 is the length of "on update ", so "DEFAULT_GENERATED on update
    // CURRENT_TIMESTAMP(3)" adds " ON UPDATE CURRENT_TIMESTAMP(3)".
    if (const size_t at = extra.find("on update "); at != std::string::npos) {
      c.tail += " ON UPDATE ";
      c.tail += asciiTrim(std::string_view(extraRead).substr(at + 10));
    }
    if (const std::string comment = text(r, 5); !comment.empty()) {
      c.tail += " COMMENT " + mysqlString(comment, backslash);
    }
    out.Columns.push_back(std::move(c));
  }
  VANTEL_TRY(std::vector<Row> indexes, structureRows(w, ctx, read(kMySQLIndexes, args)));
  for (const Row& r : indexes) {
    StructureIndex x;
    x.Name = text(r, 0);
    x.Unique = text(r, 1) == "0";
    x.Columns = text(r, 2);
    if (x.Name == "PRIMARY") x.Locked = "primary key";
    out.Indexes.push_back(std::move(x));
  }
  return Ok();
}

// MariaDB reports a text default with backslash escapes whatever the session's mode; under
// NO_BACKSLASH_ESCAPES it must be written again in the session's own quoting. Texts that are not
// one string literal (expressions, numbers) stay as reported.
std::string mariadbLiteral(const std::string& reported) {
  if (reported.size() < 2 || reported.front() != '\'' || reported.back() != '\'') return reported;
  std::string text;
  const std::string_view inner = std::string_view(reported).substr(1, reported.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    // A lone quote inside means the text is more than one literal, as in 'a' + 'b', so it is
    // returned untouched. A doubled quote counts as one character.
    if (c == '\'') {
      if (i + 1 >= inner.size() || inner[i + 1] != '\'') return reported;
      text += '\'';
      ++i;
    } else if (c == '\\' && i + 1 < inner.size()) {
      const char e = inner[++i];
      switch (e) {
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        case 'r':
          text += '\r';
          break;
        case 'b':
          text += '\b';
          break;
        case '0':
          text += '\0';
          break;
        case 'Z':
          text += '\x1a';
          break;
        // MySQL reads \% and \_ as two characters each, so the backslash is kept here; the default
        // branch drops it and keeps the character after it.
        case '%':
        case '_':
          text += '\\';
          text += e;
          break;
        default:
          text += e;
      }
    } else {
      text += c;
    }
  }
  // Only quotes are doubled now: the reported 'a\'b\\c' decodes to a'b\c and is written as
  // 'a''b\c'.
  return mysqlString(text, false);
}

}  // namespace

// Accepts the spellings different databases use, such as 1 from SQLite and t from PostgreSQL; NULL
// and any other text are false.
bool cellTrue(const Cell& cell) {
  if (cell.Kind == Kind::Null) return false;
  const std::string t = asciiLower(cell.Data);
  return t == "1" || t == "t" || t == "y" || t == "yes" || t == "true";
}

// Doubling quotes works in either SQL mode, but a backslash may be doubled only when the session
// treats it as an escape: a\b becomes 'a\\b' with escapes and 'a\b' without.
std::string mysqlString(std::string_view text, bool backslashEscapes) {
  std::string out = "'";
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\' && backslashEscapes) out += '\\';
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// An empty result means the column has no default, whereas an empty-string default comes back from
// MySQL as two quotes. extra and dataType must already be lower-case, since they are compared as
// given.
std::string mysqlDefault(const Cell& columnDefault, std::string_view extra, bool mariadb,
                         std::string_view dataType, bool backslashEscapes) {
  if (columnDefault.Kind == Kind::Null) return {};
  const std::string& t = columnDefault.Data;
  if (mariadb) {
    // MariaDB reports defaults as SQL text: a nullable column without one reads as the bare word
    // NULL, while the string default 'null' arrives in quotes and is kept.
    if (asciiLower(t) == "null") return {};
    return backslashEscapes ? t : mariadbLiteral(t);
  }
  if (contains(extra, "default_generated")) {
    std::string upper = t;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // MySQL takes CURRENT_TIMESTAMP and NOW() bare but wants other expression defaults in
    // parentheses, so uuid() becomes (uuid()).
    if (t.starts_with("(") || upper.starts_with("CURRENT_TIMESTAMP") || upper.starts_with("NOW(")) {
      return t;
    }
    return "(" + t + ")";
  }
  static constexpr std::string_view kNumeric[] = {"bit",     "int",     "real",     "float",
                                                  "bigint",  "double",  "decimal",  "integer",
                                                  "numeric", "tinyint", "smallint", "mediumint"};
  // MySQL reports literals without quotes, so the type decides: 5 stays 5 for an int column and
  // becomes '5' for a varchar. A bit default such as b'1' is already a literal.
  if (std::find(std::begin(kNumeric), std::end(kNumeric), dataType) != std::end(kNumeric)) {
    const bool number = !t.empty() && t.find_first_not_of("0123456789.-+eE") == std::string::npos;
    if (number || t.starts_with("b'")) return t;
  }
  return mysqlString(t, backslashEscapes);
}

// The check on the character after the word stops mere prefixes from matching: varchar(20) is text
// because "(" follows, whereas "textual" would not match "text".
bool mysqlText(std::string_view type) {
  const std::string t = asciiLower(asciiTrim(type));
  for (std::string_view word :
       {"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "enum", "set"}) {
    if (t == word) return true;
    if (t.size() > word.size() && t.starts_with(word) &&
        (t[word.size()] == '(' || t[word.size()] == ' ' || t[word.size()] == '\t')) {
      return true;
    }
  }
  return false;
}

Result<std::vector<Row>> structureRows(Workspace& w, const Context& ctx,
                                       const Statement& statement) {
  std::shared_ptr<Session> reader = w.reader();
  if (!reader) return Fail("open a SQLite file or PostgreSQL/MySQL connection first");
  Statement st = statement;
  st.Limit = kStructureRowLimit;
  std::vector<Row> rows;
  EventHandler collect = [&rows](const Context&, const Event& e) -> Status {
    if (e.Kind == "rows") rows.insert(rows.end(), e.Rows.begin(), e.Rows.end());
    return Ok();
  };
  VANTEL_TRY(QuerySummary summary, reader->query(ctx, false, Duration::zero(), collect, st));
  // A cut-off result or shortened cell is an error, since a plan built on a partial column list or
  // a clipped trigger text would carry that loss into the table.
  if (!summary.Complete || summary.ClippedCells > 0) {
    return Fail("the table's structure is too large to edit here");
  }
  return rows;
}

Result<TableStructure> LoadStructure(Workspace& w, const Context& parent, std::string_view table) {
  std::shared_ptr<Client> client = w.client();
  if (!client || !w.reader()) {
    return Fail("open a SQLite file or PostgreSQL/MySQL connection first");
  }
  const std::string& dialect = client->Dialect();
  if (dialect == "sqlserver") {
    return Fail(
        "the structure editor does not support SQL Server yet; write explicit ALTER TABLE "
        "statements in the SQL scratchpad instead");
  }
  auto [ctx, cancel] = WithTimeout(parent, client->QueryTimeout());
  // Just the bound arguments of this statement are used. The loaders' queries depend on their
  // order: schema first and table second for PostgreSQL and MySQL.
  VANTEL_TRY(Statement columns, client->TableStatement(table, true, ""));
  TableStructure out;
  out.Table = std::string(table);
  if (dialect == "sqlite") {
    VANTEL_TRY_STATUS(loadSQLite(w, ctx, columns.Args, out));
    out.Note = kSQLiteNote;
  } else if (dialect == "postgres") {
    VANTEL_TRY_STATUS(loadPostgres(w, ctx, columns.Args, out));
    out.Note = kPostgresNote;
  } else if (dialect == "mysql") {
    VANTEL_TRY_STATUS(loadMySQL(w, ctx, columns.Args, out));
    out.Note = kMySQLNote;
  } else {
    return Fail("open a SQLite file or PostgreSQL/MySQL connection first");
  }
  if (out.Columns.empty()) {
    return Fail(
        "no columns are visible for this table; it may be a view, or catalog privileges "
        "hide it");
  }
  return out;
}

}  // namespace vantel::db
