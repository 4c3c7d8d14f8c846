// The editor lexer (one pass over the bytes) and the formatter, which writes each token as the
// lexer reads it: no token list, and the anchor and caret mapped as the output is written
// rather than through a map of every byte.
#include "dbclient/catalog/editor_tokens.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/text.h"

namespace vantel::db {

namespace {

enum class dialectKind { sqlite, postgres, mysql, sqlserver };

std::optional<dialectKind> dialectOf(std::string_view d) {
  if (d == "sqlite") return dialectKind::sqlite;
  if (d == "postgres") return dialectKind::postgres;
  if (d == "mysql") return dialectKind::mysql;
  if (d == "sqlserver") return dialectKind::sqlserver;
  return std::nullopt;
}

constexpr const char* kUnterminated =
    "unterminated SQL string, identifier or comment; draft unchanged";

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
bool isPunctuation(unsigned char c) {
  return std::string_view(".,;()=<>!+-*/%|&^~?:@").find(static_cast<char>(c)) !=
         std::string_view::npos;
}
// Letters, digits, "_", "$" and every byte of a multi-byte character.
bool isNameByte(unsigned char c) {
  return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c >= 0x80;
}

class lexer {
 public:
  lexer(std::string_view sql, dialectKind d, bool lenient) : s_(sql), d_(d), lenient_(lenient) {}

  // Reads the next token into `t`; false at the end of the text.
  Result<bool> pull(editorToken& t) {
    while (i_ < s_.size() && isSpace(at(i_))) ++i_;
    if (i_ >= s_.size()) return false;
    const size_t start = i_;
    VANTEL_TRY(char kind, next());
    if (open_ && !lenient_) return Fail(kUnterminated);
    open_ = false;
    t = {start, i_, kind, s_.substr(start, i_ - start)};
    return true;
  }

  Result<std::vector<editorToken>> run() {
    std::vector<editorToken> out;
    editorToken t;
    while (true) {
      VANTEL_TRY(bool more, pull(t));
      if (!more) return out;
      out.push_back(t);
    }
  }

 private:
  unsigned char at(size_t i) const { return static_cast<unsigned char>(s_[i]); }
  bool startsWith(size_t i, std::string_view p) const { return s_.substr(i).starts_with(p); }

