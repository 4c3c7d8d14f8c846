/*
 * Turns grid cells into SQL text for a dialect, and filters and sorts loaded rows in memory; the
 * two halves share no state. On the SQL side explorationLiteral picks a rule by the cell's kind
 * and returns a literal or an error, and FilterCondition and BuildExploration join the literal to
 * a quoted column name. On the memory side PrepareExplore copies the needed columns out of the
 * result, and ExploreOrderOf works on that copy alone, returning row indexes.
 */
#include "dbclient/catalog/cell_literals.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "base/text.h"
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/table_statement.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

namespace {

constexpr const char* kClipped =
    "clipped previews cannot build value predicates; narrow the original query first";
constexpr const char* kCannotRepresent =
    "this database cannot represent the selected text as a SQL literal";

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string doubled(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char ch : text) {
    out += ch;
    if (ch == c) out += c;
  }
  return out;
}

Error refused(Kind kind) {
  return Error(fmt::format("cannot safely generate a SQL literal for {}", KindText(kind)));
}

// Go's ParseInt / ParseUint over the whole text: an optional sign (signed only), digits.
bool signedInteger(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Reading must also stop at the very end: "12a" leaves p short of it, and 9223372036854775808
  // sets an out-of-range error, so both are refused.
  return ec == std::errc() && p == s.data() + s.size();
}

bool unsignedInteger(std::string_view s, uint64_t& v) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

Result<std::string> floatLiteral(const Cell& cell, std::string_view dialect) {
  std::string_view s = cell.Data;
  const bool minus = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || (ec != std::errc() && ec != std::errc::result_out_of_range) ||
      p != s.data() + s.size() || std::isnan(v)) {
    return Fail(refused(cell.Kind));
  }
  // from_chars reads words such as "inf" as infinity, which is no numeric literal, so a dialect
  // needs a spelling of its own or refuses. SQLite gets 9e999, too large for a double and so read
  // as infinity.
  if (std::isinf(v)) {
    if (dialect == "postgres") {
      return std::string(minus ? "'-Infinity'::double precision" : "'Infinity'::double precision");
    }
    if (dialect == "sqlite") return std::string(minus ? "-9e999" : "9e999");
    return Fail(refused(cell.Kind));
  }
  if (!numericLiteral(cell.Data)) return Fail(refused(cell.Kind));
  // A bare -0 is the integer 0, which the engine stores as +0: the sign needs a float literal.
  if (minus && v == 0) {
    if (dialect == "postgres") return std::string("'-0'::double precision");
    if (dialect == "sqlite") return std::string("-0.0");
  }
  return cell.Data;
}

Result<std::string> textRules(std::string_view bytes, std::string_view dialect) {
  const bool plain = ValidUTF8(bytes) && bytes.find('\0') == std::string_view::npos;
  if (!plain) {
    if (dialect == "sqlite") return "CAST(X'" + hex(bytes) + "' AS TEXT)";
    return Fail(kCannotRepresent);
  }
  // With hex there is no quote or backslash to escape, so the literal means the same whether or
  // not the server's SQL mode treats backslash as an escape.
  if (dialect == "mysql") return "CONVERT(X'" + hex(bytes) + "' USING utf8mb4)";
  const std::string quoted = doubled(bytes, '\'');
  // An E string reads backslash escapes, so both quote and backslash are doubled: a\b'c becomes
  // E'a\\b''c'.
  if (dialect == "postgres") return "E'" + doubled(quoted, '\\') + "'";
  // Without the N prefix SQL Server would convert the text to the database's code page and could
  // lose characters.
  if (dialect == "sqlserver") return "N'" + quoted + "'";
  return "'" + quoted + "'";
}

}  // namespace

