#include "dbclient/sql/sql_lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vantel::db {

namespace {

constexpr const char* kExecutableComment = "executable SQL comments are not supported";
constexpr const char* kUnterminatedComment = "unterminated SQL comment";
constexpr const char* kUnterminatedDollar = "unterminated PostgreSQL dollar string";
constexpr const char* kUnterminatedQuote = "unterminated quoted SQL value or identifier";

// kSingle: a byte that is a token of its own in every dialect and opens no comment (";" and
// "\\" excepted: the splitter stops at them). kCommentStart: a byte that may open or close a
// comment.
enum : uint8_t { kSpace = 1, kWordStart = 2, kWordByte = 4, kSingle = 8, kCommentStart = 16 };

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c : {' ', '\t', '\n', '\r', '\f', '\v'}) t[c] = kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kWordStart | kWordByte;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kWordStart | kWordByte;
  for (int c = 0x80; c <= 0xFF; ++c) t[c] = kWordStart | kWordByte;
  t['_'] = kWordStart | kWordByte;
  for (int c = '0'; c <= '9'; ++c) t[c] = kWordByte;
  t['$'] = kWordByte;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kSingle;
  for (unsigned char c : std::string_view("(),.=+<>%&|^~!?@:{}]")) t[c] |= kSingle;
  for (unsigned char c : std::string_view("-/#*")) t[c] |= kCommentStart;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

bool isSpace(unsigned char c) { return (kClasses[c] & kSpace) != 0; }

// Bytes passOrdinary passes in runs: blanks, word bytes and single-byte tokens, less those a
// dialect reads its own way at the start of a token (PostgreSQL's "$" and E'...' strings).
constexpr std::array<bool, 256> makePlain(bool postgres) {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (kClasses[c] & (kSpace | kWordByte | kSingle)) != 0;
  if (postgres) t['$'] = t['E'] = t['e'] = false;
  return t;
}
constexpr std::array<bool, 256> kPlain = makePlain(false);
constexpr std::array<bool, 256> kPlainPostgres = makePlain(true);

// Whether the word byte at `pos` continues a word of the plain run that began at `run`: a
// word-start byte stands before it in its run of word bytes (digits alone are tokens of their
// own, so "1E'x'" starts a word at "E"). Bytes before the run belong to a token the lexer read
// (the "$q$" that ends a dollar-quoted string), never to a word that "E" could continue.
bool insideWord(std::string_view sql, size_t run, size_t pos) {
  for (size_t k = pos; k > run && isWordByte(static_cast<unsigned char>(sql[k - 1])); --k) {
    if (isWordStart(static_cast<unsigned char>(sql[k - 1]))) return true;
  }
  return false;
}

// Where the client meta-command line at `pos` (a backslash first on its line: psql's "\restrict
// KEY", mysql's "\G") ends, its trailing blanks left out; npos when the backslash is not first.
size_t metaCommandEnd(std::string_view sql, size_t pos) {
  size_t k = pos;
  while (k > 0 && (sql[k - 1] == ' ' || sql[k - 1] == '\t')) --k;
  if (k > 0 && sql[k - 1] != '\n') return std::string_view::npos;
  size_t stop = std::min(sql.find('\n', pos), sql.size());
  while (stop > pos + 1 && isSpace(static_cast<unsigned char>(sql[stop - 1]))) --stop;
  return stop;
}

// The first closing quote or backslash from `from` on, or npos: one pass over the bytes
// (find_first_of would search the two stops once for every byte).
size_t quoteOrBackslash(std::string_view sql, size_t from, char close) {
  for (size_t i = from; i < sql.size(); ++i) {
    if (sql[i] == close || sql[i] == '\\') return i;
  }
  return std::string_view::npos;
}

// Characters of a PostgreSQL dollar-quote tag: a word without "$".
bool isTagByte(unsigned char c) { return c != '$' && isWordByte(c); }

}  // namespace

bool isWordStart(unsigned char c) { return (kClasses[c] & kWordStart) != 0; }
bool isWordByte(unsigned char c) { return (kClasses[c] & kWordByte) != 0; }

sqlDialect dialectOf(std::string_view word) {
  if (word == "sqlite") return sqlDialect::sqlite;
  if (word == "postgres") return sqlDialect::postgres;
  if (word == "mysql") return sqlDialect::mysql;
  if (word == "sqlserver") return sqlDialect::sqlserver;
  return sqlDialect::other;
}

