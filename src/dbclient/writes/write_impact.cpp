/*
 * Estimates what a write would touch by recognising a narrow grammar in its tokens and running a
 * SELECT COUNT in its place. PreviewWrite lexes the text, sets the warning flags and hands an
 * INSERT to previewInsert; both walk the tokens with an impactParser and cut their query from the
 * original text. readCount runs that query under a deadline and returns integers or a message.
 * Reason is filled with a refusal first and cleared only once a number is known, so an early
 * return leaves an uncounted result that explains itself.
 */
#include "dbclient/writes/write_impact.h"

#include <re2/re2.h>

#include <charconv>

#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

namespace {

constexpr const char* kInsertReason =
    "Only INSERT ... VALUES and INSERT ... SELECT into one table can be counted.";
constexpr const char* kCountFailed = "Read-only count failed; no write was executed.";
constexpr const char* kCountTimedOut =
    "Read-only count timed out (3 seconds); no write was executed.";
// Deepest nesting of NOT, parentheses, AND and OR a counted condition may have.
constexpr int kMaxConditionDepth = 32;

// A cursor over a statement's tokens while its shape is recognised. Each recogniser consumes
// one construct and says whether it did; after a failure the position means nothing.
class impactParser {
 public:
  // Keeps only views, so the SQL text and the token array must outlive the parser.
  impactParser(std::string_view sql, sqlDialect dialect, std::span<const sqlToken> tokens)
      : sql_(sql), dialect_(dialect), tokens_(tokens) {}

  size_t pos = 0;

  [[nodiscard]] bool end() const { return pos >= tokens_.size(); }
  [[nodiscard]] bool at(std::string_view text) const { return !end() && tokens_[pos].text == text; }
  bool take(std::string_view text) {
    if (!at(text)) return false;
    ++pos;
    return true;
  }
  [[nodiscard]] const sqlToken& token(size_t i) const { return tokens_[i]; }

  // A name of one to three parts separated by ".".
  bool identifier() {
    // a.b.c uses up the three rounds; a dot after the third part, as in a.b.c.d, is refused, and
    // so is a trailing dot.
    for (int part = 0; part < 3; ++part) {
      if (!namePart()) return false;
      if (!at(".")) return true;
      ++pos;
    }
    return false;
  }

  // A string, NULL, TRUE, FALSE, a named parameter, a number or a column.
  bool scalar() {
    if (end()) return false;
    const sqlToken& t = tokens_[pos];
    if (singleQuoted(t) || t.text == "NULL" || t.text == "TRUE" || t.text == "FALSE") {
      ++pos;
      return true;
    }
    if (t.text == ":" && pos + 1 < tokens_.size() && tokens_[pos + 1].start == t.end &&
        parameterName(tokens_[pos + 1])) {
      pos += 2;
      return true;
    }
    if (number()) return true;
    return identifier();
  }

  // A comparison, IS [NOT] NULL test, NOT, or parenthesised condition, chained by AND and OR.
  bool condition(int depth) {
    // AND and OR recurse too, so the limit also bounds a flat chain: term 1 runs at depth 0, term
    // 33 at depth 32, and a 34th is refused.
    if (depth > kMaxConditionDepth) return false;
    if (take("NOT")) return condition(depth + 1);
    if (take("(")) {
      // The parentheses must hold a whole condition: (a = 1) passes, (a) = 1 does not.
      if (!condition(depth + 1) || !take(")")) return false;
    } else {
      if (!scalar()) return false;
      if (take("IS")) {
        (void)take("NOT");
        if (!take("NULL")) return false;
      } else if (!comparison() || !scalar()) {
        return false;
      }
    }
    // Precedence is ignored because only the shape is checked; the server evaluates the
    // condition's own text.
    if (take("AND") || take("OR")) return condition(depth + 1);
    return true;
  }

  // Whether a single-quoted string token holds a backslash.
  [[nodiscard]] bool backslashString() const {
    for (const sqlToken& t : tokens_) {
      if (singleQuoted(t) && sql_.substr(t.start, t.end - t.start).find('\\') != sql_.npos) {
        return true;
      }
    }
    return false;
  }

 private:
  bool singleQuoted(const sqlToken& t) const {
    // A quoted token is recognised by its empty text, so its kind has to be read from the SQL
    // itself.
    if (!t.text.empty() || t.end <= t.start) return false;
    const char c = sql_[t.start];
    if (c == '\'') return true;
    return dialect_ == sqlDialect::postgres && (c == 'E' || c == 'e') && t.end > t.start + 1 &&
           sql_[t.start + 1] == '\'';
  }

