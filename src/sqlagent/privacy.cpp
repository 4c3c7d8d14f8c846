/*
 * Checks SQL text and result columns against two lists of name patterns. SQL text is broken into
 * names and string literals, each name part is tried against the deny and mask patterns, and a
 * literal that looks like SQL goes through the same steps again; refusal turns what was found into
 * one sentence. Result rows take a separate path: mask asks hides about each column, then
 * overwrites cells. Both paths rest on glob and on patterns that ParsePrivacy has already
 * lower-cased, so only the names are lowered at match time.
 */
#include "sqlagent/privacy.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/text.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/unicode_tables.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

// Names in SQL text the reader could not read: runs of letters, numbers, "_" and "$" joined by
// dots with optional blanks around them.
const RE2& fallbackName() {
  // The outer group is what FindAndConsume hands back: the whole dotted run, blanks included.
  // Built once, on first use.
  static const RE2 re(R"(([\pL\pN_$]+(?:\s*\.\s*[\pL\pN_$]+)*))");
  return re;
}

// A literal that holds one of these words is read as SQL of its own (EXEC('SELECT ...')).
const RE2& sqlWord() {
  static const RE2 re(R"((?i)\b(select|from|join|exec|execute|table|into|union|where)\b)");
  return re;
}

// Each name of SQL text as its parts, with the literals when the reader could read it.
db::SQLNameList namesOf(std::string_view sql, std::string_view dialect) {
  if (auto read = db::SQLNames(sql, dialect)) return std::move(*read);
  std::string plain;
  plain.reserve(sql.size());
  for (char c : sql) {
    // Dropping quotes and turning brackets into blanks lets the pattern join quoted parts:
    // [dbo].[Users] becomes " dbo . Users ", matched as one name of two parts. The blanks left on
    // the parts are trimmed in scanInto.
    if (c == '"' || c == '`') continue;
    plain += (c == '[' || c == ']') ? ' ' : c;
  }
  // The literals stay empty on this path. Single quotes are not name characters, so words inside a
  // literal come out as names and are still checked.
  db::SQLNameList out;
  re2::StringPiece rest(plain);
  re2::StringPiece found;
  while (RE2::FindAndConsume(&rest, fallbackName(), &found)) {
    const std::string_view match(found.data(), found.size());
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot = match.find('.'); dot != std::string_view::npos;
         dot = match.find('.', start)) {
      parts.emplace_back(match.substr(start, dot - start));
      start = dot + 1;
    }
    parts.emplace_back(match.substr(start));
    out.names.push_back(std::move(parts));
  }
  return out;
}

void addOnce(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

// Scans one text, adding to `found`; true when it found a denied name.
bool scanInto(const Privacy& p, std::string_view sql, const TableSet& known,
              std::string_view dialect, PrivacyScan& found) {
  const db::SQLNameList read = namesOf(sql, dialect);
  for (const std::string& literal : read.literals) {
    if (!RE2::PartialMatch(literal, sqlWord())) continue;
    // The inner scan gets its own result so that its masked names can be merged without repeats,
    // and before the return, so they are kept even when the literal names a denied table.
    PrivacyScan inner;
    const bool denied = scanInto(p, literal, known, dialect, inner);
    for (const std::string& m : inner.masked) addOnce(found.masked, m);
    if (denied) {
      found.denied = std::move(inner.denied);
      return true;
    }
  }
  for (const std::vector<std::string>& name : read.names) {
    std::string schema;
    for (const std::string& raw : name) {
      // Nothing here tells which part is the table, so each is tried as one, with the part before
      // it as schema: Shop.Users.Email checks shop, then shop.users, then users.email.
      std::string part = lowerText(trimSpace(raw));
      if (p.denied(schema, part)) {
        found.denied = std::move(part);
        return true;
      }
      // Being a known table exempts a word from the mask check only; the deny check above has
      // already run.
      if (!known.contains(part) && p.masked(part)) addOnce(found.masked, part);
      schema = std::move(part);
    }
  }
  return false;
}

std::vector<std::string> parseList(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // With <=, the piece after a trailing comma is visited too; the loop ends because the last piece
  // sets start to size + 1. " Email, ,*,ssn*" gives email and ssn*.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string piece = lowerText(trimSpace(text.substr(start, comma - start)));
    if (piece.find_first_not_of('*') != std::string::npos) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

std::string joinPatterns(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& p : list) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

}  // namespace

Privacy ParsePrivacy(std::string_view mask, std::string_view deny) {
  return Privacy{parseList(mask), parseList(deny)};
}

// The text before the first star must open the name, the text after the last must close it, and
// middle pieces are taken at their leftmost place, which leaves the most for later ones. For a*b*c
// and aXbYbc, rest goes XbYbc, Ybc, and ends with c.
bool glob(std::string_view pattern, std::string_view name) {
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) return name == pattern;
  const std::string_view first = pattern.substr(0, star);
  if (!name.starts_with(first)) return false;
  // Matched text is cut off so that no character counts twice: ab*ba does not match aba, as only
  // "a" is left for the ending.
  std::string_view rest = name.substr(first.size());
  for (;;) {
    const size_t next = pattern.find('*', star + 1);
    if (next == std::string_view::npos) break;
    const std::string_view middle = pattern.substr(star + 1, next - star - 1);
    const size_t at = rest.find(middle);
    if (at == std::string_view::npos) return false;
    rest.remove_prefix(at + middle.size());
    star = next;
  }
  return rest.ends_with(pattern.substr(star + 1));
}

