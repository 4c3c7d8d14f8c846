// The explain-analyze tool: one plain read run once, answered with the server's measured plan
// where it has one and with a timed run of the query elsewhere. Both go through the read-only
// session, whose reads the drivers wrap in a READ ONLY transaction that is always rolled back,
// so a statement the server executes to measure it cannot leave a change behind.
#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

#include "dbclient/catalog/read_statement.h"
#include "dbclient/sql/statement_check.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr std::string_view kNotPlain =
    "explain_analyze takes one plain SELECT or WITH without writes, locks or INTO";
constexpr std::string_view kAnalyzedNote =
    "Actual timings from running the query once; caches make repeated runs faster.";
constexpr std::string_view kMariaDBNote =
    "This server has no EXPLAIN ANALYZE (MariaDB); the query was run and timed instead. Use "
    "explain for its plan.";
constexpr std::string_view kSQLServerNote =
    "SQL Server has no EXPLAIN ANALYZE; the query was run and timed instead. Use explain for its "
    "estimated plan.";
constexpr std::string_view kSQLiteNote =
    "SQLite has no EXPLAIN ANALYZE; the query was run and timed instead. Use explain for its "
    "plan.";

std::string firstWord(std::string_view sql) {
  sql = trimSpace(sql);
  size_t end = 0;
  while (end < sql.size() && sql[end] != ' ' && sql[end] != '\t' && sql[end] != '\n' &&
         sql[end] != '\r' && sql[end] != '\f' && sql[end] != '\v') {
    ++end;
  }
  std::string word(sql.substr(0, end));
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

}  // namespace

toolValue Toolbox::explainAnalyze(const Context& ctx, std::string_view sql, const ParamArgs& values,
                                  Step& step) {
  step.Input = std::string(sql);
  const std::string dialect = w->Dialect();
  const std::string word = firstWord(sql);
  if ((word != "SELECT" && word != "WITH") || !db::PlainRead(sql, dialect)) {
    return failed(step, kNotPlain);
  }
  auto [bound, error] = params(sql, values);
  if (!error.empty()) return failed(step, error);

  std::string_view timedNote = kSQLiteNote;
  if (dialect == "sqlserver") timedNote = kSQLServerNote;
  if (dialect == "postgres" || dialect == "mysql") {
    db::Statement plan;
    plan.SQL =
        std::string(dialect == "postgres" ? "EXPLAIN (ANALYZE, BUFFERS) " : "EXPLAIN ANALYZE ") +
        std::string(sql);
    if (bound) plan.Params = std::move(*bound);
    auto read = std::make_shared<db::Response>(db::ReadStatement(*w, ctx, plan));
    const bool noAnalyze =
        dialect == "mysql" && lowerText(read->Error).find("syntax") != std::string::npos;
    if (!noAnalyze) {
      if (!read->Error.empty()) return failed(step, read->Error);
      step.Result = read;
      step.Summary = fmt::format("analyzed in {:.0f} ms", read->DurationMS);
      toolValue out = Json{{"analyzed", true}, {"note", kAnalyzedNote}};
      out.results["plan"] = clean(*read);
      return out;
    }
    timedNote = kMariaDBNote;
  }

  toolResult timed = toolQuery(ctx, step, "query", sql, values, false);
  step.Result.reset();  // the user sees the timing, not the rows
  timed.Rows.clear();
  timed.RowsSent = 0;
  timed.TotalRows = 0;
  toolValue out = Json{{"analyzed", false}, {"note", timedNote}};
  out.results["result"] = std::move(timed);
  return out;
}

}  // namespace vantel::agent
