/*
 * Converts filter rows to a condition text and back. On the way out, BuildFilter looks up the
 * column of each row, turns the typed pieces into literals through filterLiteral and joins the
 * conditions with one joiner. On the way in, filterTokens splits the whole text first, then
 * filterParser walks the tokens with an index that only moves forward. Both directions share the
 * separators inside a row's value, the comma for IN and the word "and" for BETWEEN, so the parser
 * refuses values that BuildFilter would split in another way. BuildFilter fails with a message
 * naming the row, while ParseFilter only leaves Ok false.
 */
#include "dbclient/catalog/filter_language.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <cctype>
#include <charconv>

#include "base/text.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/catalog/fold.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

using tk = filterToken::kind;

// The result is a view into `s`, so the caller's text must outlive it. Text of white space alone
// gives an empty view, and past that check the last search is sure to find a character.
std::string_view trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\n\v\f\r");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\n\v\f\r") - b + 1);
}

// Searches for fragments anywhere in the type name, so "BIGINT UNSIGNED" counts through "int". The
// second pattern takes back names that hit a fragment by accident: "enum" contains "num", while
// "interval" and "point" contain "int".
bool numericColumn(const Column& column) {
  static const RE2 numeric("(?i)int|bool|bit|num|dec|real|floa|doub|serial|money");
  static const RE2 not_numeric("(?i)enum|interval|point");
  const re2::StringPiece type(column.DatabaseType.data(), column.DatabaseType.size());
  return RE2::PartialMatch(type, numeric) && !RE2::PartialMatch(type, not_numeric);
}

// The pieces of a BETWEEN value around the word "and" with white space on both sides.
std::vector<std::string_view> betweenParts(std::string_view v) {
  static const RE2 sep("(?i)\\s+and\\s+");
  std::vector<std::string_view> parts;
  re2::StringPiece rest(v.data(), v.size());
  re2::StringPiece match;
  // A match is at least five characters long, so `rest` shrinks on each pass and the loop ends. "1
  // and 2 and 3" gives three parts, and text without the word gives one part, the whole of it.
  while (sep.Match(rest, 0, rest.size(), RE2::UNANCHORED, &match, 1)) {
    parts.emplace_back(rest.data(), static_cast<size_t>(match.data() - rest.data()));
    rest.remove_prefix(static_cast<size_t>(match.data() - rest.data()) + match.size());
  }
  parts.emplace_back(rest.data(), rest.size());
  return parts;
}

// Tells whether a bound would be cut once it is written next to " and ". The added blanks stand
// for that neighbourhood, so "and x" counts although nothing precedes its "and". The parts point
// into a temporary string, which lives just long enough for size() to be taken.
bool hasSeparator(std::string_view v) {
  return betweenParts(" " + std::string(v) + " ").size() > 1;
}

bool upperEq(std::string_view word, std::string_view want) { return EqualFoldASCII(word, want); }

// Bytes from 128 up are accepted so that the UTF-8 bytes of a non-ASCII name stay in one word.
// Digits and "$" may not begin a word.
bool wordChar(unsigned char c, bool first) {
  return c == '_' || c >= 128 || std::isalpha(c) || (!first && (std::isdigit(c) || c == '$'));
}

}  // namespace

// Two passes let an exact name win over an earlier one that differs only in case: with columns
// "ID" and "id", "id" finds the second. The pointer refers into `columns` and is valid only while
// that vector stays unchanged.
const Column* filterColumn(const std::vector<Column>& columns, std::string_view name) {
  for (const Column& c : columns) {
    if (c.Name == name) return &c;
  }
  for (const Column& c : columns) {
    if (equalFold(c.Name, name)) return &c;
  }
  return nullptr;
}

