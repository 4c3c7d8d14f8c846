// Object descriptions: one catalog read per object, its properties, its definition (the
// database's own creation text where it keeps one, else rebuilt from catalog columns) and a
// note on how far the text can be trusted.
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/core/client.h"
#include "dbclient/core/table_statement.h"

namespace vantel::db {

namespace {

// Picks one catalog query from the dialect and kind, reads a single row and splits it into display
// properties and a definition text. describeSQL supplies the statement, DescribeObject runs it,
// and complete adds what the row does not give directly: parsed SQLite trigger parts, rebuilt
// MySQL statements or an explaining note. Column aliases tie these steps together: an alias
// becomes the property name and the column called definition becomes the text, so renaming one in
// the SQL affects the lookups in C++. Clipping comes last, once parsing and rebuilding have seen
// the full definition.
constexpr const char* kNoKind = "this database has no such object kind";
constexpr const char* kGone =
    "the object no longer exists or is not visible to this account; refresh the catalog";
constexpr const char* kRebuiltNote =
    "Reconstructed from information_schema; DEFINER and character set clauses are omitted.";
constexpr const char* kClipLine = "\n-- Definition clipped to 60,000 bytes.\n";

// The lowercase aliases are lookup keys: mysqlRoutine finds columns through routineRow, which
// compares names exactly, and a server may report information_schema columns in upper case. The
// body is called routine_definition rather than definition, so DescribeObject does not take it for
// finished text. Filtering on routine_type matters because a function and a procedure may share
// one name.
constexpr const char* kMySQLRoutineSQL =
    "SELECT routine_type AS routine_type, dtd_identifier AS dtd_identifier, routine_definition "
    "AS routine_definition,\n"
    "is_deterministic AS is_deterministic, sql_data_access AS sql_data_access, security_type AS "
    "security_type,\n"
    "definer AS definer, routine_comment AS routine_comment FROM information_schema.routines\n"
    "WHERE routine_schema = DATABASE() AND routine_name = ? AND routine_type = ?";
// The double quotes around the aliases are turned into backquotes by backquoted before use.
// Timing, Event and Table are read back by those names when complete rebuilds the CREATE TRIGGER
// text; definition holds just the trigger body at this stage.
constexpr const char* kMySQLTriggerSQL =
    "SELECT event_object_table AS \"Table\", action_timing AS \"Timing\", event_manipulation AS "
    "\"Event\",\n"
    "CONCAT('FOR EACH ', action_orientation) AS \"Level\", action_order AS \"Order\", definer AS "
    "\"Definer\",\n"
    "action_statement AS definition FROM information_schema.triggers WHERE trigger_schema = "
    "DATABASE() AND trigger_name = ?";
// Ends at FROM because a sequence is read like a table and a table name cannot be a bound
// parameter; describeSQL appends the quoted schema and name. The yes/no text of Cycle is compared
// again in complete.
constexpr const char* kMySQLSequenceSQL =
    "SELECT start_value AS \"Start\", increment AS \"Increment\", minimum_value AS \"Minimum\",\n"
    "maximum_value AS \"Maximum\", cache_size AS \"Cache\", IF(cycle_option, 'yes', 'no') AS "
    "\"Cycle\",\n"
    "next_not_cached_value AS \"Next uncached value\" FROM ";
// Position 0 in information_schema.parameters is a function's return value, so the filter keeps it
// out of the argument list. The order by position is the order of the rebuilt signature.
constexpr const char* kMySQLParametersSQL =
    "SELECT parameter_mode, parameter_name, dtd_identifier\n"
    "FROM information_schema.parameters WHERE specific_schema = DATABASE() AND specific_name = ? "
    "AND routine_type = ?\n"
    "AND ordinal_position > 0 ORDER BY ordinal_position";

constexpr const char* kSQLiteTriggerSQL =
    "SELECT tbl_name AS \"Table\", sql AS definition FROM sqlite_schema WHERE type = 'trigger' "
    "AND name = ?";

constexpr const char* kSQLServerRoutineSQL =
    "SELECT o.type_desc AS \"Type\", o.create_date AS \"Created\", o.modify_date AS "
    "\"Modified\", m.definition AS definition\n"
    "FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
    "JOIN sys.sql_modules m ON m.object_id = o.object_id\n"
    "WHERE s.name = @p1 AND o.name = @p2";
// One row per trigger with all its events joined (a row per event would show only one), found
// by its quoted schema-qualified name so that dots, brackets or blanks in a name cannot point
// OBJECT_ID at another object.
constexpr const char* kSQLServerTriggerSQL =
    "SELECT QUOTENAME(OBJECT_SCHEMA_NAME(t.parent_id)) + '.' + QUOTENAME(OBJECT_NAME(t.parent_id)) "
    "AS \"Table\",\n"
    "STUFF((SELECT ' OR ' + te.type_desc FROM sys.trigger_events te WHERE te.object_id = "
    "t.object_id ORDER BY te.type FOR XML PATH('')), 1, 4, '') AS \"Event\", CASE WHEN "
    "t.is_disabled = 1 THEN 'yes' ELSE 'no' END AS \"Disabled\",\n"
    "m.definition AS definition\n"
    "FROM sys.triggers t JOIN sys.sql_modules m ON m.object_id = t.object_id\n"
    "WHERE t.object_id = OBJECT_ID(@p1) AND t.parent_class = 1";

// The definition is left NULL for kinds other than plain functions and procedures, since
// pg_get_functiondef raises an error for an aggregate and would fail the whole read. complete
// turns that NULL into a note. The oid arrives as text, hence the cast through text to oid.
constexpr const char* kPostgresRoutineSQL =
    "SELECT CASE p.prokind WHEN 'a' THEN 'aggregate' WHEN 'w' THEN 'window function' WHEN 'p' "
    "THEN 'procedure' ELSE 'function' END AS \"Kind\",\n"
    "pg_catalog.pg_get_function_arguments(p.oid) AS \"Arguments\",\n"
    "CASE WHEN p.prokind <> 'p' THEN pg_catalog.pg_get_function_result(p.oid) END AS "
    "\"Returns\",\n"
    "l.lanname AS \"Language\",\n"
    "CASE WHEN p.prokind <> 'p' THEN CASE p.provolatile WHEN 'i' THEN 'immutable' WHEN 's' THEN "
    "'stable' ELSE 'volatile' END END AS \"Volatility\",\n"
    "CASE WHEN p.prosecdef THEN 'definer' ELSE 'invoker' END AS \"Security\",\n"
    "pg_catalog.pg_get_userbyid(p.proowner) AS \"Owner\",\n"
    "pg_catalog.obj_description(p.oid, 'pg_proc') AS \"Comment\",\n"
    "CASE WHEN p.prokind IN ('f', 'p') THEN pg_catalog.pg_get_functiondef(p.oid) END AS "
    "definition\n"
    "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_language l ON l.oid = p.prolang\n"
    "WHERE p.oid = $1::text::oid";

// tgtype is a bit mask. A value of 23 is 16 + 4 + 2 + 1, which gives BEFORE, INSERT OR UPDATE and
// FOR EACH ROW. Events whose bit is clear produce NULL array entries, and array_to_string skips
// those, so no stray OR appears.
constexpr const char* kPostgresTriggerSQL =
    "SELECT format('%I.%I', n.nspname, t.relname) AS \"Table\",\n"
    "CASE WHEN g.tgtype & 2 <> 0 THEN 'BEFORE' WHEN g.tgtype & 64 <> 0 THEN 'INSTEAD OF' ELSE "
    "'AFTER' END AS \"Timing\",\n"
    "array_to_string(ARRAY[CASE WHEN g.tgtype & 4 <> 0 THEN 'INSERT' END, CASE WHEN g.tgtype & "
    "16 <> 0 THEN 'UPDATE' END,\n"
    "CASE WHEN g.tgtype & 8 <> 0 THEN 'DELETE' END, CASE WHEN g.tgtype & 32 <> 0 THEN "
    "'TRUNCATE' END], ' OR ') AS \"Event\",\n"
    "CASE WHEN g.tgtype & 1 <> 0 THEN 'FOR EACH ROW' ELSE 'FOR EACH STATEMENT' END AS "
    "\"Level\",\n"
    "g.tgfoid::regprocedure::text AS \"Function\",\n"
    "CASE g.tgenabled WHEN 'D' THEN 'disabled' WHEN 'R' THEN 'replica only' WHEN 'A' THEN "
    "'always' ELSE 'enabled' END AS \"Enabled\",\n"
    "pg_catalog.obj_description(g.oid, 'pg_trigger') AS \"Comment\",\n"
    "pg_catalog.pg_get_triggerdef(g.oid, true) || ';' AS definition\n"
    "FROM pg_catalog.pg_trigger g JOIN pg_catalog.pg_class t ON t.oid = g.tgrelid\n"
    "JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace\n"
    "WHERE g.oid = $1::text::oid";

// The owning column is found through pg_depend: 'a' marks a serial or OWNED BY link, 'i' an
// identity column. Without such a link the subquery gives NULL and the property is dropped.
// pg_sequences is joined with LEFT JOIN so that a missing row there does not hide the sequence,
// and a NULL last value is spelled out as text so that it still shows.
constexpr const char* kPostgresSequenceSQL =
    "SELECT COALESCE(q.last_value::text, 'NULL') AS \"Last value\",\n"
    "pg_catalog.format_type(s.seqtypid, NULL) AS \"Type\",\n"
    "s.seqstart::text AS \"Start\", s.seqincrement::text AS \"Increment\", s.seqmin::text AS "
    "\"Minimum\",\n"
    "s.seqmax::text AS \"Maximum\", s.seqcache::text AS \"Cache\",\n"
    "CASE WHEN s.seqcycle THEN 'yes' ELSE 'no' END AS \"Cycle\",\n"
    "(SELECT format('%I.%I.%I', dn.nspname, dt.relname, da.attname)\n"
    "FROM (SELECT d.refobjid, d.refobjsubid FROM pg_catalog.pg_depend d\n"
    "WHERE d.classid = 'pg_catalog.pg_class'::regclass AND d.objid = c.oid AND d.deptype IN "
    "('a', 'i') LIMIT 1) d\n"
    "JOIN pg_catalog.pg_class dt ON dt.oid = d.refobjid JOIN pg_catalog.pg_namespace dn ON "
    "dn.oid = dt.relnamespace\n"
    "JOIN pg_catalog.pg_attribute da ON da.attrelid = dt.oid AND da.attnum = d.refobjsubid) AS "
    "\"Owned by\",\n"
    "pg_catalog.pg_get_userbyid(c.relowner) AS \"Owner\",\n"
    "pg_catalog.obj_description(c.oid, 'pg_class') AS \"Comment\",\n"
    "format('CREATE SEQUENCE %I.%I AS %s START WITH %s INCREMENT BY %s MINVALUE %s MAXVALUE %s "
    "CACHE %s%s;', n.nspname, c.relname,\n"
    "pg_catalog.format_type(s.seqtypid, NULL), s.seqstart, s.seqincrement, s.seqmin, s.seqmax, "
    "s.seqcache,\n"
    "CASE WHEN s.seqcycle THEN ' CYCLE' ELSE ' NO CYCLE' END) AS definition\n"
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\n"
    "JOIN pg_catalog.pg_sequence s ON s.seqrelid = c.oid\n"
    "LEFT JOIN pg_catalog.pg_sequences q ON q.schemaname = n.nspname AND q.sequencename = "
    "c.relname\n"
    "WHERE c.oid = $1::text::oid";

// pg_get_viewdef returns just the query, so the CREATE MATERIALIZED VIEW head is put in front of
// it here. The counts are cast to text, like the other displayed values.
constexpr const char* kPostgresMatViewSQL =
    "SELECT CASE WHEN c.relispopulated THEN 'yes' ELSE 'no (REFRESH needed before reading)' END "
    "AS \"Populated\",\n"
    "(SELECT count(*) FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 "
    "AND NOT a.attisdropped)::text AS \"Columns\",\n"
    "(SELECT count(*) FROM pg_catalog.pg_index x WHERE x.indrelid = c.oid)::text AS "
    "\"Indexes\",\n"
    "pg_catalog.pg_get_userbyid(c.relowner) AS \"Owner\",\n"
    "pg_catalog.obj_description(c.oid, 'pg_class') AS \"Comment\",\n"
    "'CREATE MATERIALIZED VIEW ' || format('%I.%I', n.nspname, c.relname) || ' AS' || chr(10) "
    "|| pg_catalog.pg_get_viewdef(c.oid, true) AS definition\n"
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\n"
    "WHERE c.oid = $1::text::oid";

// The definition is assembled per typtype because PostgreSQL has no function that prints a CREATE
// TYPE. string_agg over no rows is NULL, and joining NULL with || would wipe out the whole text,
// so the optional parts go through COALESCE: an enum without labels still gives AS ENUM (). Enum
// labels follow enumsortorder, which is their comparison order, not their oid or name.
constexpr const char* kPostgresTypeSQL =
    "SELECT CASE t.typtype WHEN 'e' THEN 'enum' WHEN 'c' THEN 'composite' WHEN 'd' THEN "
    "'domain' WHEN 'r' THEN 'range' ELSE 'base' END AS \"Kind\",\n"
    "CASE t.typtype WHEN 'd' THEN pg_catalog.format_type(t.typbasetype, t.typtypmod)\n"
    "WHEN 'r' THEN (SELECT pg_catalog.format_type(rg.rngsubtype, NULL) FROM pg_catalog.pg_range "
    "rg WHERE rg.rngtypid = t.oid) END AS \"Based on\",\n"
    "pg_catalog.pg_get_userbyid(t.typowner) AS \"Owner\",\n"
    "pg_catalog.obj_description(t.oid, 'pg_type') AS \"Comment\",\n"
    "CASE t.typtype\n"
    "WHEN 'e' THEN format('CREATE TYPE %I.%I AS ENUM (', n.nspname, t.typname)\n"
    "|| COALESCE((SELECT string_agg(quote_literal(e.enumlabel), ', ' ORDER BY e.enumsortorder)\n"
    "FROM pg_catalog.pg_enum e WHERE e.enumtypid = t.oid), '') || ');'\n"
    "WHEN 'c' THEN format('CREATE TYPE %I.%I AS (', n.nspname, t.typname) || chr(10)\n"
    "|| COALESCE((SELECT string_agg('  ' || quote_ident(a.attname) || ' ' || "
    "pg_catalog.format_type(a.atttypid, a.atttypmod),\n"
    "',' || chr(10) ORDER BY a.attnum) FROM pg_catalog.pg_attribute a\n"
    "WHERE a.attrelid = t.typrelid AND a.attnum > 0 AND NOT a.attisdropped), '') || chr(10) || "
    "');'\n"
    "WHEN 'd' THEN format('CREATE DOMAIN %I.%I AS %s', n.nspname, t.typname, "
    "pg_catalog.format_type(t.typbasetype, t.typtypmod))\n"
    "|| CASE WHEN t.typnotnull THEN ' NOT NULL' ELSE '' END || COALESCE(' DEFAULT ' || "
    "t.typdefault, '')\n"
    "|| COALESCE((SELECT string_agg(chr(10) || '  CONSTRAINT ' || quote_ident(k.conname) || ' ' "
    "|| pg_catalog.pg_get_constraintdef(k.oid), '' ORDER BY k.conname)\n"
    "FROM pg_catalog.pg_constraint k WHERE k.contypid = t.oid), '') || ';'\n"
    "WHEN 'r' THEN format('CREATE TYPE %I.%I AS RANGE (SUBTYPE = %s);', n.nspname, t.typname,\n"
    "(SELECT pg_catalog.format_type(rg.rngsubtype, NULL) FROM pg_catalog.pg_range rg WHERE "
    "rg.rngtypid = t.oid))\n"
    "ELSE '-- Base type implemented in C (input ' || t.typinput::text || ', output ' || "
    "t.typoutput::text || '); no SQL definition.'\n"
    "END AS definition\n"
    "FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace\n"
    "WHERE t.oid = $1::text::oid";

// Replaces every double quote, so it fits statement text in which double quotes do nothing but
// delimit aliases. MySQL reads double quotes as string delimiters unless ANSI_QUOTES is set, while
// backquotes mean an identifier in either mode. Apply it before a real object name is appended, or
// a quote inside that name would be changed too.
std::string backquoted(std::string sql) {
  std::replace(sql.begin(), sql.end(), '"', '`');
  return sql;
}

// Splits on runs of whitespace and returns no empty words, so leading, trailing and repeated
// blanks or line breaks vanish. Blank input gives an empty vector. The unsigned char casts are
// needed because isspace is undefined for negative char values, which UTF-8 bytes can be.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Together with words this reduces whitespace to single blanks: "instead", a line break and "of"
// come out as "instead of".
std::string joinWords(const std::vector<std::string>& ws) {
  std::string out;
  for (const std::string& w : ws) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Returns a pointer into d.Properties, or null when the name is absent. Adding a property may move
// the elements, so the pointer must not be kept across an emplace_back.
const std::string* property(const ObjectDetail& d, std::string_view name) {
  for (const auto& [k, v] : d.Properties) {
    if (k == name) return &v;
  }
  return nullptr;
}

// Returns a copy, and an empty string for an absent property. A column that was NULL has no
// property, so it also reads as empty here.
std::string propertyText(const ObjectDetail& d, std::string_view name) {
  const std::string* v = property(d, name);
  return v ? *v : std::string();
}

}  // namespace

// Timing and Event of a SQLite trigger's creation text; false when it does not match.
bool sqliteTriggerParts(std::string_view sql, std::string& timing, std::string& event) {
  // Built once on first use and kept for the life of the process, so later calls pay no
  // compilation and nothing is destroyed at exit.
  static const RE2* const pattern = [] {
    // One SQL name in any of the four forms SQLite accepts: double-quoted with doubled inner
    // quotes, backquoted, bracketed or bare. Quoted names have to be matched as a unit, otherwise
    // a trigger called "x after insert on y" could supply the wrong timing and event.
    const std::string name = "(?:\"(?:[^\"]|\"\")*\"|`[^`]*`|\\[[^\\]]*\\]|[^\\s.(\"`\\[]+)";
    RE2::Options options;
    options.set_case_sensitive(false);
    // Lets the dot cross line breaks, since the column list after UPDATE OF may span several
    // lines.
    options.set_dot_nl(true);
    return new RE2(
        "^\\s*CREATE\\s+(?:(?:TEMP|TEMPORARY)\\s+)?TRIGGER\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?"
        "(?:" +
            name + "\\s*\\.\\s*)?" + name +
            "\\s+((?:BEFORE|AFTER|INSTEAD\\s+OF)\\s+)?"
            "(DELETE|INSERT|UPDATE(?:\\s+OF\\s+.*?)?)\\s+ON\\s",
        options);
  }();
  // Both pieces point into sql and own nothing, so they are valid just as long as the caller's
  // text is.
  re2::StringPiece t, e;
  if (!RE2::PartialMatch(re2::StringPiece(sql.data(), sql.size()), *pattern, &t, &e)) {
    return false;
  }
  // An optional group that did not take part leaves an empty piece. SQLite treats a trigger
  // without a timing word as BEFORE, and the suffix tells the reader that the word was not
  // written.
  timing = t.empty() ? "BEFORE (default)"
                     : upper(joinWords(words(std::string_view(t.data(), t.size()))));
  // Just the keywords are normalised; column names keep their case. "update  of Price, qty"
  // becomes the words update, of, "Price," and qty, and then "UPDATE OF Price, qty".
  std::vector<std::string> ev = words(std::string_view(e.data(), e.size()));
  if (!ev.empty()) ev[0] = upper(ev[0]);
  // A second word exists only when the pattern matched its UPDATE OF branch, so it is the word OF
  // in some letter case.
  if (ev.size() > 1) ev[1] = "OF";
  event = joinWords(ev);
  return true;
}

// The meaning of id depends on the dialect: PostgreSQL expects an oid written as text, the others
// the plain object name. The name parameter is used for SQL Server routines alone. An empty
// statement means that the dialect has no such kind, which DescribeObject reports as an error.
catalogStatement describeSQL(std::string_view dialect, int kind, std::string_view schema,
                             std::string_view name, std::string_view id) {
  const std::string sid(id);
  if (dialect == "mysql") {
    if (kind == kKindFunctions || kind == kKindProcedures) {
      return {kMySQLRoutineSQL, {sid, kind == kKindFunctions ? "FUNCTION" : "PROCEDURE"}};
    }
    if (kind == kKindTriggers) return {backquoted(kMySQLTriggerSQL), {sid}};
    if (kind == kKindSequences) {
      // The names are quoted and appended after backquoted has run, so their own characters stay
      // untouched. Nothing is left to bind.
      return {backquoted(kMySQLSequenceSQL) + quoteIdentifier(dialect, schema) + "." +
                  quoteIdentifier(dialect, id),
              {}};
    }
    return {};
  }
  // The kind is not checked for SQLite; every request becomes a trigger lookup by name.
  if (dialect == "sqlite") return {kSQLiteTriggerSQL, {sid}};
  if (dialect == "postgres") {
    // Functions and procedures share one query because both live in pg_proc and the oid already
    // picks the exact overload.
    const char* sql = kind == kKindFunctions || kind == kKindProcedures ? kPostgresRoutineSQL
                      : kind == kKindTriggers                           ? kPostgresTriggerSQL
                      : kind == kKindSequences                          ? kPostgresSequenceSQL
                      : kind == kKindMaterializedViews                  ? kPostgresMatViewSQL
                      : kind == kKindTypes                              ? kPostgresTypeSQL
                                                                        : nullptr;
    if (sql == nullptr) return {};
    return {sql, {sid}};
  }
  if (dialect == "sqlserver") {
    if (kind == kKindFunctions || kind == kKindProcedures) {
      return {kSQLServerRoutineSQL, {std::string(schema), std::string(name)}};
    }
    if (kind == kKindTriggers) {
      // The quoted schema and name travel as one bound value, which OBJECT_ID then parses as a
      // two-part name.
      return {kSQLServerTriggerSQL,
              {quoteIdentifier(dialect, schema) + "." + quoteIdentifier(dialect, id)}};
    }
  }
  return {};
}

// Looks the column up by exact, case-sensitive name. An unknown name yields a shared default value
// instead of failing, so callers can chain .text directly. The returned reference lives as long as
// the row, or for good in the default case.
const catalogText& routineRow::operator[](std::string_view name) const {
  static const catalogText null;
  for (const auto& [k, v] : columns) {
    if (k == name) return v;
  }
  return null;
}

// Rebuilds a CREATE statement from the routine row plus a second query for the parameters, run on
// the same querier. It returns a whole new ObjectDetail, properties included, which replaces what
// DescribeObject has gathered so far.
Result<ObjectDetail> mysqlRoutine(const Client& client, const Context& ctx, querier& q,
                                  std::string_view id, int kind, const routineRow& row) {
  const std::string& type = row["routine_type"].text;
  VANTEL_TRY(catalogResult params,
             catalogRows(ctx, q, kCatalogRowLimit, kMySQLParametersSQL, {std::string(id), type}));
  std::string args;
  for (const catalogRow& p : params.rows) {
    if (p.size() < 3) continue;
    std::string one;
    // The mode is written for procedures alone, as MySQL does not accept IN or OUT on a function's
    // parameters. A procedure row of OUT, total and int gives OUT, the quoted name and int, while
    // the same row for a function would lose the OUT.
    if (kind == kKindProcedures && p[0].valid) one = p[0].text + " ";
    one += client.QuoteIdentifier(p[1].text) + " " + p[2].text;
    args += (args.empty() ? "" : ", ") + one;
  }
  ObjectDetail d;
  // The property gets the length-limited form, while the CREATE line below uses args itself, so a
  // long signature is not cut in the middle of the statement.
  d.Properties.emplace_back("Arguments", objectText(args, kPropertyBytes));
  const std::string& returns = row["dtd_identifier"].text;
  if (kind == kKindFunctions) d.Properties.emplace_back("Returns", returns);
  const std::string& deterministic = row["is_deterministic"].text;
  const std::string& access = row["sql_data_access"].text;
  const std::string& security = row["security_type"].text;
  d.Properties.emplace_back("Deterministic", deterministic);
  d.Properties.emplace_back("Data access", access);
  d.Properties.emplace_back("Security", security);
  d.Properties.emplace_back("Definer", row["definer"].text);
  if (!row["routine_comment"].text.empty()) {
    d.Properties.emplace_back("Comment", objectText(row["routine_comment"].text, kPropertyBytes));
  }
  std::string head = fmt::format("CREATE {} {}({})", type, client.QuoteIdentifier(id), args);
  if (kind == kKindFunctions) head += "\n    RETURNS " + returns;
  // is_deterministic holds YES or NO rather than SQL keywords, so it has to be translated. The
  // data access value, such as READS SQL DATA, is already valid syntax and is copied as it stands.
  head += deterministic == "YES" ? "\n    DETERMINISTIC" : "\n    NOT DETERMINISTIC";
  head += "\n    " + access + "\n    SQL SECURITY " + security;
  const catalogText& body = row["routine_definition"];
  // The server returns NULL for the body when the account may not read it. That is not the same as
  // an empty body, which is why valid is tested and not the text. The head is still worth showing,
  // so the result is a partial definition with a note and not an error.
  if (body.valid) {
    d.Definition = head + "\n" + body.text;
    d.Note = kRebuiltNote;
  } else {
    d.Definition = head +
                   "\n-- Body hidden: information_schema shows it only to the definer or "
                   "accounts that may read routine definitions.";
    d.Note =
        "Body hidden by privileges. MySQL needs SHOW_ROUTINE (or global SELECT); MariaDB needs "
        "SHOW CREATE ROUTINE (or global SELECT).";
  }
  return d;
}

namespace {

// The completion of a description by dialect and kind, once its row has been read.
Status complete(const Client& client, const Context& ctx, querier& q, int kind,
                std::string_view schema, std::string_view id, const catalogResult& read,
                bool definitionNull, ObjectDetail& d) {
  // At this point d.Definition still holds the unclipped text, which the trigger parser and the
  // rebuilding branches depend on.
  const std::string& dialect = client.Dialect();
  if (dialect == "sqlite") {
    std::string timing, event;
    // A text that does not match the pattern is not an error; the description then simply lacks
    // Timing and Event.
    if (sqliteTriggerParts(d.Definition, timing, event)) {
      d.Properties.emplace_back("Timing", std::move(timing));
      d.Properties.emplace_back("Event", std::move(event));
    }
  } else if (dialect == "mysql" && (kind == kKindFunctions || kind == kKindProcedures)) {
    routineRow row;
    // Pairs column names with values so that mysqlRoutine can look them up by alias. rows[0]
    // exists because DescribeObject has already returned on an empty result.
    for (size_t i = 0; i < read.columns.size() && i < read.rows[0].size(); ++i) {
      row.columns.emplace_back(read.columns[i], read.rows[0][i]);
    }
    VANTEL_TRY(d, mysqlRoutine(client, ctx, q, id, kind, row));
  } else if (dialect == "mysql" && kind == kKindTriggers) {
    // The old definition, the bare body, is the last argument. The new string is complete before
    // it is assigned, so reading and overwriting the same field in one statement works.
    d.Definition =
        fmt::format("CREATE TRIGGER {} {} {} ON {} FOR EACH ROW\n{}", client.QuoteIdentifier(id),
                    propertyText(d, "Timing"), propertyText(d, "Event"),
                    client.QuoteIdentifier(propertyText(d, "Table")), d.Definition);
    d.Note = kRebuiltNote;
  } else if (dialect == "mysql" && kind == kKindSequences) {
    // Takes the values back from the properties by alias. Cycle was translated to yes or no for
    // display and is translated here into the SQL keyword.
    d.Definition = fmt::format(
        "CREATE SEQUENCE {}.{} START WITH {} INCREMENT BY {} MINVALUE {} MAXVALUE {} CACHE {} {};",
        client.QuoteIdentifier(schema), client.QuoteIdentifier(id), propertyText(d, "Start"),
        propertyText(d, "Increment"), propertyText(d, "Minimum"), propertyText(d, "Maximum"),
        propertyText(d, "Cache"), propertyText(d, "Cycle") == "yes" ? "CYCLE" : "NOCYCLE");
    d.Note =
        "MariaDB keeps each session's last value private; the next uncached value is the "
        "sequence's own position.";
  } else if (dialect == "postgres" && kind == kKindSequences) {
    d.Note =
        "Last value is the sequence's position; NULL means it was never called or this account "
        "lacks USAGE or SELECT.";
  } else if (dialect == "postgres" && (kind == kKindFunctions || kind == kKindProcedures) &&
             definitionNull) {
    d.Note =
        "Aggregate and window functions have no CREATE FUNCTION text; see Arguments and "
        "Returns.";
  }
  return Ok();
}

}  // namespace

Result<ObjectDetail> DescribeObject(Client& client, const Context& ctx, int kind,
                                    std::string_view schema, std::string_view name,
                                    std::string_view id) {
  const catalogStatement st = describeSQL(client.Dialect(), kind, schema, name, id);
  if (st.SQL.empty()) return Fail(kNoKind);
  // For these routines the row is raw material rather than display data. mysqlRoutine builds its
  // own property list, so the generic loop skips them.
  const bool routineRebuilt =
      client.Dialect() == "mysql" && (kind == kKindFunctions || kind == kKindProcedures);
  ObjectDetail d;
  VANTEL_TRY_STATUS(catalogRead(client, ctx, [&](const Context& rctx, querier& q) -> Status {
    VANTEL_TRY(catalogResult read, catalogRows(rctx, q, 1, st.SQL, st.Args));
    // The catalog list may be older than the database, so an empty result is reported as a
    // vanished or invisible object with advice to refresh.
    if (read.rows.empty()) return Fail(kGone);
    const catalogRow& row = read.rows[0];
    // Stays true when the result has no definition column at all, not just when that column is
    // NULL. complete consults it for PostgreSQL routines, whose query does have the column.
    bool definitionNull = true;
    for (size_t i = 0; i < read.columns.size() && i < row.size(); ++i) {
      if (read.columns[i] == "definition") {
        d.Definition = row[i].text;
        definitionNull = !row[i].valid;
      } else if (row[i].valid && !routineRebuilt) {
        d.Properties.emplace_back(read.columns[i], objectText(row[i].text, kPropertyBytes));
      }
    }
    return complete(client, rctx, q, kind, schema, id, read, definitionNull, d);
  }));
  // The size has to be compared before objectText replaces the text, as the shortened text no
  // longer shows whether anything was lost. The clip line is added afterwards and so comes on top
  // of the byte limit.
  const bool clipped = d.Definition.size() > kDefinitionBytes;
  d.Definition = objectText(d.Definition, kDefinitionBytes);
  if (clipped) d.Definition += kClipLine;
  return d;
}

}  // namespace vantel::db
