#include <fmt/format.h>

#include <algorithm>

#include "dbclient/sql/script_split.h"

namespace vantel::db {

namespace {

bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Whether only spaces, tabs and carriage returns stand between the line's start and `pos`.
bool startsLine(std::string_view text, size_t pos) {
  while (pos > 0 && isLineBlank(text[pos - 1])) --pos;
  return pos == 0 || text[pos - 1] == '\n';
}

size_t lineEnd(std::string_view text, size_t from) {
  const size_t nl = text.find('\n', from);
  return nl == std::string_view::npos ? text.size() : nl;
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isFieldSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isFieldSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The start of the executable-comment opener ("/*!50003 ", "/*M!100100 ") right before the
// token at `pos`, or `pos`: only blanks and the version digits stand between them.
size_t codeOpenerBefore(std::string_view text, size_t pos) {
  size_t k = pos;
  while (k > 0 && (isFieldSpace(text[k - 1]) || text[k - 1] == '\n')) --k;
  while (k > 0 && text[k - 1] >= '0' && text[k - 1] <= '9') --k;
  if (k >= 3 && text.substr(k - 3, 3) == "/*!") return k - 3;
  if (k >= 4 && text.substr(k - 4, 4) == "/*M!") return k - 4;
  return pos;
}

// Just past the "*/" that follows the token ending at `pos` across blanks, or `pos`. A "*/"
// that no comment opened would have been read as tokens, so it closes an executable comment.
size_t codeCloserAfter(std::string_view text, size_t pos) {
  size_t k = pos;
  while (k < text.size() && (isFieldSpace(text[k]) || text[k] == '\n')) ++k;
  return text.compare(k, 2, "*/") == 0 ? k + 2 : pos;
}

// Token texts compare as views: the size check comes first and no strlen runs per token.
bool is(const std::string& text, std::string_view word) { return std::string_view(text) == word; }

bool isModuleWord(std::string_view w) {
  return w == "PROC" || w == "PROCEDURE" || w == "FUNCTION" || w == "TRIGGER" || w == "VIEW";
}

// The splitter's state over one text; see splitTokens.
class Splitter {
 public:
  Splitter(std::string_view text, sqlDialect dialect, tokenSource& source)
      : text_(text), dialect_(dialect), src_(source) {}

  Result<std::vector<span>> run();

 private:
  // Each returns the index of the next token to read, or an error.
  Result<size_t> goLine(size_t i);
  Result<size_t> delimiterLine(size_t i);
  Result<size_t> customDelimiter(size_t i, size_t p);
  size_t ordinary(size_t i);
  size_t metaCommand(size_t i);

  bool onlyTerminatorsMatter() const;
  bool isGoLine(const sqlToken& t) const;
  bool isMetaCommand(const sqlToken& t) const;
  bool isDelimiterLine(const sqlToken& t) const;
  std::optional<size_t> findDelimiter(const sqlToken& t) const;
  size_t consumeBefore(size_t i, size_t limit);
  bool opensModule(size_t i) const;
  void compoundBody(size_t i);
  void openAt(size_t i);
  void record(size_t stop, bool terminated, bool custom);
  void add(const span& s);
  void codeMarks();
  [[nodiscard]] bool codePaired(size_t from, size_t to, bool closed) const;
  void reset(size_t nextLead, size_t nextToken);

  std::string_view text_;
  sqlDialect dialect_;
  tokenSource& src_;
  std::string delimiter_ = ";";
  bool defaultDelimiter_ = true;  // delimiter_ is ";"
  bool open_ = false;
  bool firstCreate_ = false;  // the open statement's first word is CREATE
  bool firstAlter_ = false;   // ... or ALTER
  size_t start_ = 0;
  size_t end_ = 0;
  std::optional<size_t> prev_;
  int depth_ = 0;
  bool module_ = false;
  bool trigger_ = false;
  size_t lead_ = 0;
  std::vector<span> spans_;
};

Result<std::vector<span>> Splitter::run() {
  size_t i = 0;
  for (;;) {
    if (onlyTerminatorsMatter()) {
      const size_t next = src_.passOrdinary(i, end_);
      if (next != i) prev_ = next - 1;
      i = next;
      // The ";" that ends a plain statement (a dump's millions of them) is taken as the branch
      // for ";" below takes it, without becoming a token of the window.
      if (size_t stop = 0; src_.passSemicolon(i, stop)) {
        record(stop, true, false);
        reset(stop, i + 1);
        ++i;
        continue;
      }
    }
    if (!src_.has(i)) break;
    const sqlToken& t = src_.at(i);
    if (isMetaCommand(t)) {
      i = metaCommand(i);
    } else if (dialect_ == sqlDialect::sqlserver && isGoLine(t)) {
      VANTEL_TRY(i, goLine(i));
    } else if (dialect_ == sqlDialect::mysql && !open_ && isDelimiterLine(t)) {
      VANTEL_TRY(i, delimiterLine(i));
    } else if (defaultDelimiter_ && is(t.text, ";") && depth_ == 0 && !module_) {
      if (open_) record(t.end, true, false);
      reset(t.end, i + 1);
      ++i;
    } else if (auto p = defaultDelimiter_ ? std::nullopt : findDelimiter(t)) {
      VANTEL_TRY(i, customDelimiter(i, *p));
    } else {
      i = ordinary(i);
    }
  }
  if (open_) record(end_, false, !defaultDelimiter_);
  return std::move(spans_);
}

// Whether, within the open statement, a token other than ";" or one starting with "\\" would
// only move the statement's end: no GO line, no custom delimiter, no body or module to track.
bool Splitter::onlyTerminatorsMatter() const {
  return open_ && defaultDelimiter_ && depth_ == 0 && !module_ &&
         dialect_ != sqlDialect::sqlserver && (dialect_ == sqlDialect::mysql || !firstCreate_);
}

bool Splitter::isGoLine(const sqlToken& t) const {
  return is(t.text, "GO") && startsLine(text_, t.start);
}

// The lexer gives a client meta-command line as one "\" token (PostgreSQL and MySQL only).
bool Splitter::isMetaCommand(const sqlToken& t) const {
  return is(t.text, "\\") && (dialect_ == sqlDialect::postgres || dialect_ == sqlDialect::mysql) &&
         startsLine(text_, t.start);
}

bool Splitter::isDelimiterLine(const sqlToken& t) const {
  return is(t.text, "DELIMITER") && startsLine(text_, t.start);
}

Result<size_t> Splitter::goLine(size_t i) {
  const size_t goEnd = src_.at(i).end;
  const size_t eol = lineEnd(text_, goEnd);
  const std::string_view rest = trimSpace(text_.substr(goEnd, eol - goEnd));
  if (!rest.empty() && !rest.starts_with("--")) {
    return Fail("GO must stand alone on its line; no repeat count or text after it");
  }
  const size_t next = consumeBefore(i + 1, eol);
  if (open_) record(goEnd, true, false);
  // The rest of the GO line (a trailing comment) leads the next statement.
  reset(goEnd, next);
  return next;
}

Result<size_t> Splitter::delimiterLine(size_t i) {
  const size_t wordEnd = src_.at(i).end;
  const size_t eol = lineEnd(text_, wordEnd);
  std::string_view rest = text_.substr(wordEnd, eol - wordEnd);
  std::vector<std::string_view> fields;
  size_t k = 0;
  while (k < rest.size()) {
    while (k < rest.size() && isFieldSpace(rest[k])) ++k;
    const size_t from = k;
    while (k < rest.size() && !isFieldSpace(rest[k])) ++k;
    if (k > from) fields.push_back(rest.substr(from, k - from));
  }
  const bool ok = fields.size() == 1 && fields[0].size() <= kMaxDelimiterBytes &&
                  fields[0].find_first_of("'\"`\\#") == std::string_view::npos &&
                  fields[0].find("--") == std::string_view::npos &&
                  fields[0].find("/*") == std::string_view::npos;
  if (!ok)
    return Fail("DELIMITER needs one delimiter without quotes, backslashes or comment markers");
  delimiter_.assign(fields[0]);
  defaultDelimiter_ = delimiter_ == ";";
  const size_t next = consumeBefore(i + 1, eol);
  reset(eol, next);
  return next;
}

// The first position within the token at which the custom delimiter begins (it may run on past
// the token). Quoted strings and identifiers are never searched.
std::optional<size_t> Splitter::findDelimiter(const sqlToken& t) const {
  const char c = text_[t.start];
  if (t.text.empty() && (c == '\'' || c == '"' || c == '`')) return std::nullopt;
  const size_t limit = std::min(text_.size(), t.end + delimiter_.size() - 1);
  const size_t p = text_.substr(0, limit).find(delimiter_, t.start);
  if (p == std::string_view::npos || p >= t.end) return std::nullopt;
  return p;
}

Result<size_t> Splitter::customDelimiter(size_t i, size_t p) {
  const sqlToken& t = src_.at(i);
  if (p > t.start) {
    if (!open_) openAt(i);
    end_ = p;
  }
  const size_t delimEnd = p + delimiter_.size();
  const size_t next = consumeBefore(i, delimEnd);
  if (src_.at(next - 1).end > delimEnd) {
    return Fail(fmt::format("text directly follows the {} delimiter", delimiter_));
  }
  if (open_) record(delimEnd, true, true);
  reset(delimEnd, next);
  return next;
}

// A client meta-command line is a piece of its own: it ends the open statement, as its line
// ends, and is never joined to the statement after it.
size_t Splitter::metaCommand(size_t i) {
  const sqlToken& t = src_.at(i);
  const size_t start = t.start, stop = t.end;
  if (open_) {
    record(end_, true, !defaultDelimiter_);
    lead_ = start;
  }
  add(span{lead_, start, stop, stop, true, false});
  reset(stop, i + 1);
  return i + 1;
}

// Index of the first token from `i` on that starts at or after `limit`.
size_t Splitter::consumeBefore(size_t i, size_t limit) {
  while (src_.has(i) && src_.at(i).start < limit) ++i;
  return i;
}

size_t Splitter::ordinary(size_t i) {
  const sqlToken& t = src_.at(i);
  if (!open_) openAt(i);
  end_ = t.end;
  if (dialect_ == sqlDialect::sqlserver && !module_ && (firstCreate_ || firstAlter_) &&
      isModuleWord(t.text) && opensModule(i)) {
    module_ = true;
  }
  if (dialect_ != sqlDialect::mysql && firstCreate_) compoundBody(i);
  prev_ = i;
  return i + 1;
}

// Whether the text before a module word is CREATE, CREATE OR, or CREATE OR ALTER (or ALTER).
bool Splitter::opensModule(size_t i) const {
  const std::string_view prefix = text_.substr(start_, src_.at(i).start - start_);
  std::string words[4];
  size_t count = 0;
  size_t k = 0;
  while (k < prefix.size() && count < 4) {
    while (k < prefix.size() && (isFieldSpace(prefix[k]) || prefix[k] == '\n')) ++k;
    const size_t from = k;
    while (k < prefix.size() && !(isFieldSpace(prefix[k]) || prefix[k] == '\n')) ++k;
    if (k == from) break;
    std::string w(prefix.substr(from, k - from));
    for (char& ch : w) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    words[count++] = std::move(w);
  }
  if (count == 1) return true;
  if (count == 2) return words[1] == "OR";
  if (count == 3) return words[1] == "OR" && words[2] == "ALTER";
  return false;
}

void Splitter::compoundBody(size_t i) {
  const std::string& w = src_.at(i).text;
  if (is(w, "END")) {
    if (depth_ > 0) --depth_;
  } else if (is(w, "CASE")) {
    if (depth_ > 0) ++depth_;
  } else if (is(w, "BEGIN")) {
    if (dialect_ == sqlDialect::sqlite) {
      if (trigger_) ++depth_;
    } else if (dialect_ == sqlDialect::postgres) {
      if (src_.has(i + 1) && is(src_.at(i + 1).text, "ATOMIC")) ++depth_;
    }
  } else if (is(w, "TRIGGER") && prev_) {
    const std::string& p = src_.at(*prev_).text;
    if (is(p, "CREATE") || is(p, "TEMP") || is(p, "TEMPORARY")) trigger_ = true;
  }
}

void Splitter::openAt(size_t i) {
  open_ = true;
  start_ = src_.at(i).start;
  firstCreate_ = is(src_.at(i).text, "CREATE");
  firstAlter_ = is(src_.at(i).text, "ALTER");
}

void Splitter::record(size_t stop, bool terminated, bool custom) {
  if (dialect_ == sqlDialect::mysql) {
    const size_t end = end_;
    codeMarks();
    if (stop == end) stop = end_;
  }
  add(span{lead_, start_, end_, stop, terminated, custom});
}

// Appends a span. A long list grows to what the text read so far foretells for the whole text,
// so a dump's millions of spans are copied once or twice, not at each doubling (pages reserved
// beyond the end are never touched).
void Splitter::add(const span& s) {
  constexpr size_t kForetellFrom = 4096;
  const size_t n = spans_.size();
  if (n == spans_.capacity() && n >= kForetellFrom && s.stop > 0) {
    const double whole =
        static_cast<double>(n) * static_cast<double>(text_.size()) / static_cast<double>(s.stop);
    spans_.reserve(std::max(2 * n, static_cast<size_t>(whole * 1.1)));
  }
  spans_.push_back(s);
}

// A statement that starts or ends inside an executable comment takes the comment's opener and
// closer in, as far as they pair up within it: sent alone it is then what the client sends.
void Splitter::codeMarks() {
  const size_t opener = codeOpenerBefore(text_, start_);
  const size_t closer = codeCloserAfter(text_, end_);
  if (opener == start_ && closer == end_) return;
  const std::pair<size_t, size_t> tries[] = {{opener, closer}, {start_, closer}, {opener, end_}};
  for (auto [from, to] : tries) {
    if (codePaired(from, to, to != end_)) {
      start_ = from;
      end_ = to;
      return;
    }
  }
}

// Whether text_[from, to) reads without an open executable comment and, with `closed`, its last
// two bytes close one (rather than being read as the tokens "*" and "/").
bool Splitter::codePaired(size_t from, size_t to, bool closed) const {
  const std::string_view piece = text_.substr(from, to - from);
  sqlLexer lexer(piece, sqlDialect::mysql);
  sqlToken token;
  size_t last = 0;
  while (lexer.next(token)) last = token.end;
  return !lexer.err() && (!closed || last + 2 <= piece.size());
}

void Splitter::reset(size_t nextLead, size_t nextToken) {
  open_ = false;
  prev_.reset();
  depth_ = 0;
  module_ = false;
  trigger_ = false;
  lead_ = nextLead;
  src_.dropBefore(nextToken);
}

}  // namespace

bool tokenSource::has(size_t index) {
  if (lexer_ == nullptr) return index < ready_.size();
  while (index >= first_ + (window_.size() - head_)) {
    window_.emplace_back();
    if (!lexer_->next(window_.back())) {
      window_.pop_back();
      return false;
    }
    peak_ = std::max(peak_, window_.size() - head_);
  }
  return index >= first_;
}

const sqlToken& tokenSource::at(size_t index) const {
  if (lexer_ == nullptr) return ready_[index];
  return window_[head_ + (index - first_)];
}

size_t tokenSource::passOrdinary(size_t index, size_t& end) {
  if (lexer_ == nullptr || index != first_ + (window_.size() - head_)) return index;
  const sqlLexer::passed passed = lexer_->passOrdinary();
  if (passed.count == 0) return index;
  end = passed.end;
  window_.clear();
  head_ = 0;
  first_ = index + passed.count;
  return first_;
}

bool tokenSource::passSemicolon(size_t index, size_t& end) {
  if (lexer_ == nullptr || index != first_ + (window_.size() - head_)) return false;
  if (!lexer_->passSemicolon(end)) return false;
  window_.clear();
  head_ = 0;
  first_ = index + 1;
  return true;
}

void tokenSource::dropBefore(size_t index) {
  if (lexer_ == nullptr || index <= first_) return;
  const size_t held = window_.size() - head_;
  const size_t drop = std::min(index - first_, held);
  head_ += drop;
  first_ += drop;
  if (drop == held) {
    // Nothing lexed ahead: the buffer starts over (its capacity stays for the next statement).
    window_.clear();
    head_ = 0;
    first_ = index;
  } else if (head_ > 64 && head_ * 2 > window_.size()) {
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

Result<std::vector<span>> splitTokens(std::string_view text, sqlDialect dialect,
                                      tokenSource& source) {
  return Splitter(text, dialect, source).run();
}

Result<SplitSpans> splitStatements(std::string_view text, sqlDialect dialect) {
  VANTEL_TRY_STATUS(checkSQLText(text));
  sqlLexer lexer(text, dialect);
  tokenSource source(lexer);
  VANTEL_TRY(auto spans, splitTokens(text, dialect, source));
  return SplitSpans{std::move(spans), lexer.err()};
}

Result<SplitSpans> splitStatements(std::string_view text, std::string_view dialect) {
  return splitStatements(text, dialectOf(dialect));
}

}  // namespace vantel::db