  bool namePart() {
    if (end()) return false;
    const sqlToken& t = tokens_[pos];
    if (t.text.empty()) {
      const char c = sql_[t.start];
      // The dialect decides which quotes make a name. The double quote is left out for MySQL,
      // where the SQL mode decides between string and name.
      const bool quoted =
          (c == '"' && dialect_ != sqlDialect::mysql) ||
          (c == '`' && dialect_ != sqlDialect::postgres) ||
          (c == '[' && (dialect_ == sqlDialect::sqlite || dialect_ == sqlDialect::sqlserver));
      if (!quoted) return false;
    } else {
      const char c = t.text[0];
      // Testing A to Z alone relies on unquoted words arriving in upper case, as the keyword
      // comparisons do.
      if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
    }
    ++pos;
    return true;
  }

  bool parameterName(const sqlToken& t) const {
    const std::string_view name = sql_.substr(t.start, t.end - t.start);
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_')) {
        return false;
      }
    }
    return true;
  }

  // The longest number at the token's start, ending exactly where a token ends.
  bool number() {
    static const RE2 pattern("([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)");
    const size_t start = tokens_[pos].start;
    re2::StringPiece input(sql_.data() + start, sql_.size() - start);
    re2::StringPiece match;
    if (!RE2::Consume(&input, pattern, &match) || match.empty()) return false;
    const size_t stop = start + match.size();
    // Maps the match on the raw text back to tokens, so 1.5e-3 passes even when split into
    // several. If 12abc is one token, the match 12 ends inside it, i stays at pos and the number
    // is refused.
    size_t i = pos;
    while (i < tokens_.size() && tokens_[i].end <= stop) ++i;
    if (i == pos || tokens_[i - 1].end != stop) return false;
    pos = i;
    return true;
  }

  // "=", "<", ">", "<=", ">=", "<>" or "!=", written as one or two adjacent tokens.
  bool comparison() {
    if (end()) return false;
    const std::string& first = tokens_[pos].text;
    // Takes a two-character operator only when its halves touch. In "a < = 1" just the < is
    // consumed, and the scalar() that follows fails on the =.
    auto second = [&](std::string_view want) {
      if (pos + 1 < tokens_.size() && tokens_[pos + 1].text == want &&
          tokens_[pos + 1].start == tokens_[pos].end) {
        pos += 2;
        return true;
      }
      return false;
    };
    if (first == "=") {
      ++pos;
      return true;
    }
    if (first == "<") return second("=") || second(">") || (++pos, true);
    if (first == ">") return second("=") || (++pos, true);
    if (first == "!") return second("=");
    return false;
  }

  std::string_view sql_;
  sqlDialect dialect_;
  std::span<const sqlToken> tokens_;
};

std::string_view textBetween(std::string_view sql, const sqlToken& first, const sqlToken& last) {
  return sql.substr(first.start, last.end - first.start);
}