bool Privacy::masked(std::string_view column) const {
  const std::string name = lowerText(column);
  return std::any_of(Mask.begin(), Mask.end(),
                     [&](const std::string& pattern) { return glob(pattern, name); });
}

bool Privacy::denied(std::string_view schema, std::string_view table) const {
  const std::string s = lowerText(schema);
  const std::string t = lowerText(table);
  for (const std::string& pattern : Deny) {
    // The first dot splits the pattern: hr.pay* needs a table like pay* and schema hr, while pay*
    // alone matches in any schema.
    const size_t dot = pattern.find('.');
    if (dot == std::string::npos) {
      if (glob(pattern, t)) return true;
      continue;
    }
    const std::string_view view(pattern);
    if (glob(view.substr(dot + 1), t) && (s.empty() || glob(view.substr(0, dot), s))) return true;
  }
  return false;
}

PrivacyScan Privacy::scan(std::string_view sql, const TableSet& known,
                          std::string_view dialect) const {
  PrivacyScan found;
  if (Mask.empty() && Deny.empty()) return found;
  scanInto(*this, sql, known, dialect, found);
  return found;
}

std::string Privacy::refusal(std::string_view sql, const TableSet& known,
                             std::string_view dialect) const {
  const PrivacyScan found = scan(sql, known, dialect);
  // A denied table is reported ahead of masked columns, since scanning stops at it and the masked
  // list may then be incomplete.
  if (!found.denied.empty()) {
    return "the user denied the agent table " + Quote(found.denied) +
           " on this connection; leave it out";
  }
  if (!found.masked.empty()) {
    return "column " + Quote(found.masked.front()) +
           " is masked from the agent on this connection, so queries may not name it; SELECT * "
           "shows it as [masked] and profile_column counts its nulls and distinct values";
  }
  return {};
}

bool Privacy::hides(const db::Column& column) const {
  if (masked(column.Name)) return true;
  const db::ColumnOrigin& o = column.Origin;
  const bool rules = !Mask.empty() || !Deny.empty();
  // A table column known only by number, whose names could not be read, may be any.
  if (o.Table.empty()) return o.TableID != 0 && o.ColumnNumber > 0 && rules;
  // Checks the source names as well as the result name, so email AS x is still hidden by a pattern
  // for email.
  if (masked(o.Column) || denied(o.Schema, o.Table)) return true;
  // A view's or a common table expression's column may carry any column the statement reads:
  // under any rule it is hidden.
  return o.Derived && rules;
}

void Privacy::mask(const std::vector<db::Column>& columns, std::vector<db::Row>& rows) const {
  std::vector<size_t> at;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (hides(columns[i])) at.push_back(i);
  }
  if (at.empty()) return;
  // One ready cell replaces the whole original, kind and byte count included, so a masked number
  // becomes text.
  db::Cell hidden;
  hidden.Data = std::string(kMaskedText);
  hidden.Bytes = static_cast<int32_t>(kMaskedText.size());
  hidden.Kind = db::Kind::Text;
  for (db::Row& row : rows) {
    for (size_t i : at) {
      // Nulls stay null, and a row shorter than the column list is left alone past its end.
      if (i < row.size() && row[i].Kind != db::Kind::Null) row[i] = hidden;
    }
  }
}

std::string Privacy::Text() const {
  if (Mask.empty() && Deny.empty()) return {};
  std::string out =
      "\n\nPrivacy rules the user set for this connection (the app enforces them; do not try to "
      "work around them):";
  if (!Mask.empty()) {
    out += "\n- Columns named like " + joinPatterns(Mask) +
           " are masked: their values reach you as [masked], and queries that name them are "
           "refused. SELECT * still works; profile_column gives their null and distinct counts.";
  }
  if (!Deny.empty()) {
    out += "\n- Tables named like " + joinPatterns(Deny) +
           " are denied: they are hidden from the catalog and every tool refuses them.";
  }
  return out;
}

}  // namespace vantel::agent