  // Reads the token at i_, leaves i_ after it and returns its kind.
  Result<char> next() {
    const unsigned char c = at(i_);
    if (startsWith(i_, "--") && dashComment()) return lineComment();
    if (c == '#' && d_ == dialectKind::mysql) return lineComment();
    if (startsWith(i_, "/*")) return blockComment();
    if (c == '$' && d_ == dialectKind::postgres && !dollarTag(s_.substr(i_)).empty()) {
      return dollarString();
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[') return quoted();
    if (isNameByte(c) || (c == '#' && d_ == dialectKind::sqlserver)) return word();
    if (c == '@' && d_ != dialectKind::postgres) return variable();
    if (isPunctuation(c)) {
      ++i_;
      return 'p';
    }
    return Fail(fmt::format("unsupported SQL character at byte {}; draft unchanged", i_ + 1));
  }

  // MySQL reads "--" as a comment only before white space, a control byte or the end.
  bool dashComment() const {
    if (d_ != dialectKind::mysql) return true;
    return i_ + 2 >= s_.size() || at(i_ + 2) <= 0x20;
  }

  char lineComment() {
    const size_t nl = s_.find('\n', i_);
    i_ = nl == std::string_view::npos ? s_.size() : nl;
    return 'c';
  }

  Result<char> blockComment() {
    if (startsWith(i_, "/*!") || startsWith(i_, "/*M!")) {
      return Fail("executable SQL comments are not supported by editor tools");
    }
    int depth = 1;
    i_ += 2;
    while (i_ < s_.size()) {
      if (startsWith(i_, "*/")) {
        i_ += 2;
        if (--depth == 0) return 'c';
      } else if (startsWith(i_, "/*")) {
        if (d_ != dialectKind::postgres) return Fail("nested comments require PostgreSQL");
        ++depth;
        i_ += 2;
      } else {
        ++i_;
      }
    }
    open_ = true;
    return 'c';
  }

  char dollarString() {
    const std::string_view tag = dollarTag(s_.substr(i_));
    const size_t close = s_.find(tag, i_ + tag.size());
    if (close == std::string_view::npos) {
      i_ = s_.size();
      open_ = true;
    } else {
      i_ = close + tag.size();
    }
    return 's';
  }

  // A PostgreSQL E'...' string: the quote follows a lone e or E.
  bool escapeString(size_t quote) const {
    if (quote == 0 || (s_[quote - 1] != 'e' && s_[quote - 1] != 'E')) return false;
    return quote < 2 || !isNameByte(at(quote - 2));
  }

  Result<char> quoted() {
    const char open = s_[i_];
    if (open == '[' && d_ != dialectKind::sqlite && d_ != dialectKind::sqlserver) {
      return Fail("unsupported identifier quoting for this dialect");
    }
    if (open == '`' && d_ == dialectKind::postgres) {
      return Fail("unsupported identifier quoting for this dialect");
    }
    const char kind = open == '\'' || (open == '"' && d_ == dialectKind::mysql) ? 's' : 'i';
    const char close = open == '[' ? ']' : open;
    const bool doubledCloses = !(close == ']' && d_ == dialectKind::sqlite);
    const bool escapes = d_ == dialectKind::postgres && escapeString(i_);
    for (++i_; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\\' && kind == 's' && (d_ == dialectKind::mysql || d_ == dialectKind::postgres)) {
        if (!escapes) {
          return Fail(
              "backslash strings depend on session SQL modes; editor tools leave them unchanged");
        }
        if (i_ + 1 < s_.size()) ++i_;
        continue;
      }
      if (c != close) continue;
      if (doubledCloses && i_ + 1 < s_.size() && s_[i_ + 1] == close) {
        ++i_;
        continue;
      }
      ++i_;
      return kind;
    }
    open_ = true;
    return kind;
  }

  char word() {
    ++i_;
    while (i_ < s_.size() &&
           (isNameByte(at(i_)) || (at(i_) == '#' && d_ == dialectKind::sqlserver))) {
      ++i_;
    }
    return 'w';
  }

  // @name and @@ROWCOUNT outside PostgreSQL.
  char variable() {
    ++i_;
    while (i_ < s_.size() && (at(i_) == '@' || isNameByte(at(i_)))) ++i_;
    return 'w';
  }

  std::string_view s_;
  dialectKind d_;
  bool lenient_;
  size_t i_ = 0;
  bool open_ = false;  // the token just read ran unterminated to the end
};

// The size, encoding and dialect checks every editor tool makes first.
Result<dialectKind> checkInput(std::string_view sql, std::string_view dialect) {
  if (sql.size() > kEditorTextLimit || sql.find('\0') != std::string_view::npos ||
      !ValidUTF8(sql)) {
    return Fail("SQL must be valid UTF-8, without NUL, and at most 32 MiB");
  }
  const auto d = dialectOf(dialect);
  if (!d) return Fail("connect first to establish the SQL dialect");
  return *d;
}

}  // namespace

Result<std::vector<editorToken>> editorTokens(std::string_view sql, std::string_view dialect,
                                              bool lenient) {
  VANTEL_TRY(dialectKind d, checkInput(sql, dialect));
  return lexer(sql, d, lenient).run();
}

std::string_view dollarTag(std::string_view text) {
  if (text.size() < 2 || text[0] != '$') return {};
  for (size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '$') return text.substr(0, i + 1);
    if (isLetter(c) || c == '_' || (isDigit(c) && i >= 2)) continue;
    return {};
  }
  return {};
}

bool isWord(const editorToken& t, std::string_view upper) {
  if (t.kind != 'w' || t.text.size() != upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = t.text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

std::string editorName(const editorToken& token) {
  const std::string_view t = token.text;
  if (token.kind != 'i') return std::string(t);
  if (t.size() < 2) return {};
  const char close = t[0] == '[' ? ']' : t[0];
  const std::string_view inner = t.back() == close ? t.substr(1, t.size() - 2) : t.substr(1);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
  }
  return out;
}

namespace {

bool upperIs(std::string_view word, std::initializer_list<std::string_view> list) {
  const editorToken t{0, word.size(), 'w', word};
  return std::any_of(list.begin(), list.end(), [&](std::string_view w) { return isWord(t, w); });
}

bool clauseWord(const editorToken& t) {
  return t.kind == 'w' && upperIs(t.text, {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT",
                                           "OFFSET", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER",
                                           "CROSS", "UNION", "EXCEPT", "INTERSECT", "RETURNING"});
}

// Whether the token begins its line: only spaces, tabs and carriage returns stand before it.
bool startsLine(std::string_view sql, const editorToken& t) {
  for (size_t i = t.start; i > 0; --i) {
    const char c = sql[i - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

size_t lineEnd(std::string_view sql, size_t from) {
  const size_t nl = sql.find('\n', from);
  return nl == std::string_view::npos ? sql.size() : nl;
}

// The script's own command lines, a SQL Server GO line and a MySQL DELIMITER line: joining
// one to a neighbour would change where statements end, so the formatter keeps such a line
// and the line breaks around it as written. Fed the tokens in order, it tells whether each
// belongs to such a line.
class commandLines {
 public:
  commandLines(std::string_view sql, dialectKind d) : sql_(sql) {
    if (d == dialectKind::sqlserver) word_ = "GO";
    if (d == dialectKind::mysql) word_ = "DELIMITER";
  }

  bool kept(const editorToken& t) {
    if (t.start < until_) return true;
    if (word_.empty() || t.kind != 'w' || !upperIs(t.text, {word_}) || !startsLine(sql_, t)) {
      return false;
    }
    until_ = lineEnd(sql_, t.end);
    return true;
  }

 private:
  std::string_view sql_;
  std::string_view word_;
  size_t until_ = 0;  // tokens starting before this offset are on a command line
};

// Where one source offset lands in the output; set once the formatter has written past it.
struct mappedOffset {
  size_t from = 0;
  long to = -1;
};

class formatter {
 public:
  formatter(std::string_view sql, dialectKind d, long anchor, long caret)
      : sql_(sql), lines_(sql, d) {
    const auto clamp = [&](long v) {
      return static_cast<size_t>(std::clamp<long>(v, 0, static_cast<long>(sql.size())));
    };
    marks_[0].from = clamp(anchor);
    marks_[1].from = clamp(caret);
  }

  // Lexes and writes in one pass; a failure of the layout waits for the end of the text,
  // since a lexer error anywhere comes first.
  Result<FormattedSQL> run(lexer& lx) {
    out_.reserve(sql_.size() + sql_.size() / 8 + 16);
    std::optional<editorToken> prev;
    bool prevKept = false;
    const char* failure = nullptr;
    editorToken t;
    while (true) {
      VANTEL_TRY(bool more, lx.pull(t));
      if (!more) break;
      const bool kept = lines_.kept(t);
      if (failure == nullptr) failure = write(prev, t, kept || prevKept);
      prev = t;
      prevKept = kept;
    }
    if (failure == nullptr && depth_ != 0) failure = kUnbalanced;
    if (failure != nullptr) return Fail(failure);
    const size_t tail = prev ? prev->end : 0;
    mapRange(tail, sql_.size(), out_.size(), tail);
    out_.append(sql_.substr(tail));
    if (out_.size() > kEditorTextLimit) return Fail(kTooLong);
    return FormattedSQL{std::move(out_), marks_[0].to, marks_[1].to};
  }

 private:
  static constexpr const char* kUnbalanced = "unbalanced SQL parentheses; draft unchanged";
  static constexpr const char* kTooLong = "formatted SQL exceeds editor capacity; draft unchanged";

  // Writes one token with the separator before it; the failure text, if any.
  const char* write(const std::optional<editorToken>& prev, const editorToken& t, bool kept) {
    writeGap(prev, t, kept);
    writeToken(t);
    if (isPunct(t, '(')) ++depth_;
    if (isPunct(t, ')') && --depth_ < 0) return kUnbalanced;
    if (out_.size() > kEditorTextLimit) return kTooLong;
    return nullptr;
  }

  // Whether the gap before `t` is written as it stands.
  static bool keepsGap(const std::optional<editorToken>& prev, const editorToken& t, bool kept) {
    if (!prev) return true;
    if (prev->end == t.start && !isPunct(*prev, ',')) return true;
    if (t.kind == 'c' || prev->kind == 'c' || kept) return true;
    return prev->kind == 's' &&
           (t.kind == 's' || (t.kind == 'w' && upperIs(t.text, {"E", "N", "B", "X", "U"})));
  }

  void writeGap(const std::optional<editorToken>& prev, const editorToken& t, bool kept) {
    const size_t from = prev ? prev->end : 0;
    const size_t to = t.start;
    const std::string_view gap = sql_.substr(from, to - from);
    std::string_view sep = gap;
    if (!keepsGap(prev, t, kept)) {
      if (clauseWord(t) || isPunct(*prev, ',') || isPunct(*prev, ';')) {
        sep = newline();
      } else {
        sep = " ";
      }
    }
    // Offsets strictly inside the gap land in the separator, never past it; the leading text
    // before the first token is written unchanged and maps one to one.
    for (mappedOffset& m : marks_) {
      if ((m.from > from || (!prev && m.from == 0)) && m.from < to) {
        m.to = static_cast<long>(out_.size() + std::min(m.from - from, sep.size()));
      }
    }
    out_.append(sep);
  }

  std::string_view newline() {
    const int levels = std::min(std::max(depth_, 0), kFormatIndentLevels);
    indent_.assign(1, '\n');
    indent_.append(static_cast<size_t>(levels) * 2, ' ');
    return indent_;
  }

  void writeToken(const editorToken& t) {
    mapRange(t.start, t.end, out_.size(), t.start);
    out_.append(t.text);
  }

  // Offsets from..to inclusive map to `at` plus their distance from `base`.
  void mapRange(size_t from, size_t to, size_t at, size_t base) {
    for (mappedOffset& m : marks_) {
      if (m.from >= from && m.from <= to) m.to = static_cast<long>(at + (m.from - base));
    }
  }

  std::string_view sql_;
  commandLines lines_;
  std::string out_;
  std::string indent_;
  int depth_ = 0;
  mappedOffset marks_[2];
};

}  // namespace

Result<FormattedSQL> FormatSQL(std::string_view sql, std::string_view dialect, long anchor,
                               long caret) {
  VANTEL_TRY(dialectKind d, checkInput(sql, dialect));
  lexer lx(sql, d, false);
  return formatter(sql, d, anchor, caret).run(lx);
}

}  // namespace vantel::db