// The whole text must be a number: 42 passes, while an empty text, 42.0, +42 or a value beyond 64
// bits fails.
bool parseInt64(std::string_view s, int64_t& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

Result<std::vector<int64_t>> readCount(Workspace& workspace, const Context& parent,
                                       std::string_view query, const ParamValues& params) {
  auto [ctx, cancel] = WithTimeout(parent, kImpactCountTimeout);
  const std::shared_ptr<Client> client = workspace.client();
  if (!client) return Fail("The read-only count could not open a connection.");
  std::shared_ptr<Session> session;
  bool own = false;
  // The tab's own session is borrowed only when the pool is full; any other error, or a full pool
  // without a tab session, ends in the last branch.
  if (auto opened = client->openSession(ctx, false)) {
    session = std::move(*opened);
    own = true;
  } else if (opened.error().Is(errPoolFull) && workspace.session()) {
    // The tab's reads go through the writer in Writing mode; inside its open transaction they
    // would need the very connection that is missing.
    if (auto writer = workspace.writer(); writer && writer->Transaction().first) {
      return Fail(
          "The read-only count needs a free connection while a transaction is open; raise Pool "
          "size in the profile.");
    }
    session = workspace.session();
  } else {
    return Fail("The read-only count could not open a connection.");
  }

  ResultSet set;
  EventHandler collect = [&set](const Context&, const Event& e) -> Status {
    set.Apply(e.Kind, e.Set, e.Columns, e.Rows);
    return Ok();
  };
  Statement st;
  st.SQL.assign(query);
  st.Params = params;
  auto read = session->query(ctx, false, Duration::zero(), collect, st);
  // A borrowed session still belongs to the tab, so only one opened here is closed.
  if (own) (void)session->Close();
  // An incomplete read is not a count, even if one row arrived, and falls through to the failure
  // messages.
  if (read && read->Complete && set.Rows.size() == 1) {
    std::vector<int64_t> values;
    for (const Cell& cell : set.Rows.front()) {
      int64_t v = 0;
      if (!parseInt64(cell.Data, v)) return Fail(kCountFailed);
      values.push_back(v);
    }
    return values;
  }
  // A timeout may surface as the query's error or only as the expired context, so both are tested
  // before the general message.
  const Status ended = ctx.Err();
  if ((!read && (read.error().Is(kDeadlineExceeded) || read.error().Is(errQueryTimeout))) ||
      (!ended && ended.error().Is(kDeadlineExceeded))) {
    return Fail(kCountTimedOut);
  }
  return Fail(kCountFailed);
}

// Reads the INSERT from left to right up to its row source. Tuples are counted from the tokens
// alone; only a SELECT source needs the database. MayChangeAll follows changesRows, so ON
// DUPLICATE KEY UPDATE leaves it set even when the rows were counted.
WriteImpact previewInsert(Workspace& workspace, const Context& ctx, std::string_view sql,
                          std::span<const sqlToken> tokens, const ParamValues& params,
                          bool changesRows) {
  WriteImpact impact;
  impact.Insert = true;
  impact.MayChangeAll = changesRows;
  impact.Reason = kInsertReason;
  if (!tokens.empty() && tokens.back().text == ";") tokens = tokens.first(tokens.size() - 1);
  for (const sqlToken& t : tokens) {
    if (t.text == "CONFLICT" || t.text == "DUPLICATE") impact.OnConflict = true;
  }
  impactParser p(sql, dialectOf(workspace.Dialect()), tokens);
  p.pos = 1;
  if (p.take("OR")) {
    if (p.end()) return impact;
    ++p.pos;
    impact.OnConflict = true;
  }
  if (p.take("IGNORE")) impact.OnConflict = true;
  (void)p.take("INTO");
  if (!p.identifier()) return impact;

  // Skips from "(" to its matching ")"; false when it never closes.
  auto skipParens = [&]() {
    // For (a, f(b)) the depth goes 1, 2, 1, 0, and the cursor stops just past the last
    // parenthesis.
    int depth = 0;
    for (; !p.end(); ++p.pos) {
      if (p.at("(")) ++depth;
      if (p.at(")") && --depth == 0) {
        ++p.pos;
        return true;
      }
    }
    return false;
  };
  // A parenthesis here opens the column list unless SELECT or WITH follows; then it is the row
  // source and stays for the last branch.
  if (p.at("(") && (p.pos + 1 == tokens.size() ||
                    (tokens[p.pos + 1].text != "SELECT" && tokens[p.pos + 1].text != "WITH"))) {
    if (!skipParens()) return impact;
  }
  if (p.end()) return impact;

  if (p.take("DEFAULT")) {
    if (p.take("VALUES") && p.end()) {
      impact.Counted = true;
      impact.Matched = 1;
      impact.Reason.clear();
    }
    return impact;
  }
  if (p.take("VALUES") || p.take("VALUE")) {
    int64_t tuples = 0;
    for (;;) {
      if (!p.at("(") || !skipParens()) return impact;
      // VALUES (1, 2), (3, f(4)) gives 2, because nested parentheses are skipped together with
      // their tuple.
      ++tuples;
      if (!p.take(",")) break;
    }
    // Other words after the last tuple mean the statement was not understood, so the tuple count
    // is withheld. With a conflict clause Matched is the number of tuples offered, and OnConflict
    // warns that the outcome may differ.
    if (!p.end() && !p.at("ON") && !p.at("RETURNING") && !p.at("AS")) return impact;
    impact.Counted = true;
    impact.Matched = tuples;
    impact.Reason.clear();
    return impact;
  }
  if (p.at("SELECT") || p.at("WITH") || p.at("(")) {
    // The source runs from here to the last token, so a trailing clause would land inside the
    // counting subquery; one of these words refuses the statement.
    for (size_t i = p.pos; i < tokens.size(); ++i) {
      const std::string& w = tokens[i].text;
      if (w == "RETURNING" || w == "CONFLICT" || w == "DUPLICATE" || w == "OUTPUT") return impact;
    }
    const std::string_view source = textBetween(sql, tokens[p.pos], tokens.back());
    if (!p.at("(") && !validateStatement(source, workspace.Dialect(), false)) return impact;
    auto counted =
        readCount(workspace, ctx,
                  "SELECT COUNT(*) FROM (\n" + std::string(source) + "\n) impact_rows", params);
    if (counted && counted->size() == 1) {
      impact.Counted = true;
      impact.Matched = counted->front();
      impact.Reason.clear();
    } else if (!counted) {
      impact.Reason = counted.error().message();
    }
    return impact;
  }
  return impact;
}

WriteImpact PreviewWrite(Workspace& workspace, const Context& ctx, std::string_view sql,
                         const ParamValues& params) {
  WriteImpact impact;
  if (!workspace.client()) {
    impact.Reason = "Open a connection first.";
    return impact;
  }
  const std::string dialect = workspace.Dialect();
  const sqlDialect d = dialectOf(dialect);
  impact.Reason = kImpactDefaultReason;
  auto lexed = sqlTokens(sql, d);
  if (!lexed || lexed->empty()) return impact;
  std::span<const sqlToken> tokens(*lexed);
  bool changesRows = false;
  for (const sqlToken& t : tokens) {
    if (t.text == "UPDATE" || t.text == "DELETE") changesRows = true;
  }
  // Refers to the token held by lexed, so it stays valid when the tokens span is shortened below.
  const std::string& first = tokens.front().text;
  if (first == "INSERT") return previewInsert(workspace, ctx, sql, tokens, params, changesRows);
  impact.MayChangeAll = changesRows;
  if (first != "UPDATE" && first != "DELETE") {
    if (d == sqlDialect::sqlserver && changesRows) {
      impact.Reason =
          "The statement hides a DELETE or UPDATE behind a read; its rows cannot be counted.";
    }
    return impact;
  }
  impactParser p(sql, d, tokens);
  // Server settings decide whether a backslash is an escape or plain text, so the meaning of such
  // a string cannot be told from the SQL alone.
  if ((d == sqlDialect::postgres || d == sqlDialect::mysql) && p.backslashString()) {
    impact.Reason = "Backslash string escapes depend on server SQL mode.";
    return impact;
  }
  int depth = 0;
  bool where = false;
  for (const sqlToken& t : tokens) {
    if (t.text == "(") ++depth;
    if (t.text == ")") --depth;
    // Only a WHERE outside parentheses limits the write: UPDATE t SET a = (SELECT b FROM u WHERE c
    // = 1) has none.
    if (t.text == "WHERE" && depth == 0) where = true;
  }
  // Set ahead of the checks below, so a statement they refuse still reports its missing WHERE.
  impact.NoWhere = !where;
  if (!validateStatement(sql, dialect, true)) return impact;

  if (tokens.back().text == ";") tokens = tokens.first(tokens.size() - 1);
  p = impactParser(sql, d, tokens);
  p.pos = 1;
  if (first == "DELETE" && !p.take("FROM")) return impact;
  const size_t tableStart = p.pos;
  if (!p.identifier()) return impact;
  const std::string table(textBetween(sql, tokens[tableStart], tokens[p.pos - 1]));
  if (first == "UPDATE") {
    if (!p.take("SET")) return impact;
    do {
      // Assigned values must be single scalars. SET a = a + 1 stops before the + and is turned
      // away by the end check below.
      if (!p.identifier() || !p.take("=") || !p.scalar()) return impact;
    } while (p.take(","));
  }
  std::string condition = "1 = 1";
  if (p.take("WHERE")) {
    const size_t start = p.pos;
    if (!p.condition(0)) return impact;
    condition = textBetween(sql, tokens[start], tokens[p.pos - 1]);
  }
  // Leftover tokens, such as a LIMIT, could change which rows are written, so the count would not
  // describe the statement.
  if (!p.end()) return impact;

  // CASE without ELSE yields NULL, which COUNT skips, so rows whose condition is false or unknown
  // stay out. One query gives both numbers: 10 rows with 4 matches return 10 and 4.
  auto counted = readCount(
      workspace, ctx,
      "SELECT COUNT(*), COUNT(CASE WHEN (" + condition + "\n) THEN 1 END) FROM " + table, params);
  if (!counted || counted->size() != 2) {
    if (!counted && !counted.error().message().empty()) impact.Reason = counted.error().message();
    return impact;
  }
  impact.Total = (*counted)[0];
  impact.Matched = (*counted)[1];
  impact.Counted = true;
  // The first test keeps an empty table, 0 of 0, from counting as all rows.
  impact.AllRows = impact.Matched > 0 && impact.Matched == impact.Total;
  // Replaces the cautious value set earlier: 4 of 10 rows under a WHERE gives false, while a
  // missing WHERE gives true even for an empty table.
  impact.MayChangeAll = impact.NoWhere || impact.AllRows;
  impact.Reason.clear();
  return impact;
}

}  // namespace vantel::db
