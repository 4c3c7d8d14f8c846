#include "dbclient/sql/sql_names.h"

#include <algorithm>
#include <cstdint>

#include "base/hex_digit.h"
#include "base/text.h"

namespace vantel::db {

namespace {

void upperASCII(std::string& s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  });
}

// The text between a quoted name's quotes, with its doubled closing quote taken as one.
std::string unquoted(std::string_view quoted, char close) {
  std::string out;
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    out += body[i];
    if (body[i] == close && i + 1 < body.size() && body[i + 1] == close) ++i;
  }
  return out;
}

// `digits` hex digits at `at`, or -1.
int64_t hexRun(std::string_view s, size_t at, size_t digits) {
  if (at + digits > s.size()) return -1;
  int64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int h = hexDigitValue(s[at + i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// A U&"..." body with its escapes (escape character, then 4 hex digits, "+" and 6, or the
// escape character itself) decoded. A malformed escape, which the server refuses, stays as it
// is written.
std::string unicodeEscaped(std::string_view body, char escape) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != escape || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    if (body[i + 1] == escape) {
      out += escape;
      ++i;
      continue;
    }
    const bool wide = body[i + 1] == '+';
    const int64_t cp = hexRun(body, i + (wide ? 2 : 1), wide ? 6 : 4);
    if (cp < 0 || cp > 0x10FFFF) {
      out += body[i];
      continue;
    }
    AppendRune(out, static_cast<char32_t>(cp));
    i += wide ? 7 : 4;
  }
  return out;
}

bool adjacent(const sqlToken& a, const sqlToken& b) { return a.end == b.start; }

// The quoted name at tokens[at], read as a U&"..." name when "U&" is written right before it.
sqlName quotedName(std::string_view sql, std::span<const sqlToken> tokens, size_t at,
                   sqlDialect dialect, char escape) {
  const sqlToken& t = tokens[at];
  const std::string_view raw = sql.substr(t.start, t.end - t.start);
  const char open = raw.front();
  const char close = open == '[' ? ']' : open;
  sqlName n{unquoted(raw, close), 1};
  if (dialect == sqlDialect::postgres && open == '"' && at >= 2 && tokens[at - 1].text == "&" &&
      tokens[at - 2].text == "U" && adjacent(tokens[at - 2], tokens[at - 1]) &&
      adjacent(tokens[at - 1], t)) {
    n.text = unicodeEscaped(n.text, escape);
    n.tokens = 3;
  }
  return n;
}

bool isNameQuote(char c, sqlDialect dialect) {
  if (c == '"' || c == '`') return true;
  return c == '[' && (dialect == sqlDialect::sqlserver || dialect == sqlDialect::sqlite);
}

}  // namespace

sqlName nameEndingAt(std::string_view sql, std::span<const sqlToken> tokens, size_t last,
                     sqlDialect dialect) {
  if (last >= tokens.size()) return {};
  const sqlToken& t = tokens[last];
  if (!t.text.empty()) {
    if (!isWordStart(static_cast<unsigned char>(t.text.front()))) return {};
    return {t.text, 1};
  }
  const char open = sql[t.start];
  sqlName n;
  if (isNameQuote(open, dialect)) {
    n = quotedName(sql, tokens, last, dialect, '\\');
  } else if (open == '\'' && dialect == sqlDialect::postgres && last >= 2 &&
             tokens[last - 1].text == "UESCAPE" && t.end - t.start == 3 &&
             tokens[last - 2].text.empty() && sql[tokens[last - 2].start] == '"') {
    // U&"..." UESCAPE 'c': the name comes before its escape character.
    n = quotedName(sql, tokens, last - 2, dialect, sql[t.start + 1]);
    n.tokens += 2;
  } else {
    return {};
  }
  upperASCII(n.text);
  return n;
}

}  // namespace vantel::db