sqlLexer::sqlLexer(std::string_view sql, std::string_view dialect)
    : sql_(sql), dialect_(dialectOf(dialect)) {}

bool sqlLexer::fail(const char* message) {
  err_ = Error(message);
  pos_ = sql_.size();
  return false;
}

bool sqlLexer::next(sqlToken& token) { return read<true>(token); }

sqlLexer::passed sqlLexer::passOrdinary() {
  passed out;
  sqlToken token;
  const size_t n = sql_.size();
  const char* const text = sql_.data();
  const bool postgres = dialect_ == sqlDialect::postgres;
  // Blanks, single bytes and words are read here, in a local position; anything else by the
  // lexer's own steps.
  const std::array<bool, 256>& plain = postgres ? kPlainPostgres : kPlain;
  size_t p = pos_;
  while (p < n) {
    // A run of plain bytes is passed at once; its last token ends at its last non-blank byte
    // (the run counts as one token: only the count's being above zero matters to the caller).
    const size_t run = p;
    while (p < n && plain[static_cast<unsigned char>(text[p])]) ++p;
    if (p > run) {
      size_t last = p;
      while (last > run && isSpace(static_cast<unsigned char>(text[last - 1]))) --last;
      if (last > run) {
        out.end = last;
        ++out.count;
      }
      if (p >= n) break;
    }
    const auto c = static_cast<unsigned char>(text[p]);
    const uint8_t cls = kClasses[c];
    if ((cls & kWordByte) != 0 && insideWord(sql_, run, p)) {
      // "$" or "E" within a word: the rest of the word.
      while (p < n && (kClasses[static_cast<unsigned char>(text[p])] & kWordByte) != 0) ++p;
      out.end = p;
      ++out.count;
      continue;
    }
    if ((cls & kSpace) != 0) {
      ++p;
      continue;
    }
    if ((cls & kSingle) != 0) {
      out.end = ++p;
      ++out.count;
      continue;
    }
    if ((cls & kWordStart) != 0 && !(postgres && (c == 'E' || c == 'e'))) {
      ++p;
      while (p < n && (kClasses[static_cast<unsigned char>(text[p])] & kWordByte) != 0) ++p;
      out.end = p;
      ++out.count;
      continue;
    }
    pos_ = p;
    if (c == '\'' || c == '"') {
      if (!lexQuoted(token, p, p, static_cast<char>(c),
                     dialect_ == sqlDialect::mysql && backslash_))
        return out;
      out.end = p = pos_;
      ++out.count;
      continue;
    }
    // A PostgreSQL escape string or word starting with E, another quoted token, a comment, or a
    // byte the dialect reads its own way.
    if (!skipSpaceAndComments() || sql_[pos_] == ';' || sql_[pos_] == '\\') return out;
    if (!read<false>(token)) return out;
    ++out.count;
    out.end = token.end;
    p = pos_;
  }
  pos_ = p;
  return out;
}

bool sqlLexer::passSemicolon(size_t& end) {
  if (pos_ >= sql_.size() || sql_[pos_] != ';') return false;
  end = ++pos_;
  return true;
}

// One token from pos_; without `withText` a word's and a single byte's text is not made (the
// text of a quoted token is empty either way).
template <bool withText>
bool sqlLexer::read(sqlToken& token) {
  if (!skipSpaceAndComments()) return false;
  const auto c = static_cast<unsigned char>(sql_[pos_]);
  const bool sqlserver = dialect_ == sqlDialect::sqlserver;
  if (isWordStart(c)) return lexWord<withText>(token);
  if (c == '\\' && !inCode_ &&
      (dialect_ == sqlDialect::postgres || dialect_ == sqlDialect::mysql)) {
    // A client meta-command is one token, "\", up to the end of its line: it is not SQL.
    if (const size_t stop = metaCommandEnd(sql_, pos_); stop != std::string_view::npos) {
      token.text.assign(1, '\\');
      token.start = pos_;
      token.end = stop;
      pos_ = stop;
      return true;
    }
  }
  switch (c) {
    case '\'':
    case '"':
      return lexQuoted(token, pos_, pos_, static_cast<char>(c),
                       dialect_ == sqlDialect::mysql && backslash_);
    case '`':
      if (!sqlserver) return lexQuoted(token, pos_, pos_, '`', false);
      break;
    case '[':
      if (sqlserver || dialect_ == sqlDialect::sqlite)
        return lexQuoted(token, pos_, pos_, ']', false);
      break;
    case '$':
      if (dialect_ == sqlDialect::postgres && lexDollar(token)) return true;
      if (err_) return false;
      break;
    default:
      break;
  }
  if constexpr (withText) token.text.assign(1, static_cast<char>(c));
  token.start = pos_;
  token.end = ++pos_;
  return true;
}