bool numericLiteral(std::string_view text) {
  // Callers paste accepted text into SQL unquoted, so the whole text must match: "1.", ".5" and
  // "-2e+10" pass, while "", ".", "1e" and "0x1F" do not. The static pattern is compiled once, on
  // the first call.
  static const RE2 pattern("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?");
  return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

std::string filterName(std::string_view name, std::string_view dialect) {
  return quoteIdentifier(dialect, name);
}

Result<std::string> explorationLiteral(const Cell& cell, std::string_view dialect) {
  if (cell.Truncated) return Fail(kClipped);
  switch (cell.Kind) {
    case Kind::Null:
      return std::string("NULL");
    case Kind::Bool:
      if (dialect == "sqlserver") return std::string(cell.Data == "true" ? "1" : "0");
      if (cell.Data == "true") return std::string("TRUE");
      if (cell.Data == "false") return std::string("FALSE");
      return Fail(refused(cell.Kind));
    case Kind::Int:
      if (signedInteger(cell.Data)) return cell.Data;
      return Fail(refused(cell.Kind));
    case Kind::Uint: {
      uint64_t v = 0;
      if (!unsignedInteger(cell.Data, v)) return Fail(refused(cell.Kind));
      // SQLite integers are signed 64-bit; 9223372036854775808 would be read as a floating-point
      // number and lose exactness.
      if (dialect == "sqlite" && v > static_cast<uint64_t>(INT64_MAX)) {
        return Fail(refused(cell.Kind));
      }
      return cell.Data;
    }
    case Kind::Float:
      return floatLiteral(cell, dialect);
    case Kind::Decimal:
      // PostgreSQL's money comes in its locale form ("$1,234.50"), which its input reads back
      // as a quoted value.
      if (dialect == "postgres" && !numericLiteral(cell.Data)) return textRules(cell.Data, dialect);
      // SQLite has no decimal type and would read a literal such as 0.1 as a binary double, so
      // even well-formed decimals are refused there.
      if (dialect == "sqlite" || !numericLiteral(cell.Data)) return Fail(refused(cell.Kind));
      return cell.Data;
    case Kind::Binary: {
      const std::string h = hex(cell.Data);
      if (dialect == "postgres") return "decode('" + h + "', 'hex')";
      if (dialect == "sqlserver") return "0x" + h;
      return "X'" + h + "'";
    }
    case Kind::Text:
    case Kind::Temporal:
      return textRules(cell.Data, dialect);
    default:
      return Fail(refused(cell.Kind));
  }
}

Result<std::string> textLiteral(std::string_view bytes, std::string_view dialect) {
  // The short form needs text without a backslash, whose meaning depends on the SQL mode; O'Brien
  // gives 'O''Brien'. The explicit length 2 keeps the NUL in the search set, as a C string would
  // end before it.
  if (dialect == "mysql" && ValidUTF8(bytes) &&
      bytes.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos) {
    return "'" + doubled(bytes, '\'') + "'";
  }
  Cell text;
  text.Kind = Kind::Text;
  text.Data = std::string(bytes);
  text.Bytes = static_cast<int32_t>(bytes.size());
  return explorationLiteral(text, dialect);
}

Result<std::string> FilterCondition(std::string_view column, const Cell& cell,
                                    std::string_view mode, std::string_view dialect) {
  const std::string n = filterName(column, dialect);
  // Returned before the clipped check, since the name alone needs no value.
  if (mode == "column") return n + " ";
  if (cell.Truncated) return Fail(kClipped);
  VANTEL_TRY(std::string literal, cell.Kind == Kind::Text ? textLiteral(cell.Data, dialect)
                                                          : explorationLiteral(cell, dialect));
  // In SQL a comparison with NULL by = or <> is never true, so a null cell needs IS NULL or IS NOT
  // NULL.
  if (cell.Kind == Kind::Null) return n + (mode == "exclude" ? " IS NOT NULL" : " IS NULL");
  return n + (mode == "exclude" ? " <> " : " = ") + literal;
}

ExploreInput PrepareExplore(const ResultSet& result, const std::vector<RowFilter>& filters,
                            int sortColumn, bool descending) {
  ExploreInput in;
  in.rows = result.Rows.size();
  in.descending = descending;
  in.sorted = sortColumn >= 0 && static_cast<size_t>(sortColumn) < result.Columns.size();
  std::vector<CellColumn*> targets;
  std::vector<size_t> columns;
  if (in.sorted) {
    targets.push_back(&in.sort);
    columns.push_back(static_cast<size_t>(sortColumn));
  }
  for (const RowFilter& f : filters) {
    if (f.Column < 0 || static_cast<size_t>(f.Column) >= result.Columns.size() || f.Row < 0 ||
        static_cast<size_t>(f.Row) >= result.Rows.size()) {
      continue;
    }
    const auto col = static_cast<size_t>(f.Column);
    if (col >= result.Rows[static_cast<size_t>(f.Row)].size()) continue;
    in.filters.push_back({CellColumn{}, static_cast<size_t>(f.Row), f.Exclude});
    columns.push_back(col);
  }
  // Pointers are taken only after the last push_back, which could have moved the filters. The
  // order matches columns: the sort first, if there is one, then the filters.
  for (ExploreInput::Filter& f : in.filters) targets.push_back(&f.cells);
  // Each column is copied by a thread of its own while the caller waits: the copies only read
  // the result, so a sort with filters costs the caller about one column's copy.
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < targets.size(); ++i)
    helpers.emplace_back([&, i] { *targets[i] = CopyColumn(result, columns[i]); });
  if (!targets.empty()) *targets[0] = CopyColumn(result, columns[0]);
  // The threads must finish first: erase_if reads the clipped flags of the columns they fill and
  // moves the cells they write to.
  for (std::thread& t : helpers) t.join();
  std::erase_if(in.filters, [](const ExploreInput::Filter& f) { return f.cells.clipped; });
  return in;
}

