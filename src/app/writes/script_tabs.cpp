/*
 * Cuts a script's results down to kMaxScriptTabs in place, moves split statements' positions into
 * the draft and words the counts of inline edits. The cut first marks statements by priority, then
 * moves the marked ones out in script order, so that results, labels and the shown index still
 * match.
 */
#include "app/writes/script_tabs.h"

#include <fmt/format.h>

#include <utility>

#include "base/background_release.h"

namespace vantel::app {
namespace {

std::string counted(int n, const char* noun) {
  return n == 1 ? fmt::format("1 {}", noun) : fmt::format("{} {}s", n, noun);
}

// Columns decide, not rows: a query that found nothing still counts.
bool worthKeeping(const db::Response& r) { return !r.Error.empty() || !r.Columns.empty(); }

}  // namespace

void scriptTabs(scriptTabsView r) {
  const size_t total = r.statements.size();
  if (total <= static_cast<size_t>(kMaxScriptTabs)) return;
  std::vector<bool> keep(total, false);
  size_t marked = 0;
  // A second mark of the same statement must not use up a place, and once the cap is reached marks
  // do nothing, so the order of the passes below is the priority.
  auto mark = [&](size_t i) {
    if (keep[i] || marked >= static_cast<size_t>(kMaxScriptTabs)) return;
    keep[i] = true;
    ++marked;
  };
  if (r.shown >= 0 && static_cast<size_t>(r.shown) < total) mark(static_cast<size_t>(r.shown));
  for (size_t i = 0; i < total; ++i)
    if (worthKeeping(r.statements[i])) mark(i);
  // The test runs before the decrement, so the unsigned index stops after 0. With 250 statements,
  // 200 shown and none failed or with columns, 150 to 249 are kept.
  for (size_t i = total; i-- > 0;) mark(i);

  std::vector<db::Response> statements;
  std::vector<std::string> labels;
  int shown = 0;
  for (size_t i = 0; i < total; ++i) {
    if (!keep[i]) continue;
    // The size before the push is the new index: with 150 to 249 kept, 200 becomes 50.
    if (static_cast<int>(i) == r.shown) shown = static_cast<int>(statements.size());
    statements.push_back(std::move(r.statements[i]));
    // There may be fewer labels than statements.
    if (i < r.labels.size()) labels.push_back(std::move(r.labels[i]));
  }
  // The dropped results (thousands in a long script) are freed on the release thread.
  std::vector<db::Response> dropped = std::exchange(r.statements, std::move(statements));
  std::vector<std::string> droppedLabels = std::exchange(r.labels, std::move(labels));
  ReleaseInBackground(dropped);
  ReleaseInBackground(droppedLabels);
  r.shown = shown;
  r.outcome += fmt::format(
      " Result tabs show {} of the {} statements: failures, results with rows, then the last "
      "ones.",
      marked, total);
}

void atDraft(std::vector<db::ScriptStatement>& statements, int base) {
  // base counts from 1: base 11 moves At 5 to 15. A base below 1 sets every position to 0.
  for (db::ScriptStatement& s : statements) s.At = base < 1 ? 0 : s.At + base - 1;
}

std::string editCounts(int inserts, int cells, int rows, int deletes) {
  std::string out;
  auto add = [&out](const std::string& part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  if (inserts > 0) add(counted(inserts, "new row"));
  if (rows > 0) add(counted(cells, "cell") + " in " + counted(rows, "updated row"));
  if (deletes > 0) add(counted(deletes, "deleted row"));
  return out;
}

}  // namespace vantel::app
