/*
 * Turns a selection of result cells into clipboard text. One pass over the selection first refuses
 * clipped cells, then a branch per format builds the text, and the size limit is checked last.
 * Indices outside the response are tolerated throughout: a missing cell reads as NULL and a
 * missing column has an empty name. The formats other than INSERT share one text form of a value,
 * hex for binary and repaired UTF-8 for the rest.
 */
#include "dbclient/transfer/copy_cells.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"
#include "dbclient/sql/text.h"
#include "dbclient/transfer/csv_writer.h"
#include "dbclient/transfer/export.h"

namespace vantel::db {

namespace {

// "0x" + two lower-case hex digits a byte.
std::string hexForm(std::string_view bytes) { return "0x" + hexBytes(bytes); }

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string plainForm(std::string_view bytes) {
  if (ValidUTF8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const DecodedRune r = DecodeRune(bytes);
    // A genuine U+FFFD in the text decodes to the same rune but is three bytes long, so the size
    // tells it from an invalid byte. Bad input advances one byte at a time: "a\xFFb" becomes a,
    // U+FFFD, b.
    if (r.rune == kRuneError && r.size <= 1) {
      AppendRune(out, kRuneError);
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, r.size));
      bytes.remove_prefix(r.size);
    }
  }
  return out;
}

std::string valueForm(const Cell& c) {
  return c.Kind == Kind::Binary ? hexForm(c.Data) : plainForm(c.Data);
}

// The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool jsonNumber(std::string_view s) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading zero must stand alone: for "007" only the first 0 is consumed, the end is not
  // reached, and the result is false. "-0.5e3" passes, while "1." and ".5" fail for want of
  // digits.
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// Writes a bare JSON token only when the cell's text is valid as one. A Float holding "NaN" or a
// Decimal holding "007" falls through to the quoted string, so the document still parses.
void appendJSONValue(std::string& out, const Cell& c) {
  switch (c.Kind) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      if (c.Data == "true" || c.Data == "false") {
        out += c.Data;
        return;
      }
      break;
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
    case Kind::Decimal:
      if (jsonNumber(c.Data)) {
        out += c.Data;
        return;
      }
      break;
    default:
      break;
  }
  AppendGoJSONString(out, valueForm(c));
}

void appendMarkdownText(std::string& out, std::string_view text) {
  for (char c : DisplayText(text)) {
    // An unescaped bar would end the table cell early.
    if (c == '|') out += '\\';
    out += c;
  }
}

}  // namespace

Result<std::string> CopyCells(const std::vector<long>& rows, const std::vector<long>& columns,
                              std::string_view format, const Response& response,
                              std::string_view dialect) {
  const auto rowAt = [&](long r) -> const Row* {
    if (r < 0 || static_cast<size_t>(r) >= response.Rows.size()) return nullptr;
    return &response.Rows[static_cast<size_t>(r)];
  };
  const auto cellAt = [&](const Row& row, long c) -> const Cell* {
    if (c < 0 || static_cast<size_t>(c) >= row.size()) return nullptr;
    return &row[static_cast<size_t>(c)];
  };
  const auto nameAt = [&](long c) -> std::string_view {
    if (c < 0 || static_cast<size_t>(c) >= response.Columns.size()) return "";
    return response.Columns[static_cast<size_t>(c)].Name;
  };
  static const Cell kMissing{};  // a selected index the response does not hold reads as NULL

  // Runs before any output, so a clipped value is never copied as if it were whole. Rows and cells
  // outside the response are skipped here and read as NULL later.
  for (long r : rows) {
    const Row* row = rowAt(r);
    if (row == nullptr) continue;
    for (long c : columns) {
      const Cell* cell = cellAt(*row, c);
      if (cell != nullptr && cell->Truncated) {
        return Fail("selection contains a clipped preview; narrow the query for full values");
      }
    }
  }
  const auto selected = [&](long r, long c) -> const Cell& {
    const Row* row = rowAt(r);
    const Cell* cell = row == nullptr ? nullptr : cellAt(*row, c);
    return cell == nullptr ? kMissing : *cell;
  };

  std::string out;
  if (format == "csv") {
    std::vector<std::string_view> fields;
    for (long c : columns) fields.push_back(nameAt(c));
    appendCSVRecord(out, fields);
    std::vector<std::string> values;
    for (long r : rows) {
      values.clear();
      for (long c : columns) {
        const Cell& cell = selected(r, c);
        // NULL and empty text both come out as an empty field without quotes.
        values.push_back(cell.Kind == Kind::Null ? std::string() : valueForm(cell));
      }
      // The views are taken only after values is complete, since growing that vector can move its
      // strings and leave earlier views dangling.
      fields.assign(values.begin(), values.end());
      appendCSVRecord(out, fields);
    }
  } else if (format == "json") {
    // One row with an Int column id of 7 gives "[", then "  {"id": 7}" on its own line, then "]".
    // With no rows only the brackets remain.
    out += '[';
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) out += ',';
      out += "\n  {";
      for (size_t j = 0; j < columns.size(); ++j) {
        if (j > 0) out += ", ";
        AppendGoJSONString(out, nameAt(columns[j]));
        out += ": ";
        appendJSONValue(out, selected(rows[i], columns[j]));
      }
      out += '}';
    }
    out += "\n]\n";
  } else if (format == "markdown") {
    out += '|';
    for (long c : columns) {
      out += ' ';
      appendMarkdownText(out, nameAt(c));
      out += " |";
    }
    out += "\n|";
    for (size_t j = 0; j < columns.size(); ++j) out += " --- |";
    for (long r : rows) {
      out += "\n|";
      for (long c : columns) {
        const Cell& cell = selected(r, c);
        out += ' ';
        if (cell.Kind == Kind::Null) {
          out += "NULL";
        } else {
          appendMarkdownText(out, valueForm(cell));
        }
        out += " |";
      }
    }
    out += '\n';
  } else if (format == "insert") {
    // The part up to the opening bracket of VALUES is the same for each row, so it is built once;
    // each row becomes a statement of its own.
    std::string head = "INSERT INTO " + insertTarget(dialect, response) + " (";
    for (size_t j = 0; j < columns.size(); ++j) {
      if (j > 0) head += ", ";
      head += quoteIdent(nameAt(columns[j]), dialect);
    }
    head += ") VALUES (";
    for (long r : rows) {
      out += head;
      for (size_t j = 0; j < columns.size(); ++j) {
        auto literal = insertLiteral(selected(r, columns[j]), dialect);
        if (!literal) {
          // One value without a literal form fails the whole copy, and the error names its column.
          return Fail(Error::Wrap(fmt::format("column {}", nameAt(columns[j])),
                                  std::move(literal).error()));
        }
        if (j > 0) out += ", ";
        out += *literal;
      }
      out += ");\n";
    }
  } else {
    return Fail("unknown copy format");
  }
  // Measured in bytes on the finished text; exactly 8,388,608 still passes.
  if (out.size() > kClipboardMaxBytes) return Fail("selection exceeds the 8 MiB clipboard limit");
  return out;
}

}  // namespace vantel::db