// Skips white space and comments; false at the end of the text or on an error.
bool sqlLexer::skipSpaceAndComments() {
  const size_t n = sql_.size();
  while (pos_ < n) {
    const auto c = static_cast<unsigned char>(sql_[pos_]);
    const uint8_t cls = kClasses[c];
    if ((cls & (kSpace | kCommentStart)) == 0) return true;
    if ((cls & kSpace) != 0) {
      ++pos_;
      continue;
    }
    const char next = pos_ + 1 < n ? sql_[pos_ + 1] : '\0';
    bool lineComment = false;
    if (c == '-' && next == '-') {
      lineComment = true;
      if (dialect_ == sqlDialect::mysql && pos_ + 2 < n) {
        // MySQL reads "--" as a comment only before a blank or control character.
        const auto after = static_cast<unsigned char>(sql_[pos_ + 2]);
        lineComment = after <= 0x20 || after == 0x7F;
      }
    } else if (c == '#' && dialect_ == sqlDialect::mysql) {
      lineComment = true;
    }
    if (lineComment) {
      size_t stop = sql_.find('\n', pos_);
      if (dialect_ == sqlDialect::sqlserver) {
        const size_t cr = sql_.find('\r', pos_);
        if (cr < stop) stop = cr;
      }
      pos_ = stop == std::string_view::npos ? n : stop;
      continue;
    }
    if (c == '/' && next == '*') {
      if (!lexComment()) return false;
      continue;
    }
    if (inCode_ && c == '*' && next == '/') {
      pos_ += 2;
      inCode_ = false;
      continue;
    }
    return true;
  }
  if (inCode_) return fail(kUnterminatedComment);
  return false;
}

bool sqlLexer::lexComment() {
  const size_t n = sql_.size();
  const size_t mark = sql_.compare(pos_, 3, "/*!") == 0    ? 3
                      : sql_.compare(pos_, 4, "/*M!") == 0 ? 4
                                                           : 0;
  if (mark != 0) {
    // The server runs what such a comment holds (when its version is new enough, which is not
    // known here): it is read as code. They do not nest.
    if (dialect_ != sqlDialect::mysql || inCode_) return fail(kExecutableComment);
    size_t body = pos_ + mark;
    while (body < n && sql_[body] >= '0' && sql_[body] <= '9') ++body;
    // One that holds a client command ("/*M!999999\- enable the sandbox mode */") is for the
    // client alone: a plain comment here.
    if (body >= n || sql_[body] != '\\') {
      pos_ = body;
      inCode_ = true;
      return true;
    }
  }
  const bool nested = dialect_ == sqlDialect::postgres || dialect_ == sqlDialect::sqlserver;
  size_t i = pos_ + 2;
  int depth = 1;
  while (i < n) {
    if (sql_[i] == '*' && i + 1 < n && sql_[i + 1] == '/') {
      i += 2;
      if (--depth == 0) {
        pos_ = i;
        return true;
      }
    } else if (nested && sql_[i] == '/' && i + 1 < n && sql_[i + 1] == '*') {
      i += 2;
      ++depth;
    } else {
      ++i;
    }
  }
  return fail(kUnterminatedComment);
}

template <bool withText>
bool sqlLexer::lexWord(sqlToken& token) {
  const size_t n = sql_.size();
  const size_t start = pos_;
  size_t i = pos_ + 1;
  while (i < n && isWordByte(static_cast<unsigned char>(sql_[i]))) ++i;
  // PostgreSQL escape strings: E'...' with backslash escapes, one quoted token.
  if (dialect_ == sqlDialect::postgres && i == start + 1 &&
      (sql_[start] == 'E' || sql_[start] == 'e') && i < n && sql_[i] == '\'') {
    return lexQuoted(token, start, i, '\'', true);
  }
  if constexpr (withText) {
    token.text.resize(i - start);
    for (size_t k = start; k < i; ++k) {
      char ch = sql_[k];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      token.text[k - start] = ch;
    }
  }
  token.start = start;
  token.end = i;
  pos_ = i;
  return true;
}

