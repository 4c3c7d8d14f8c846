#include "dbclient/catalog/cell_literals.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>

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
  if (dialect == "mysql") return "CONVERT(X'" + hex(bytes) + "' USING utf8mb4)";
  const std::string quoted = doubled(bytes, '\'');
  if (dialect == "postgres") return "E'" + doubled(quoted, '\\') + "'";
  if (dialect == "sqlserver") return "N'" + quoted + "'";
  return "'" + quoted + "'";
}

}  // namespace

bool numericLiteral(std::string_view text) {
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
  if (mode == "column") return n + " ";
  if (cell.Truncated) return Fail(kClipped);
  VANTEL_TRY(std::string literal, cell.Kind == Kind::Text ? textLiteral(cell.Data, dialect)
                                                          : explorationLiteral(cell, dialect));
  if (cell.Kind == Kind::Null) return n + (mode == "exclude" ? " IS NOT NULL" : " IS NULL");
  return n + (mode == "exclude" ? " <> " : " = ") + literal;
}

std::vector<size_t> ExploreOrder(const ResultSet& result, const std::vector<RowFilter>& filters,
                                 int sortColumn, bool descending) {
  std::vector<size_t> order = result.Order(sortColumn, descending);
  std::vector<RowFilter> usable;
  for (const RowFilter& f : filters) {
    if (f.Column < 0 || static_cast<size_t>(f.Column) >= result.Columns.size() || f.Row < 0 ||
        static_cast<size_t>(f.Row) >= result.Rows.size()) {
      continue;
    }
    const auto col = static_cast<size_t>(f.Column);
    const bool clipped = std::any_of(result.Rows.begin(), result.Rows.end(), [&](const Row& r) {
      return col < r.size() && r[col].Truncated;
    });
    if (!clipped && col < result.Rows[static_cast<size_t>(f.Row)].size()) usable.push_back(f);
  }
  if (usable.empty()) return order;
  std::erase_if(order, [&](size_t i) {
    for (const RowFilter& f : usable) {
      const auto col = static_cast<size_t>(f.Column);
      const Cell& ref = result.Rows[static_cast<size_t>(f.Row)][col];
      const Row& row = result.Rows[i];
      const bool equal = col < row.size() && row[col].Kind == ref.Kind && row[col].Data == ref.Data;
      if (equal == f.Exclude) return true;
    }
    return false;
  });
  return order;
}

Result<Statement> BuildExploration(std::string_view dialect, const Statement& base,
                                   const Exploration& exploration) {
  if (dialect != "sqlite" && dialect != "postgres" && dialect != "mysql" &&
      dialect != "sqlserver") {
    return Fail("unsupported SQL dialect");
  }
  constexpr std::string_view kHead = "SELECT * FROM ";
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
    sql = std::string(exploration.Mode == "distinct" ? "SELECT DISTINCT " : "SELECT ") + n +
          base.SQL.substr(std::string_view("SELECT *").size());
  } else {
    return Fail("unknown exploration action");
  }
  sql += ";";
  VANTEL_TRY_STATUS(validateStatement(sql, dialect, false));
  Statement out;
  out.SQL = std::move(sql);
  return out;
}

}  // namespace vantel::db
