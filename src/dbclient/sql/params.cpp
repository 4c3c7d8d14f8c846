/*
 * Finds ":name" parameters with the SQL lexer, rewrites them as placeholders with an argument
 * list, and separately gathers the names and literals of a statement. Params, ParamContext and
 * bindParams share the walk in forEachParam and differ in their callback and in how they take a
 * lexer error: the first two keep what came before it, bindParams fails. SQLNames runs the lexer
 * itself and feeds a NameCollector, which joins dotted parts into chains.
 */
#include "dbclient/sql/params.h"

#include <fmt/format.h>

#include <algorithm>

#include "dbclient/sql/sql_lexer.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameByte(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// One use of a parameter: the colon's offset and the end of the name.
struct ParamUse {
  // The range from `colon` to `end` is what bindParams replaces; `name` is a view into the walked
  // SQL and must not outlive it.
  size_t colon;
  size_t end;
  std::string_view name;
};

// Calls `fn(use)` for each parameter use in order, while it returns true. Returns the
// tokenizer's error, if it stopped on one.
template <typename Fn>
std::optional<Error> forEachParam(std::string_view sql, sqlDialect dialect, Fn fn) {
  if (auto ok = checkSQLText(sql); !ok) return ok.error();
  sqlLexer lexer(sql, dialect);
  sqlToken token;
  while (lexer.next(token)) {
    // The name is read from the raw bytes after the colon token, so a blank between the two means
    // no parameter.
    if (token.text != ":" || token.end >= sql.size() || !isNameStart(sql[token.end])) continue;
    // In "x::int" the colon at offset 2 has a name after it but another colon at offset 1, so the
    // cast is passed over.
    if (token.start > 0 && sql[token.start - 1] == ':') continue;
    size_t end = token.end;
    while (end < sql.size() && isNameByte(sql[end])) ++end;
    // Stopping early returns no error, even if the text further on would not tokenize.
    if (!fn(ParamUse{token.start, end, sql.substr(token.end, end - token.end)})) return {};
  }
  return lexer.err();
}

