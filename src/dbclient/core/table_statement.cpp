/*
 * Builds SQL text from catalog names, choosing quotes and placeholders by a dialect string.
 * Outside SQLite, tableStatement has parseTableIdentity split the quoted identity into raw schema
 * and table. Those parts are either bound as arguments of the columns query or quoted afresh by
 * quoteIdentifier for the row query. Parsing and quoting take their quote pair from quotesOf, so
 * one undoes the other. Nothing is kept between calls.
 */
#include "dbclient/core/table_statement.h"

#include <fmt/format.h>

namespace vantel::db {

namespace {

struct quotes {
  char open, close;
};

// An unknown or empty dialect falls through to double quotes; Workspace::Quote relies on this when
// it has no client.
quotes quotesOf(std::string_view dialect) {
  if (dialect == "mysql") return {'`', '`'};
  if (dialect == "sqlserver") return {'[', ']'};
  return {'"', '"'};
}

// Reads one quoted part starting at `at`; moves `at` past its closing quote.
Result<std::string> quotedPart(std::string_view s, size_t& at, quotes q) {
  // On failure `at` stays where it was; it moves only once a closing quote has been found.
  if (at >= s.size() || s[at] != q.open) {
    return Fail("table identity must be a quoted schema and table from the catalog");
  }
  std::string out;
  for (size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] != q.close) {
      out += s[i];
      continue;
    }
    // Two closing quotes in a row stand for one inside the name: "a""b" reads as a"b, and [a]]b]
    // as a]b. A single one ends the part.
    if (i + 1 < s.size() && s[i + 1] == q.close) {
      out += q.close;
      ++i;
      continue;
    }
    at = i + 1;
    return out;
  }
  return Fail("invalid quoted table identity");
}

std::string trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

std::string columnsSQL(std::string_view dialect) {
  if (dialect == "postgres") {
    // The aliases repeat the column names of the information_schema query below, so both forms
    // give the same eight columns. System columns have an attnum below 1 and dropped ones keep
    // their row, hence the two filters.
    return "SELECT a.attnum AS ordinal_position, a.attname AS column_name, "
           "format_type(a.atttypid, a.atttypmod) AS data_type, "
           "CASE WHEN a.attnotnull THEN 'NO' ELSE 'YES' END AS is_nullable, "
           "pg_get_expr(d.adbin, d.adrelid) AS column_default, "
           "information_schema._pg_char_max_length(a.atttypid, a.atttypmod) AS "
           "character_maximum_length, "
           "information_schema._pg_numeric_precision(a.atttypid, a.atttypmod) AS "
           "numeric_precision, "
           "information_schema._pg_numeric_scale(a.atttypid, a.atttypmod) AS numeric_scale "
           "FROM pg_catalog.pg_attribute a "
           "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
           "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
           "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
           "WHERE n.nspname = $1 AND c.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped "
           "ORDER BY a.attnum";
  }
  // Schema comes first and table second. With "?" placeholders only the position tells them apart,
  // so tableStatement must add its arguments in this order.
  return fmt::format(
      "SELECT ordinal_position, column_name, data_type, is_nullable, column_default, "
      "character_maximum_length, numeric_precision, numeric_scale "
      "FROM information_schema.columns WHERE table_schema = {} AND table_name = {} "
      "ORDER BY ordinal_position",
      placeholder(dialect, 1), placeholder(dialect, 2));
}

}  // namespace

std::string quoteIdentifier(std::string_view dialect, std::string_view name) {
  const quotes q = quotesOf(dialect);
  std::string out(1, q.open);
  for (char c : name) {
    out += c;
    // Without the doubling, a closing quote in the name would end the identifier early and the
    // rest would be read as SQL.
    if (c == q.close) out += c;
  }
  out += q.close;
  return out;
}

std::string placeholder(std::string_view dialect, int n) {
  if (dialect == "postgres") return fmt::format("${}", n);
  if (dialect == "sqlserver") return fmt::format("@p{}", n);
  return "?";
}

Result<TableIdentity> parseTableIdentity(std::string_view dialect, std::string_view identity) {
  if (identity.empty() || identity.size() > kMaxTableName ||
      identity.find('\0') != std::string_view::npos) {
    return Fail("invalid or oversized table identity");
  }
  const quotes q = quotesOf(dialect);
  size_t at = 0;
  VANTEL_TRY(std::string schema, quotedPart(identity, at, q));
  // This test has to precede the next one, which reads identity[at] and would run past the end
  // when only one part was given.
  if (at == identity.size()) return Fail("table identity requires schema and table");
  if (identity[at] != '.') return Fail("invalid qualified table identity");
  ++at;
  VANTEL_TRY(std::string name, quotedPart(identity, at, q));
  // Anything after the second part is refused: for "a"."b"."c" `at` stops at the second dot.
  if (at != identity.size()) return Fail("invalid qualified table identity");
  // An empty quoted pair parses without error, so empty names are caught here.
  if (schema.empty() || name.empty()) return Fail("table identity requires schema and table");
  return TableIdentity{std::move(schema), std::move(name)};
}

Result<Statement> tableStatement(std::string_view dialect, std::string_view table, bool metadata,
                                 std::string_view filter) {
  Statement st;
  if (dialect == "sqlite") {
    if (table.empty() || table.size() > kMaxTableName ||
        table.find('\0') != std::string_view::npos) {
      return Fail("invalid or oversized table name");
    }
    // The metadata form returns before the filter is looked at, here and in the other branch.
    if (metadata) {
      st.SQL =
          "SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?)";
      st.Args.emplace_back(std::string(table));
      return st;
    }
    st.SQL = "SELECT * FROM " + quoteIdentifier(dialect, table);
  } else {
    VANTEL_TRY(TableIdentity id, parseTableIdentity(dialect, table));
    if (metadata) {
      st.SQL = columnsSQL(dialect);
      st.Args.emplace_back(id.Schema);
      st.Args.emplace_back(id.Name);
      return st;
    }
    st.SQL = "SELECT * FROM " + quoteIdentifier(dialect, id.Schema) + "." +
             quoteIdentifier(dialect, id.Name);
  }
  if (std::string f = trimmed(filter); !f.empty()) {
    // The trimmed copy only decides whether there is a filter; the text goes in as typed. The
    // newline ends a trailing line comment, so with `id > 3 -- recent` the closing parenthesis
    // still counts.
    st.SQL += " WHERE (" + std::string(filter) + "\n)";
    st.Freeform = true;
  }
  return st;
}

}  // namespace vantel::db