Result<std::string> filterLiteral(std::string_view value, bool like, std::string_view dialect,
                                  const Column& column) {
  const std::string_view v = trimmed(value);
  // A LIKE pattern is text even on a numeric column, so it skips this block. A value that is
  // neither a number nor a boolean goes on to the text literal below.
  if (!like && numericColumn(column)) {
    if (numericLiteral(v)) return std::string(v);
    // SQL Server has no TRUE or FALSE literal, so its bit values are written as 1 and 0.
    if (upperEq(v, "true")) return std::string(dialect == "sqlserver" ? "1" : "TRUE");
    if (upperEq(v, "false")) return std::string(dialect == "sqlserver" ? "0" : "FALSE");
  }
  // How PostgreSQL reads a backslash in a plain literal depends on a server setting, so only
  // values without one are quoted here, with quotes doubled: O'Brien becomes 'O''Brien'. The
  // explicit length 2 keeps the NUL in the search set, since a view made from the bare literal
  // would stop before it.
  if (dialect == "postgres" &&
      v.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos) {
    std::string out = "'";
    for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  return textLiteral(v, dialect);
}

Result<std::string> BuildFilter(const std::vector<FilterRule>& rules, bool orJoin,
                                const std::vector<Column>& columns, std::string_view dialect) {
  std::string out;
  int number = 0;
  for (const FilterRule& rule : rules) {
    // Counts skipped rows too, so the number in a message is the row's position in the list.
    ++number;
    const Column* column = filterColumn(columns, rule.Column);
    if (column == nullptr) {
      return Fail(fmt::format("row {}: the table has no column {}", number, Quote(rule.Column)));
    }
    // Uses the catalog's spelling of the name, which can differ in case from the one in the rule.
    const std::string n = filterName(column->Name, dialect);
    const std::string_view v = trimmed(rule.Value);
    const std::string& op = rule.Op;
    auto literal = [&](std::string_view piece, bool like) -> Result<std::string> {
      auto l = filterLiteral(piece, like, dialect, *column);
      if (!l) return Fail(fmt::format("row {}: {}", number, l.error().message()));
      return l;
    };
    std::string cond;
    // The operators that need no value come before the test for an empty one. After that test they
    // would be skipped as unfinished rows.
    if (op == "IS NULL" || op == "IS NOT NULL") {
      cond = n + " " + op;
    } else if (op == "IS EMPTY" || op == "IS NOT EMPTY") {
      cond = n + (op == "IS EMPTY" ? " = ''" : " <> ''");
    } else if (v.empty()) {
      continue;
    } else if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=" ||
               op == "LIKE" || op == "NOT LIKE") {
      // The suffix test is true for both LIKE and NOT LIKE, which keeps their patterns quoted on
      // numeric columns.
      VANTEL_TRY(std::string l, literal(v, op.ends_with("LIKE")));
      cond = n + " " + op + " " + l;
    } else if (op == "IN" || op == "NOT IN") {
      std::string list;
      size_t start = 0;
      for (;;) {
        const size_t comma = v.find(',', start);
        const std::string_view piece =
            v.substr(start, comma == std::string_view::npos ? v.npos : comma - start);
        // Blank pieces are dropped, so "1, ,2" on a numeric column gives "1, 2". If none is left
        // the row is skipped, because "IN ()" is not valid SQL on most servers.
        if (!trimmed(piece).empty()) {
          VANTEL_TRY(std::string l, literal(piece, false));
          list += (list.empty() ? "" : ", ") + l;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      if (list.empty()) continue;
      cond = n + " " + op + " (" + list + ")";
    } else if (op == "BETWEEN") {
      const auto parts = betweenParts(v);
      // Exactly one separator is required. "10 and 20" passes, while "10" and "1 and 2 and 3" are
      // refused, as it would be unclear where the low bound ends.
      if (parts.size() != 2 || trimmed(parts[0]).empty() || trimmed(parts[1]).empty()) {
        return Fail(
            fmt::format("row {}: write BETWEEN as low and high, such as 10 and 20", number));
      }
      VANTEL_TRY(std::string lo, literal(parts[0], false));
      VANTEL_TRY(std::string hi, literal(parts[1], false));
      cond = n + " BETWEEN " + lo + " AND " + hi;
    } else {
      return Fail(fmt::format("row {}: unknown operator {}", number, Quote(op)));
    }
    // No brackets are needed, since one joiner serves the whole text and the AND inside a BETWEEN
    // belongs to that operator. Testing `out` rather than the row number avoids a leading joiner
    // when the first rows were skipped.
    if (!out.empty()) out += orJoin ? " OR " : " AND ";
    out += cond;
  }
  return out;
}

std::optional<std::vector<filterToken>> filterTokens(std::string_view text,
                                                     std::string_view dialect) {
  std::vector<filterToken> out;
  const bool mysql = dialect == "mysql";
  size_t i = 0;
  const size_t n = text.size();
  // Gives 0 past the end, so the look-ahead below needs no bounds checks of its own.
  auto at = [&](size_t k) -> unsigned char {
    return k < n ? static_cast<unsigned char>(text[k]) : 0;
  };
  while (i < n) {
    const unsigned char c = at(i);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // The closing character depends on the dialect. In MySQL a double quote opens no name here,
    // and as no later branch takes it, such a text does not tokenise.
    char close = 0;
    if (c == '`') close = '`';
    if (c == '"' && !mysql) close = '"';
    if (c == '[' && dialect == "sqlserver") close = ']';
    if (close != 0) {
      std::string name;
      size_t k = i + 1;
      for (;;) {
        if (k >= n) return std::nullopt;
        if (text[k] == close) {
          // A doubled closing character stands for itself: in SQL Server [a]]b] is the name a]b.
          if (at(k + 1) == static_cast<unsigned char>(close)) {
            name += close;
            k += 2;
            continue;
          }
          break;
        }
        name += text[k++];
      }
      out.push_back({tk::quotedName, std::move(name)});
      i = k + 1;
      continue;
    }
    // Must be tested before words, or the E of E'..' would become a word token of its own.
    const bool estring = dialect == "postgres" && (c == 'E' || c == 'e') && at(i + 1) == '\'';
    if (c == '\'' || estring) {
      const bool escapes = mysql || estring;
      size_t k = i + (estring ? 2 : 1);
      std::string s;
      for (;;) {
        if (k >= n) return std::nullopt;
        const char ch = text[k];
        if (ch == '\'') {
          if (at(k + 1) == '\'') {
            s += '\'';
            k += 2;
            continue;
          }
          break;
        }
        // The backslash is consumed together with the character after it, so an escaped quote
        // cannot end the string.
        if (ch == '\\' && escapes) {
          if (k + 1 >= n) return std::nullopt;
          const char e = text[k + 1];
          s += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
          k += 2;
          continue;
        }
        s += ch;
        ++k;
      }
      out.push_back({tk::string, std::move(s)});
      i = k + 1;
      continue;
    }
    if (std::isdigit(c) || c == '.' ||
        ((c == '+' || c == '-') && (std::isdigit(at(i + 1)) || at(i + 1) == '.'))) {
      size_t k = i + 1;
      // Finds only the extent of the number, and numericLiteral then judges it. A sign continues
      // the number only straight after an exponent letter: "1e-5" is one token, while "1-5" splits
      // into "1" and "-5".
      while (k < n) {
        const unsigned char d = at(k);
        if (std::isdigit(d) || d == '.' || d == 'e' || d == 'E' ||
            ((d == '+' || d == '-') && (at(k - 1) == 'e' || at(k - 1) == 'E'))) {
          ++k;
        } else {
          break;
        }
      }
      const std::string_view num = text.substr(i, k - i);
      if (!numericLiteral(num)) return std::nullopt;
      out.push_back({tk::number, std::string(num)});
      i = k;
      continue;
    }
    // Two-character operators go first, or "<=" would be read as "<" and "=".
    const std::string_view two = text.substr(i, 2);
    if (two == "<>" || two == "!=" || two == "<=" || two == ">=") {
      out.push_back({tk::op, two == "!=" ? "<>" : std::string(two)});
      i += 2;
      continue;
    }
    if (c == '=' || c == '<' || c == '>' || c == '(' || c == ')' || c == ',') {
      out.push_back({tk::op, std::string(1, static_cast<char>(c))});
      ++i;
      continue;
    }
    if (wordChar(c, true)) {
      size_t k = i + 1;
      while (k < n && wordChar(at(k), false)) ++k;
      out.push_back({tk::word, std::string(text.substr(i, k - i))});
      i = k;
      continue;
    }
    return std::nullopt;
  }
  return out;
}

namespace {

// Reads conditions of the rows' grammar from a token list.
class filterParser {
 public:
  // Keeps references to the tokens and columns, so both must outlive the parser.
  filterParser(const std::vector<filterToken>& t, const std::vector<Column>& columns,
               std::string_view dialect)
      : t_(t), columns_(columns), dialect_(dialect) {}

  // Takes a condition, then a joiner, until the tokens run out. The first joiner fixes `mode` and
  // a different one later fails, because the rows have a single joiner: "a = 1 AND b = 2 OR c = 3"
  // is refused. On failure `out` may already hold some rules.
  bool run(ParsedFilter& out) {
    std::optional<bool> mode;
    for (;;) {
      FilterRule rule;
      if (!condition(rule)) return false;
      out.Rules.push_back(std::move(rule));
      if (i_ == t_.size()) break;
      const bool isAnd = isWord("AND"), isOr = isWord("OR");
      if (!isAnd && !isOr) return false;
      if (mode && *mode != isOr) return false;
      mode = isOr;
      ++i_;
      if (i_ == t_.size()) return false;
    }
    out.Or = mode.value_or(false);
    return true;
  }

 private:
  // Checks the kind as well as the text, so a quoted name or a string spelled AND is not taken for
  // the keyword.
  bool isWord(std::string_view w) const {
    return i_ < t_.size() && t_[i_].Kind == tk::word && EqualFoldASCII(t_[i_].Text, w);
  }
  bool isOp(std::string_view o) const {
    return i_ < t_.size() && t_[i_].Kind == tk::op && t_[i_].Text == o;
  }
  // Advances only on a match, which lets callers try one alternative after another from the same
  // position.
  bool eatWord(std::string_view w) {
    if (!isWord(w)) return false;
    ++i_;
    return true;
  }
  bool eatOp(std::string_view o) {
    if (!isOp(o)) return false;
    ++i_;
    return true;
  }

  bool column(FilterRule& rule) {
    if (i_ >= t_.size()) return false;
    const filterToken& tok = t_[i_];
    if (tok.Kind != tk::word && tok.Kind != tk::quotedName) return false;
    const Column* c = filterColumn(columns_, tok.Text);
    // An unquoted name may differ from the column in case. A quoted one must be exact, so the
    // match by folding is refused for it.
    if (c == nullptr || (tok.Kind == tk::quotedName && c->Name != tok.Text)) return false;
    rule.Column = c->Name;
    ++i_;
    return true;
  }

  // The row keeps only the text, not whether it was quoted. filterLiteral decides that again from
  // the column's type when the rows are written.
  bool value(std::string& out) {
    if (i_ >= t_.size()) return false;
    const filterToken& tok = t_[i_];
    if (tok.Kind == tk::number || tok.Kind == tk::string) {
      out = tok.Text;
      ++i_;
      return true;
    }
    if (tok.Kind == tk::word &&
        (EqualFoldASCII(tok.Text, "TRUE") || EqualFoldASCII(tok.Text, "FALSE"))) {
      out = EqualFoldASCII(tok.Text, "TRUE") ? "TRUE" : "FALSE";
      ++i_;
      return true;
    }
    if (dialect_ == "mysql" && eatWord("CONVERT")) return convertValue(out);
    return false;
  }

  // CONVERT ( X 'hex' USING utf8mb4 ), after CONVERT.
  bool convertValue(std::string& out) {
    if (!eatOp("(") || !eatWord("X") || i_ >= t_.size() || t_[i_].Kind != tk::string) {
      return false;
    }
    const std::string& h = t_[i_++].Text;
    if (h.size() % 2 != 0) return false;
    std::string bytes;
    for (size_t k = 0; k < h.size(); k += 2) {
      unsigned v = 0;
      auto [p, ec] = std::from_chars(h.data() + k, h.data() + k + 2, v, 16);
      // Both digits must be consumed: "4F4B" gives "OK", while "4G" stops after the 4 and fails.
      if (ec != std::errc() || p != h.data() + k + 2) return false;
      bytes += static_cast<char>(v);
    }
    if (!ValidUTF8(bytes) || !eatWord("USING") || !eatWord("utf8mb4") || !eatOp(")")) return false;
    out = std::move(bytes);
    return true;
  }

  bool condition(FilterRule& rule) {
    if (!column(rule)) return false;
    // NOT is read before the operator is known. Only LIKE and IN have a negated row form, so the
    // other branches refuse it.
    const bool negated = eatWord("NOT");
    if (eatWord("IS")) {
      if (negated) return false;
      const bool isNot = eatWord("NOT");
      if (!eatWord("NULL")) return false;
      rule.Op = isNot ? "IS NOT NULL" : "IS NULL";
      return true;
    }
    if (eatWord("LIKE")) {
      rule.Op = negated ? "NOT LIKE" : "LIKE";
      return value(rule.Value);
    }
    if (eatWord("IN")) {
      rule.Op = negated ? "NOT IN" : "IN";
      if (!eatOp("(")) return false;
      std::vector<std::string> values;
      for (;;) {
        std::string v;
        // A comma inside a value would become a separator in the row, turning one value into two.
        if (!value(v) || v.find(',') != std::string::npos) return false;
        values.push_back(std::move(v));
        if (eatOp(")")) break;
        if (!eatOp(",")) return false;
      }
      for (const std::string& v : values) rule.Value += (&v == &values[0] ? "" : ", ") + v;
      return true;
    }
    if (negated) return false;
    if (eatWord("BETWEEN")) {
      std::string lo, hi;
      // The AND between the bounds is consumed here, so run() does not mistake it for a joiner.
      if (!value(lo) || !eatWord("AND") || !value(hi) || hasSeparator(lo) || hasSeparator(hi)) {
        return false;
      }
      rule.Op = "BETWEEN";
      rule.Value = lo + " and " + hi;
      return true;
    }
    for (std::string_view op : {"=", "<>", "<=", ">=", "<", ">"}) {
      if (!eatOp(op)) continue;
      if (!value(rule.Value)) return false;
      rule.Op = std::string(op);
      // BuildFilter skips a comparison row with an empty value, so a comparison with '' needs the
      // operator that carries no value.
      if (rule.Value.empty() && op == "=") rule.Op = "IS EMPTY";
      if (rule.Value.empty() && op == "<>") rule.Op = "IS NOT EMPTY";
      return true;
    }
    return false;
  }

  const std::vector<filterToken>& t_;
  const std::vector<Column>& columns_;
  std::string_view dialect_;
  size_t i_ = 0;
};

}  // namespace

ParsedFilter ParseFilter(std::string_view text, const std::vector<Column>& columns,
                         std::string_view dialect) {
  ParsedFilter out;
  auto tokens = filterTokens(text, dialect);
  if (!tokens) return out;
  // Empty or blank text is a valid filter without rows, unlike a text that does not tokenise.
  if (tokens->empty()) {
    out.Ok = true;
    return out;
  }
  filterParser parser(*tokens, columns, dialect);
  // Returns a fresh result because run() may have stored rules before it failed.
  if (!parser.run(out)) return ParsedFilter{};
  out.Ok = true;
  return out;
}

}  // namespace vantel::db
