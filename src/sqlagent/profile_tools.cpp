// The column profile tool: counts, null share, minimum, maximum and the most common values of one
// column, over the whole table when the catalog estimate is small and over a sample of its first
// rows otherwise, so no call scans an unbounded table.
#include <fmt/format.h>

#include <charconv>
#include <map>
#include <string>
#include <string_view>

#include "dbclient/catalog/read_statement.h"
#include "sqlagent/analysis.h"
#include "sqlagent/analysis_sql.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

// The limit counts bytes, not characters, and is checked before the catalog is asked for anything.
constexpr size_t kColumnBytes = 1'024;
// The bound is inclusive: an estimate of 1,000,000 rows is profiled whole, 1,000,001 is sampled.
constexpr int64_t kWholeRows = 1'000'000;

constexpr std::string_view kWholeNote =
    "Computed over the whole table; min and max compare by the column's type (text sorts "
    "alphabetically).";

// The text must be one whole integer: "12" gives 12, while "", "12.5" and a value too large for 64
// bits give 0. Callers therefore cannot tell a bad count from a real zero.
int64_t number(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

toolValue Toolbox::profileColumn(const Context& ctx, std::string_view table,
                                 std::string_view column, Step& step) {
  step.Input = std::string(table) + "." + std::string(column);
  if (column.empty() || column.size() > kColumnBytes) {
    return failed(step, "name one column of the table");
  }
  Result<db::TableIdentity> found = identity(ctx, table);
  if (!found) return failed(step, found.error().message());
  Result<std::string> target = fromTarget(ctx, table);
  if (!target) return failed(step, target.error().message());
  const std::string quoted = w->Quote(column);
  const std::string dialect = catalog(ctx).Dialect;
  const int64_t estimate = estimateRows(ctx, dialect, found->Schema, found->Name, *target);

  // A negative estimate means the size is unknown, which counts as too large and leads to the
  // sample.
  const bool whole = estimate >= 0 && estimate <= kWholeRows;
  const bool masked = privacy.masked(column);
  const profileQueries reads = profileStatements(dialect, quoted, *target, whole, masked);
  std::string note(kWholeNote);
  if (!whole) {
    const std::string size =
        estimate < 0 ? std::string("of unknown size (a view, or no row estimate)")
                     : fmt::format(
                           "about {} rows by the catalog estimate, over the {}-row limit "
                           "for a full scan",
                           estimate, kWholeRows);
    note = fmt::format(
        "Not the whole table: it is {}, so this profiles a sample of the first {} rows the "
        "database returned, which may not be representative. sampled_rows, distinct values, min, "
        "max and the most common values are of the sample only; say so in your answer.",
        size, kProfileSampleRows);
  }
  // This follows the sample note because that note replaces the text, and an earlier addition
  // would be lost.
  if (masked) note += " The column is masked: only counts are returned, no values.";
  const db::Response read = db::ReadStatement(*w, ctx, reads.counts);
  if (!read.Error.empty()) return failed(step, read.Error);

  std::map<std::string, std::string> profile;
  // The first row becomes a map from column name to text. With a repeated name, try_emplace keeps
  // the first cell.
  for (size_t c = 0; c < read.Columns.size(); ++c) {
    profile.try_emplace(read.Columns[c].Name, cellText(0, c, read));
  }
  const int64_t total = number(profile["total_rows"]);
  const int64_t nonNull = number(profile["non_null"]);
  std::string nullPercent;
  // The guard prevents a division by zero, so an empty table gets no null_percent member. With 200
  // rows and 150 non-null values the result is "25.0".
  if (total > 0) {
    nullPercent = fmt::format(
        "{:.1f}", 100.0 * static_cast<double>(total - nonNull) / static_cast<double>(total));
    profile["null_percent"] = nullPercent;
  }
  // The summary reads total_rows, so it has to be built before the sample branch erases that
  // member.
  step.Summary = fmt::format("{} rows, {} distinct, {}% null", profile["total_rows"],
                             profile["distinct_values"], nullPercent);
  if (!whole) {
    profile["sampled_rows"] = profile["total_rows"];
    profile["estimated_rows"] = estimate < 0 ? std::string("unknown") : std::to_string(estimate);
    profile.erase("total_rows");
    step.Summary = "sample of " + step.Summary;
  }

  toolValue out = Json{{"column", std::string(column)},
                       {"note", note},
                       {"profile", textObject(profile)},
                       {"table", std::string(table)}};
  // The query for common values runs only for an unmasked column. If it fails, the whole call
  // fails and the counts already read are not returned.
  if (!masked) {
    auto values = std::make_shared<db::Response>(db::ReadStatement(*w, ctx, reads.common));
    if (!values->Error.empty()) return failed(step, values->Error);
    // The step shares ownership of the full response, while the returned value carries what clean
    // makes of it.
    step.Result = values;
    out.results["most_common"] = clean(*values);
  }
  return out;
}

}  // namespace vantel::agent
