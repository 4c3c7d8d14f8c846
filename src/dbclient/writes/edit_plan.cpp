#include "dbclient/writes/edit_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>

#include "base/hex_digit.h"
#include "base/text.h"
#include "base/text_space.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/core/table_statement.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

namespace {

constexpr const char* kNotDataPage =
    "inline edits apply to a table Data page from the current connection; reload the table";
constexpr const char* kNoKey =
    "this table has no primary key or NOT NULL unique key, so rows cannot be identified safely; "
    "use explicit SQL in the SQL scratchpad";
constexpr const char* kNotTableQuery = "inline edits require a table Data page, not arbitrary SQL";
constexpr const char* kDeletionOutside =
    "a row marked for deletion is outside the loaded page; discard changes and reload";
constexpr const char* kEditOutside =
    "a pending edit is outside the loaded page; discard changes and reload";
constexpr const char* kBadEscape =
    "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)";
constexpr std::string_view kSelectFrom = "SELECT * FROM ";

}  // namespace

// Bytes are kept as they are, escaped or not: whether the database can hold them is the text
// literal's decision.
Result<std::string> decodeEscapes(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c == '\n') return Fail(kBadEscape);
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == typed.size()) return Fail(kBadEscape);
    const char e = typed[i];
    switch (e) {
      case 'a':
        out += '\a';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'v':
        out += '\v';
        continue;
      case '\\':
        out += '\\';
        continue;
      default:
        break;
    }
    if (e == 'x') {
      if (i + 2 >= typed.size()) return Fail(kBadEscape);
      const int hi = hexDigitValue(typed[i + 1]);
      const int lo = hexDigitValue(typed[i + 2]);
      if (hi < 0 || lo < 0) return Fail(kBadEscape);
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      continue;
    }
    if (e >= '0' && e <= '7') {
      if (i + 2 >= typed.size()) return Fail(kBadEscape);
      int v = 0;
      for (size_t k = i; k < i + 3; ++k) {
        if (typed[k] < '0' || typed[k] > '7') return Fail(kBadEscape);
        v = v * 8 + (typed[k] - '0');
      }
      if (v > 0377) return Fail(kBadEscape);
      out += static_cast<char>(v);
      i += 2;
      continue;
    }
    if (e == 'u' || e == 'U') {
      const size_t n = e == 'u' ? 4 : 8;
      if (i + n >= typed.size()) return Fail(kBadEscape);
      uint32_t r = 0;
      for (size_t k = i + 1; k <= i + n; ++k) {
        const int d = hexDigitValue(typed[k]);
        if (d < 0) return Fail(kBadEscape);
        r = r * 16 + static_cast<uint32_t>(d);
      }
      if (!ValidRune(static_cast<char32_t>(r))) return Fail(kBadEscape);
      AppendRune(out, static_cast<char32_t>(r));
      i += n;
      continue;
    }
    // \" would end the literal early; anything else is no escape.
    return Fail(kBadEscape);
  }
  return out;
}

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool parsesAsInt(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

bool parsesAsUint(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+' || s[0] == '-') return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// The key of one loaded row: its WHERE condition and its text for labels and messages.
struct rowKey {
  std::string condition;
  std::string text;
};

struct planner {
  const Response& page;
  std::string dialect;
  std::string table;
  std::vector<size_t> keyColumns;

  std::string quoted(size_t column) const {
    return quoteIdentifier(dialect, page.Columns[column].Name);
  }

  Result<rowKey> keyOf(size_t row) const {
    rowKey key;
    for (size_t k = 0; k < keyColumns.size(); ++k) {
      const size_t c = keyColumns[k];
      const std::string& name = page.Columns[c].Name;
      const Cell& cell = page.Rows[row][c];
      if (cell.Kind == Kind::Null || cell.Truncated) {
        return Fail(
            fmt::format("row {}: key column {} is NULL or clipped; this row cannot be identified",
                        row + 1, name));
      }
      auto literal = explorationLiteral(cell, dialect);
      if (!literal) {
        return Fail(fmt::format("row {}: key {}: {}", row + 1, name, literal.error().message()));
      }
      if (k > 0) {
        key.condition += " AND ";
        key.text += ", ";
      }
      key.condition += quoted(c) + " = " + *literal;
      key.text += name + " = " + cell.Display();
    }
    return key;
  }

  bool isKey(size_t column) const {
    return std::find(keyColumns.begin(), keyColumns.end(), column) != keyColumns.end();
  }

  // The WHERE part that checks a loaded value is still there; empty when none is made.
  std::string oldValueCheck(size_t column, const Cell& cell) const {
    Result<std::string> literal = Fail("");
    switch (cell.Kind) {
      case Kind::Null:
        return quoted(column) + " IS NULL";
      case Kind::Bool:
      case Kind::Int:
      case Kind::Uint:
      case Kind::Decimal:
      case Kind::Binary:
        literal = explorationLiteral(cell, dialect);
        break;
      case Kind::Text:
        literal = textLiteral(cell.Data, dialect);
        break;
      default:
        return {};
    }
    if (!literal) return {};
    return quoted(column) + " = " + *literal;
  }

  Status add(EditPlan& plan, std::string statement, std::string label) const {
    VANTEL_TRY_STATUS(validateStatement(statement, dialect, true));
    plan.Statements.push_back(std::move(statement));
    plan.Labels.push_back(std::move(label));
    return Ok();
  }
};

}  // namespace

std::string EditPlan::SQL() const {
  std::string out;
  for (size_t i = 0; i < Statements.size(); ++i) {
    if (i > 0) out += '\n';
    out += Statements[i];
  }
  return out;
}

Kind columnKind(const Response& page, int row, int column) {
  if (column < 0) return Kind::Text;
  const auto c = static_cast<size_t>(column);
  auto cellAt = [&](size_t r) -> const Cell* {
    if (r >= page.Rows.size() || c >= page.Rows[r].size()) return nullptr;
    return &page.Rows[r][c];
  };
  if (row >= 0) {
    if (const Cell* cell = cellAt(static_cast<size_t>(row)); cell && cell->Kind != Kind::Null) {
      return cell->Kind;
    }
  }
  for (size_t r = 0; r < page.Rows.size(); ++r) {
    if (const Cell* cell = cellAt(r); cell && cell->Kind != Kind::Null) return cell->Kind;
  }
  if (c >= page.Columns.size()) return Kind::Text;
  std::string type(page.Columns[c].DatabaseType);
  for (char& ch : type) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (type.find("BLOB") != std::string::npos || type.find("BINARY") != std::string::npos ||
      type == "BYTEA") {
    return Kind::Binary;
  }
  return Kind::Text;
}

Result<std::string> editLiteral(const CellEdit& edit, Kind kind, std::string_view dialect) {
  if (edit.Null) return std::string("NULL");
  VANTEL_TRY(std::string decoded, decodeEscapes(edit.Value));
  switch (kind) {
    case Kind::Bool: {
      const std::string v = lowered(TrimSpace(decoded));
      const bool yes = v == "1" || v == "t" || v == "true";
      const bool no = v == "0" || v == "f" || v == "false";
      if (!yes && !no) return Fail("expects true or false, got " + Quote(decoded));
      if (dialect == "sqlserver") return std::string(yes ? "1" : "0");
      return std::string(yes ? "TRUE" : "FALSE");
    }
    case Kind::Int:
    case Kind::Uint: {
      const std::string_view v = TrimSpace(decoded);
      if (parsesAsInt(v) || (kind == Kind::Uint && parsesAsUint(v))) return std::string(v);
      return Fail("expects an integer, got " + Quote(decoded) + "; use Set NULL (Delete) for NULL");
    }
    case Kind::Float:
    case Kind::Decimal: {
      const std::string_view v = TrimSpace(decoded);
      if (numericLiteral(v)) return std::string(v);
      return Fail("expects a number such as 12.5, got " + Quote(decoded) +
                  "; use Set NULL (Delete) for NULL");
    }
    case Kind::Binary: {
      const std::string v = lowered(TrimSpace(decoded));
      const bool hex =
          v.size() >= 2 && v.starts_with("0x") && v.size() % 2 == 0 &&
          std::all_of(v.begin() + 2, v.end(), [](char ch) { return hexDigitValue(ch) >= 0; });
      if (!hex) return Fail("expects hexadecimal bytes such as 0x0a1b, got " + Quote(decoded));
      Cell bytes;
      bytes.Kind = Kind::Binary;
      for (size_t i = 2; i < v.size(); i += 2) {
        bytes.Data += static_cast<char>(hexDigitValue(v[i]) * 16 + hexDigitValue(v[i + 1]));
      }
      bytes.Bytes = static_cast<int32_t>(bytes.Data.size());
      return explorationLiteral(bytes, dialect);
    }
    default:
      return textLiteral(decoded, dialect);
  }
}

Result<EditPlan> PlanEdits(const Workspace& workspace, const Response& page,
                           const std::vector<CellEdit>& edits, int newRows,
                           const std::vector<int>& deletions) {
  const std::shared_ptr<Client> client = workspace.client();
  if (!client || page.SessionID != workspace.id() || page.Table.empty() || !page.TablePage) {
    return Fail(kNotDataPage);
  }
  if (page.TablePage->Key.empty()) return Fail(kNoKey);
  if (edits.empty() && newRows <= 0 && deletions.empty()) return Fail("no pending changes");
  if (edits.size() > static_cast<size_t>(kMaxEditCells)) {
    return Fail(fmt::format("at most {} pending cells per commit", kMaxEditCells));
  }
  if (newRows > kMaxNewRows) {
    return Fail(fmt::format("at most {} new rows per commit", kMaxNewRows));
  }
  newRows = std::max(newRows, 0);

  auto select = client->TableStatement(page.Table, false, "");
  if (!select || !select->SQL.starts_with(kSelectFrom) || !page.Query.starts_with(select->SQL)) {
    return Fail(kNotTableQuery);
  }
  planner p{page, client->Dialect(), select->SQL.substr(kSelectFrom.size()), {}};
  for (const std::string& name : page.TablePage->Key) {
    auto at = std::find_if(page.Columns.begin(), page.Columns.end(),
                           [&](const Column& c) { return c.Name == name; });
    if (at == page.Columns.end())
      return Fail(fmt::format("key column {} is not in this page", name));
    p.keyColumns.push_back(static_cast<size_t>(at - page.Columns.begin()));
  }
  const size_t loaded = page.Rows.size();
  const size_t width = page.Columns.size();
  auto complete = [&](size_t row) { return page.Rows[row].size() >= width; };

  std::set<int> deleted;
  for (int d : deletions) {
    if (d < 0 || static_cast<size_t>(d) >= loaded || !complete(static_cast<size_t>(d)) ||
        !deleted.insert(d).second) {
      return Fail(kDeletionOutside);
    }
  }

  EditPlan plan;
  for (int d : deleted) {
    VANTEL_TRY(rowKey key, p.keyOf(static_cast<size_t>(d)));
    VANTEL_TRY_STATUS(p.add(plan, "DELETE FROM " + p.table + " WHERE " + key.condition + ";",
                            "row " + key.text + " (delete)"));
  }

  // The edits by row: loaded rows ascending, each row's edits in the order given.
  std::vector<int> rowOrder;
  std::vector<std::vector<const CellEdit*>> byRow(loaded);
  std::vector<std::vector<const CellEdit*>> byNewRow(static_cast<size_t>(newRows));
  for (const CellEdit& e : edits) {
    if (e.Column < 0 || static_cast<size_t>(e.Column) >= width || e.Row < -newRows ||
        (e.Row >= 0 &&
         (static_cast<size_t>(e.Row) >= loaded || !complete(static_cast<size_t>(e.Row))))) {
      return Fail(kEditOutside);
    }
    if (e.Row < 0) {
      byNewRow[static_cast<size_t>(-e.Row - 1)].push_back(&e);
      continue;
    }
    if (deleted.contains(e.Row)) continue;
    if (byRow[static_cast<size_t>(e.Row)].empty()) rowOrder.push_back(e.Row);
    byRow[static_cast<size_t>(e.Row)].push_back(&e);
  }
  std::sort(rowOrder.begin(), rowOrder.end());

  for (int r : rowOrder) {
    const auto row = static_cast<size_t>(r);
    VANTEL_TRY(rowKey key, p.keyOf(row));
    std::string set;
    std::string checks;
    std::vector<size_t> checked;
    for (const CellEdit* e : byRow[row]) {
      const auto c = static_cast<size_t>(e->Column);
      const std::string& name = page.Columns[c].Name;
      const Cell& old = page.Rows[row][c];
      if (old.Truncated) {
        return Fail(fmt::format(
            "row {}, {}: the loaded value is clipped and cannot be edited inline", r + 1, name));
      }
      auto literal = editLiteral(*e, columnKind(page, r, e->Column), p.dialect);
      if (!literal) {
        return Fail(fmt::format("row {} ({}), column {}: {}", r + 1, key.text, name,
                                literal.error().message()));
      }
      if (!set.empty()) set += ", ";
      set += p.quoted(c) + " = " + *literal;
      if (p.isKey(c) || std::find(checked.begin(), checked.end(), c) != checked.end()) continue;
      checked.push_back(c);
      if (std::string check = p.oldValueCheck(c, old); !check.empty()) checks += " AND " + check;
    }
    VANTEL_TRY_STATUS(
        p.add(plan, "UPDATE " + p.table + " SET " + set + " WHERE " + key.condition + checks + ";",
              "row " + key.text));
    ++plan.Rows;
    plan.Cells += static_cast<int>(byRow[row].size());
  }

  for (size_t k = 0; k < byNewRow.size(); ++k) {
    std::vector<const CellEdit*>& values = byNewRow[k];
    std::stable_sort(values.begin(), values.end(),
                     [](const CellEdit* a, const CellEdit* b) { return a->Column < b->Column; });
    const std::string label = fmt::format("new row {}", k + 1);
    std::string names;
    std::string literals;
    for (const CellEdit* e : values) {
      const auto c = static_cast<size_t>(e->Column);
      auto literal = editLiteral(*e, columnKind(page, e->Row, e->Column), p.dialect);
      if (!literal) {
        return Fail(fmt::format("{}, column {}: {}", label, page.Columns[c].Name,
                                literal.error().message()));
      }
      if (!names.empty()) {
        names += ", ";
        literals += ", ";
      }
      names += p.quoted(c);
      literals += *literal;
    }
    std::string statement =
        values.empty() && p.dialect != "mysql"
            ? "INSERT INTO " + p.table + " DEFAULT VALUES;"
            : "INSERT INTO " + p.table + " (" + names + ") VALUES (" + literals + ");";
    VANTEL_TRY_STATUS(p.add(plan, std::move(statement), label));
  }
  plan.Deletes = static_cast<int>(deleted.size());
  plan.Inserts = newRows;
  return plan;
}

}  // namespace vantel::db
