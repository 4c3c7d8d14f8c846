/*
 * Checks how saved queries reach the history dialog and what happens when saving fails. A fake
 * dialog supplies the search text through query() and records what historyToC sends back: first
 * the counts and notice through reset(), then one item() per entry. historyPushCount, which limits
 * how many entries are sent, is also tested alone. Entries get into the store through addHistory,
 * whose empty return value means success.
 */
#include "app/editor/history_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class fakeDialog : public historyDialog {
 public:
  std::string text;
  // -1 is never a real count, so a missing reset() cannot pass for an empty history.
  std::int64_t total = -1, matches = -1;
  std::string notice;
  std::vector<std::pair<std::string, std::string>> items;

  std::string query() override { return text; }
  void reset(std::int64_t t, std::int64_t m, std::string_view n) override {
    total = t;
    matches = m;
    notice = n;
    // Each push starts from an empty list, so reset() has to come before the items; called after
    // them, it would drop them.
    items.clear();
  }
  void item(std::string_view label, std::string_view sql) override {
    items.emplace_back(label, sql);
  }
};

std::vector<const store::historyEntry*> Pointers(const std::vector<store::historyEntry>& list) {
  std::vector<const store::historyEntry*> out;
  // Must be a reference: the pointers refer to the elements of `list`, which has to outlive them
  // and must not grow meanwhile.
  for (const auto& e : list) out.push_back(&e);
  return out;
}

TEST(HistoryPushCount, AtMost500MatchesAnd8MiB) {
  const struct {
    std::vector<std::size_t> sizes;
    // The length of the leading run that fits. In the third case 6 MiB are used after two entries;
    // the last one, of 1 byte, would still fit but lies behind the one that stopped the count.
    std::size_t pushed;
  } cases[] = {
      {std::vector<std::size_t>(600, 10), 500},
      {std::vector<std::size_t>(500, 10), 500},
      {{3u << 20, 3u << 20, 3u << 20, 1}, 2},  // the third would pass 8 MiB
      {{4u << 20, 4u << 20, 1}, 2},            // exactly 8 MiB fits
      {{(8u << 20) + 1, 1}, 0},                // stops before, never skips ahead
      {{}, 0},
  };
  for (const auto& c : cases) {
    std::vector<store::historyEntry> list;
    // Only the SQL text varies in size. Two texts of 4 MiB fit exactly although each entry also
    // has a status, so the status does not count towards the limit.
    for (std::size_t n : c.sizes) list.push_back({{}, "OK", 1, 1, std::string(n, 'x')});
    EXPECT_EQ(historyPushCount(Pointers(list)), c.pushed) << c.sizes.size();
  }
}

TEST(HistoryToC, PushesNewestFirstWithAllCounts) {
  store::historyStore history;
  const SystemTime at = sys_days(year(2025) / 3 / 1);
  // All entries carry the same time, so "newest first" rests on the order in which they were
  // added.
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(addHistory(history, "p", {at, "OK", i, 1, fmt::format("select {}", i)}), "");
  }
  ASSERT_EQ(addHistory(history, "p", {at, "Error / cancelled", -1, -1, "drop table x"}), "");
  fakeDialog dialog;
  historyToC(history, "p", dialog, "");
  EXPECT_EQ(dialog.total, 601);
  EXPECT_EQ(dialog.matches, 601);
  ASSERT_EQ(dialog.items.size(), 500u);
  EXPECT_EQ(dialog.items[0].second, "drop table x");
  EXPECT_TRUE(dialog.items[0].first.ends_with(" / Error / cancelled"));
  EXPECT_EQ(dialog.items[1].second, "select 599");

  // The SQL "drop table x" does not contain this word, so the search must also look at the status.
  // The total still counts every entry, not just the matches.
  dialog.text = "cancelled";
  historyToC(history, "p", dialog, "the notice");
  EXPECT_EQ(dialog.total, 601);
  EXPECT_EQ(dialog.matches, 1);
  EXPECT_EQ(dialog.notice, "the notice");
  ASSERT_EQ(dialog.items.size(), 1u);
  EXPECT_EQ(dialog.items[0].second, "drop table x");
}

TEST(AddHistory, EveryFailedSaveGivesTheNotice) {
  vantel::testing::TempDir tmp;
  store::historyStore history(tmp / "history");
  const SystemTime at = system_clock::now();
  ASSERT_EQ(addHistory(history, "p", {at, "OK", 1, 1, "select 1"}), "");
  const fs::path file = tmp / "history" / store::historyFileName("p");
  fs::remove(file);
  std::ofstream(tmp / "target") << "keep";
  // A symbolic link in place of the history file makes each save fail. Two attempts show that the
  // notice is given again, not just the first time.
  fs::create_symlink(tmp / "target", file);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(addHistory(history, "p", {at, "OK", 1, 1, "select 2"}),
              "Query history could not be saved. Check configuration directory permissions.");
  }
  // The two entries whose save failed remain searchable in the store, next to the one that was
  // saved.
  EXPECT_EQ(history.search("p", "").total, 3u);
}

}  // namespace
}  // namespace vantel::app