// A quoted token from `start` whose opening quote is at `open`; `close` is the closing quote,
// doubled inside to stand for itself, except in SQLite's square brackets, which have no escape.
bool sqlLexer::lexQuoted(sqlToken& token, size_t start, size_t open, char close, bool backslash) {
  const size_t n = sql_.size();
  const bool doubling = !(close == ']' && dialect_ == sqlDialect::sqlite);
  size_t i = open + 1;
  while (i < n) {
    i = backslash ? quoteOrBackslash(sql_, i, close) : sql_.find(close, i);
    if (i == std::string_view::npos) break;
    if (backslash && sql_[i] == '\\') {
      i += 2;
      continue;
    }
    if (doubling && i + 1 < n && sql_[i + 1] == close) {
      i += 2;
      continue;
    }
    token.text.clear();
    token.start = start;
    token.end = i + 1;
    pos_ = i + 1;
    return true;
  }
  return fail(kUnterminatedQuote);
}

// A PostgreSQL dollar-quoted string at pos_ ("$$...$$" or "$tag$...$tag$"); false without an
// error when the "$" opens none (a "$1" parameter, for one).
bool sqlLexer::lexDollar(sqlToken& token) {
  const size_t n = sql_.size();
  size_t i = pos_ + 1;
  if (i < n && sql_[i] != '$') {
    const auto first = static_cast<unsigned char>(sql_[i]);
    if (!isWordStart(first)) return false;
    while (i < n && isTagByte(static_cast<unsigned char>(sql_[i]))) ++i;
    if (i >= n || sql_[i] != '$') return false;
  }
  if (i >= n) return false;
  const std::string_view tag = sql_.substr(pos_, i + 1 - pos_);
  const size_t close = sql_.find(tag, i + 1);
  if (close == std::string_view::npos) return fail(kUnterminatedDollar);
  token.text.clear();
  token.start = pos_;
  token.end = close + tag.size();
  pos_ = token.end;
  return true;
}

Status checkSQLText(std::string_view sql) {
  if (sql.size() > kMaxSQLBytes || std::memchr(sql.data(), '\0', sql.size()) != nullptr) {
    return Fail("SQL exceeds 32 MiB or contains NUL");
  }
  return Ok();
}

Result<std::vector<sqlToken>> sqlTokens(std::string_view sql, sqlDialect dialect,
                                        bool backslashEscapes) {
  VANTEL_TRY_STATUS(checkSQLText(sql));
  std::vector<sqlToken> tokens;
  // About a token for every few bytes; a short statement (the common case, one of a long
  // script's thousands) then never regrows the list.
  tokens.reserve(std::min<size_t>(sql.size() / 3 + 4, 256));
  sqlLexer lexer(sql, dialect, backslashEscapes);
  sqlToken token;
  while (lexer.next(token)) tokens.push_back(token);
  if (lexer.err()) return Fail(*lexer.err());
  return tokens;
}

Result<std::vector<sqlToken>> sqlTokens(std::string_view sql, std::string_view dialect) {
  return sqlTokens(sql, dialectOf(dialect));
}

std::string firstToken(std::string_view sql, std::string_view dialect) {
  if (!checkSQLText(sql)) return {};
  // The whole text is read (it must tokenize), but no token after the first is kept.
  sqlLexer lexer(sql, dialectOf(dialect));
  sqlToken first;
  if (!lexer.next(first)) return {};
  sqlToken token;
  while (lexer.next(token)) {
  }
  if (lexer.err()) return {};
  return std::move(first.text);
}

bool firstTokenIn(std::string_view sql, std::string_view dialect,
                  std::initializer_list<std::string_view> words) {
  sqlLexer lexer(sql, dialectOf(dialect));
  sqlToken first;
  if (!lexer.next(first) || std::find(words.begin(), words.end(), first.text) == words.end())
    return false;
  return !firstToken(sql, dialect).empty();
}

}  // namespace vantel::db