std::vector<size_t> ExploreOrderOf(const ExploreInput& in) {
  std::vector<size_t> kept;
  kept.reserve(in.rows);
  for (size_t i = 0; i < in.rows; ++i) {
    const bool keep = std::all_of(in.filters.begin(), in.filters.end(), [&](const auto& f) {
      const CellColumn& c = f.cells;
      // Kind and data must both match, and an absent cell equals nothing. A row stays if equal
      // differs from exclude in each filter: an equal cell under exclude gives true != true, so
      // the row is dropped. Without filters all_of is true and every row stays.
      const bool equal = c.kind[i] != CellColumn::kAbsent && c.kind[i] == c.kind[f.row] &&
                         c.data(i) == c.data(f.row);
      return equal != f.exclude;
    });
    if (keep) kept.push_back(i);
  }
  if (!in.sorted) return kept;
  return OrderByColumn(in.sort, std::move(kept), in.descending);
}

std::vector<size_t> ExploreOrder(const ResultSet& result, const std::vector<RowFilter>& filters,
                                 int sortColumn, bool descending) {
  return ExploreOrderOf(PrepareExplore(result, filters, sortColumn, descending));
}

Result<Statement> BuildExploration(std::string_view dialect, const Statement& base,
                                   const Exploration& exploration) {
  if (dialect != "sqlite" && dialect != "postgres" && dialect != "mysql" &&
      dialect != "sqlserver") {
    return Fail("unsupported SQL dialect");
  }
  constexpr std::string_view kHead = "SELECT * FROM ";
  // The new text is built around this exact head, and the returned statement carries no arguments,
  // so those of a base that had them would be lost.
  if (!base.SQL.starts_with(kHead) || !base.Args.empty()) {
    return Fail("exploration requires a table SELECT");
  }
  const std::string& name = exploration.Column.Name;
  if (name.empty() || name.size() > kMaxTableName || !ValidUTF8(name) ||
      name.find('\0') != std::string::npos) {
    return Fail("invalid column identifier");
  }
  const std::string n = filterName(name, dialect);
  std::string sql;
  if (exploration.Mode == "equal" || exploration.Mode == "exclude") {
    VANTEL_TRY(std::string literal, explorationLiteral(exploration.Value, dialect));
    const bool null = exploration.Value.Kind == Kind::Null;
    const bool equal = exploration.Mode == "equal";
    const char* op = null ? (equal ? " IS " : " IS NOT ") : (equal ? " = " : " <> ");
    sql = base.SQL + "\nWHERE " + n + op + literal;
  } else if (exploration.Mode == "column" || exploration.Mode == "distinct") {
    // Cutting the eight characters of "SELECT *" keeps the rest from its blank on: SELECT * FROM t
    // with distinct on a becomes SELECT DISTINCT "a" FROM t on PostgreSQL.
    sql = std::string(exploration.Mode == "distinct" ? "SELECT DISTINCT " : "SELECT ") + n +
          base.SQL.substr(std::string_view("SELECT *").size());
  } else {
    return Fail("unknown exploration action");
  }
  sql += ";";
  // The finished text is checked as a whole, semicolon included, and a failure is returned in
  // place of the statement.
  VANTEL_TRY_STATUS(validateStatement(sql, dialect, false));
  Statement out;
  out.SQL = std::move(sql);
  return out;
}

}  // namespace vantel::db
