// The analysis tools' statements in every dialect against a golden file: the SQL Server texts,
// which no test server runs, are checked here byte for byte like the others.
#include "sqlagent/analysis_sql.h"

#include <gtest/gtest.h>

#include <string>

#include "golden.h"

namespace vantel::agent {
namespace {

// Prints the title, the row limit, the SQL and one line for each argument in order, so a change to
// any of them shows in the golden file. A null argument prints as NULL.
std::string Shown(const std::string& title, const db::Statement& st) {
  std::string out = "== " + title + " (limit " + std::to_string(st.Limit) + ")\n" + st.SQL + "\n";
  for (const db::Arg& arg : st.Args) out += "arg: " + arg.value_or("NULL") + "\n";
  return out + "\n";
}

TEST(AnalysisStatements, MatchTheGoldenFile) {
  struct Dialect {
    const char* name;
    const char* schema;
    const char* target;
    const char* column;
  } dialects[] = {
      {"sqlserver", "dbo", "[dbo].[orders]", "[status]"},
      {"postgres", "public", "\"public\".\"orders\"", "\"status\""},
      {"mysql", "shop", "`shop`.`orders`", "`status`"},
      {"sqlite", "main", "\"orders\"", "\"status\""},
  };
  std::string out;
  for (const Dialect& d : dialects) {
    const std::string n = d.name;
    // The pattern mixes LIKE's wildcards % and _ with an exclamation mark and a backslash, so the
    // file shows how each dialect escapes them.
    out += Shown(n + " search", searchStatement(d.name, "a!%_\\b"));
    const statsQuery stats = statsStatement(d.name, {d.schema, "orders"});
    out += Shown(n + " statistics: " + stats.note, stats.statement);
    out += Shown(n + " estimate", estimateStatement(d.name, d.schema, "orders", d.target));
    for (const bool whole : {true, false}) {
      // Whole tables are shown unmasked and samples masked, two of the four combinations.
      const profileQueries p = profileStatements(d.name, d.column, d.target, whole, !whole);
      const std::string kind = whole ? " whole" : " sampled, masked";
      out += Shown(n + " profile counts" + kind, p.counts);
      out += Shown(n + " profile common" + kind, p.common);
    }
  }
  // All dialects share one file, so reordering the array above changes it too.
  testing::ExpectGolden("analysis_statements.txt", out);
}

}  // namespace
}  // namespace vantel::agent