// `n` counts from 1. Where the placeholder is "?", the number is dropped and only the order of the
// arguments ties a value to its use.
std::string placeholder(sqlDialect dialect, size_t n) {
  switch (dialect) {
    case sqlDialect::postgres:
      return fmt::format("${}", n);
    case sqlDialect::sqlserver:
      return fmt::format("@p{}", n);
    default:
      return "?";
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// White space runs collapsed to one blank, trimmed, invalid UTF-8 dropped.
std::string collapseSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (char c : text) {
    if (isBlank(c) || c == '\n') {
      // Stays false until something is written, which drops leading space; a trailing run is never
      // written because the blank waits for the next byte. "  a \t b " gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return ToValidUTF8(out);
}

}  // namespace

std::vector<std::string> Params(std::string_view sql, std::string_view dialect) {
  std::vector<std::string> names;
  (void)forEachParam(sql, dialectOf(dialect), [&](const ParamUse& use) {
    if (std::find(names.begin(), names.end(), use.name) == names.end()) {
      names.emplace_back(use.name);
    }
    return true;
  });
  return names;
}

std::string ParamContext(std::string_view sql, std::string_view dialect, std::string_view name) {
  std::optional<ParamUse> first;
  (void)forEachParam(sql, dialectOf(dialect), [&](const ParamUse& use) {
    if (use.name != name) return true;
    first = use;
    return false;
  });
  if (!first) return {};
  // With the colon at offset 0, `colon - 1` would wrap around and rfind would search the whole
  // text, taking a later line break for the start of this line.
  const size_t nl = first->colon == 0 ? std::string_view::npos : sql.rfind('\n', first->colon - 1);
  const size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
  const size_t lineEnd = std::min(sql.find('\n', first->end), sql.size());
  // For a colon at offset 100 of a line that starts at 0, the excerpt begins at 56 before it is
  // moved to a word boundary.
  size_t from =
      std::max(lineStart, first->colon >= kParamContextBefore ? first->colon - kParamContextBefore
                                                              : size_t{0});
  size_t to = std::min(lineEnd, first->end + kParamContextAfter);
  const bool cutFront = from > lineStart;
  const bool cutBack = to < lineEnd;
  if (cutFront) {
    // Drops the word that the cut went through by starting after the first blank; without a blank
    // before the colon the cut stays where it is.
    for (size_t i = from; i < first->colon; ++i) {
      if (isBlank(sql[i])) {
        from = i + 1;
        break;
      }
    }
  }
  if (cutBack) {
    // Searches backwards and stops at the end of the name, so the parameter itself is never cut.
    for (size_t i = to; i > first->end; --i) {
      if (isBlank(sql[i - 1])) {
        to = i - 1;
        break;
      }
    }
  }
  std::string out = cutFront ? "..." : "";
  out += collapseSpace(sql.substr(from, to - from));
  if (cutBack) out += " ...";
  return out;
}

std::string ParamsNote(const ParamValues& values) {
  if (values.empty()) return {};
  std::string out = "-- Bound parameters (sent separately, not part of the SQL):";
  for (const auto& [name, value] : values) {
    std::string shown;
    if (value.Null) {
      shown = "NULL";
    } else if (value.Text.empty()) {
      shown = "''";
    } else if (EqualFoldASCII(value.Text, "NULL") || value.Text == "''" || HasControl(value.Text)) {
      // Quoted so that a text cannot pass for NULL, an empty text or a broken line.
      shown = Quote(value.Text);
    } else {
      shown = value.Text;
    }
    out += fmt::format("\n--   :{} = {}", name, shown);
  }
  return out;
}

Result<BoundSQL> bindParams(std::string_view sql, std::string_view dialect,
                            const ParamValues& values) {
  const sqlDialect d = dialectOf(dialect);
  BoundSQL out;
  out.sql.reserve(sql.size());
  // End of the source text already carried over. On PostgreSQL "a=:x AND b=:x" becomes "a=$1 AND
  // b=$2" with two arguments: a repeated name is bound once per use.
  size_t copied = 0;
  std::optional<Error> missing;
  auto err = forEachParam(sql, d, [&](const ParamUse& use) {
    auto it = values.find(use.name);
    if (it == values.end()) {
      missing = Error(fmt::format("fill in a value for :{}", use.name));
      return false;
    }
    out.sql.append(sql.substr(copied, use.colon - copied));
    // Must come before the argument is appended, as the number is taken from the current count
    // plus one.
    out.sql += placeholder(d, out.args.size() + 1);
    copied = use.end;
    if (it->second.Null) {
      out.args.emplace_back(std::nullopt);
    } else {
      out.args.emplace_back(it->second.Text);
    }
    return true;
  });
  // Whichever the walk met first is reported: a missing value ends it before a later lexer error,
  // and a lexer error before later names are looked up. Values the SQL does not use are ignored.
  if (missing) return Fail(std::move(*missing));
  if (err) return Fail(std::move(*err));
  out.sql.append(sql.substr(copied));
  return out;
}

namespace {

// The inside of a quoted token with its doubled closing quote undone.
std::string unquote(std::string_view quoted, char close) {
  std::string out;
  // Needs both quotes present, since the size less 2 would wrap for a shorter token. The loop then
  // turns 'it''s' into it's.
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
  }
  return out;
}

// Takes a whole dollar string with equal tags at both ends: "$tag$body$tag$" has 14 bytes and
// `tagEnd` 5, which leaves the 4 bytes of the body.
std::string dollarBody(std::string_view quoted) {
  const size_t tagEnd = quoted.find('$', 1) + 1;
  return std::string(quoted.substr(tagEnd, quoted.size() - 2 * tagEnd));
}

// Builds chains from a stream of tokens: a part extends the open chain only right after a single
// dot, and anything else closes it. "a.b c" gives a, b and then c alone; "a..b" gives two chains,
// because the second dot closes the first.
class NameCollector {
 public:
  void part(std::string value) {
    if (!(dot_ && !chain_.empty())) flush();
    dot_ = false;
    chain_.push_back(std::move(value));
  }
  void dot() {
    if (chain_.empty() || dot_) {
      flush();
      return;
    }
    dot_ = true;
  }
  void other() { flush(); }
  void literal(std::string value) {
    flush();
    out_.literals.push_back(std::move(value));
  }
  SQLNameList take() {
    flush();
    return std::move(out_);
  }

 private:
  void flush() {
    if (!chain_.empty()) out_.names.push_back(std::move(chain_));
    chain_.clear();
    dot_ = false;
  }
  SQLNameList out_;
  std::vector<std::string> chain_;
  bool dot_ = false;
};

}  // namespace

Result<SQLNameList> SQLNames(std::string_view sql, std::string_view dialect) {
  VANTEL_TRY_STATUS(checkSQLText(sql));
  const sqlDialect d = dialectOf(dialect);
  sqlLexer lexer(sql, d);
  sqlToken token;
  NameCollector names;
  while (lexer.next(token)) {
    // Names are taken from the source rather than from `token.text`, which keeps them as written.
    const std::string_view src = sql.substr(token.start, token.end - token.start);
    if (!token.text.empty()) {
      if (isWordStart(static_cast<unsigned char>(src.front()))) {
        names.part(std::string(src));
      } else if (token.text == ".") {
        names.dot();
      } else {
        names.other();
      }
      continue;
    }
    // Tokens with empty text are told apart by their first source byte.
    switch (src.front()) {
      case '\'':
        names.literal(unquote(src, '\''));
        break;
      case 'E':
      case 'e':
        // Skips the E prefix; only doubled quotes are undone, so backslash escapes stay as
        // written.
        names.literal(unquote(src.substr(1), '\''));
        break;
      case '$':
        names.literal(dollarBody(src));
        break;
      case '"':
        // Double quotes enclose a string in MySQL and an identifier in the other dialects.
        if (d == sqlDialect::mysql) {
          names.literal(unquote(src, '"'));
        } else {
          names.part(unquote(src, '"'));
        }
        break;
      case '`':
        names.part(unquote(src, '`'));
        break;
      case '[':
        // For SQLite only the outer brackets come off; elsewhere a doubled closing bracket is
        // undone too, so "[a]]b]" gives a]b.
        names.part(d == sqlDialect::sqlite ? std::string(src.substr(1, src.size() - 2))
                                           : unquote(src, ']'));
        break;
      default:
        names.other();
        break;
    }
  }
  // Unlike Params, a lexer error discards the names gathered so far.
  if (lexer.err()) return Fail(*lexer.err());
  return names.take();
}

}  // namespace vantel::db
