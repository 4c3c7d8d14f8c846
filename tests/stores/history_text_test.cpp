/*
 * Checks how history is put into words and how older history is carried over: durations, labels in
 * the machine's zone, the import of old label texts, and the migration of a version 5 workspace
 * into one file per key. Results are often read through a second store on the same folder, so that
 * they come from disk and not from memory. The zone is fixed wherever a local time is compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "history_test_support.h"
#include "stores/history_store.h"
#include "stores/workspace_migrate.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::lines;
using testing::slurp;

TEST(FormatDuration, Boundaries) {
  // The unit is chosen before rounding: 59999 ms is still under a minute, so it shows as 60.0 s,
  // while 60000 ms becomes 1m 00s. There is no hour unit, so an hour reads 60m 00s.
  const struct {
    double ms;
    const char* text;
  } cases[] = {{0.5, "<1 ms"},    {0, "<1 ms"},      {999.4, "999 ms"},  {1500, "1.5 s"},
               {59999, "60.0 s"}, {60000, "1m 00s"}, {125000, "2m 05s"}, {3600000, "60m 00s"}};
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.ms), c.text) << c.ms;
}

TEST(HistoryLabel, ShowsKnownPartsInLocalTime) {
  testing::zoneScope zone("UTC0");
  const SystemTime at = sys_days(year(2025) / 3 / 1) + hours(14) + minutes(5) + seconds(9);
  // A value of -1 leaves its part out together with the separator, while 0 rows is a real count
  // and stays.
  const struct {
    std::int64_t rows;
    double ms;
    const char* label;
  } cases[] = {
      {12, 35, "2025-03-01 14:05:09 / OK / 12 rows / 35 ms"},
      {1, 35, "2025-03-01 14:05:09 / OK / 1 row / 35 ms"},
      {0, -1, "2025-03-01 14:05:09 / OK / 0 rows"},
      {-1, -1, "2025-03-01 14:05:09 / OK"},
      {-1, 0.2, "2025-03-01 14:05:09 / OK / <1 ms"},
  };
  for (const auto& c : cases) {
    historyEntry e{localStamp(at), "OK", c.rows, c.ms, "select 1"};
    EXPECT_EQ(e.label(), c.label);
  }
  // The label follows the machine's zone, not the offset the time was written with.
  testing::zoneScope east("XST-3");
  // 14:05:09 UTC shows as 17:05:09 at UTC+03:00, although the stamp carries offset 0. The inner
  // scope ends first and puts UTC0 back before the outer one restores the original zone.
  historyEntry e{timeStamp{at, hours(0)}, "OK", -1, -1, "x"};
  EXPECT_EQ(e.label(), "2025-03-01 17:05:09 / OK");
}

struct LegacyTest : ::testing::Test {
  testing::zoneScope zone{"XST-2"};
  vantel::testing::TempDir tmp;
  fs::path dir = tmp / "history";
};

TEST_F(LegacyTest, LabelsGiveTimeAndStatus) {
  historyStore store(dir);
  ASSERT_TRUE(store.importLegacy("p", {{"select 1", "2024-12-31 23:59:58 / OK"},
                                       {"select 2", "no separator"},
                                       {"select 3", "2024-13-01 00:00:00 / Error / cancelled"},
                                       {"", "2024-12-31 23:59:58 / skipped: empty query"},
                                       {"select 4", "2024-02-29 10:00:00 / Error / cancelled"}}));
  const auto written = lines(slurp(dir / historyFileName("p")));
  // Five entries give four lines, because the one with empty SQL is skipped.
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(
      written[0],
      R"({"at":"2024-12-31T23:59:58+02:00","status":"OK","rows":-1,"ms":-1,"sql":"select 1"})");
  EXPECT_EQ(
      written[1],
      R"({"at":"0001-01-01T00:00:00Z","status":"no separator","rows":-1,"ms":-1,"sql":"select 2"})");
  // Month 13 makes the time invalid, so the whole label is kept as the status instead of being
  // lost.
  EXPECT_NE(written[2].find(R"("status":"2024-13-01 00:00:00 / Error / cancelled")"),
            std::string::npos);
  // Only the first separator splits time from status, so the status keeps its own slash. The leap
  // day is accepted as a real date.
  EXPECT_NE(written[3].find(R"("at":"2024-02-29T10:00:00+02:00","status":"Error / cancelled")"),
            std::string::npos);

  // The zero time reads back as the zero time.
  historyStore again(dir);
  auto found = again.search("p", "");
  ASSERT_EQ(found.total, 4u);
  EXPECT_TRUE(found.entries[2]->At.zero());
  EXPECT_EQ(found.entries[2]->label(), "0001-01-01 00:00:00 / no separator");
  EXPECT_EQ(found.entries[3]->label(), "2024-12-31 23:59:58 / OK");
}

TEST_F(LegacyTest, AnExistingFileImportsNothing) {
  historyStore store(dir);
  ASSERT_TRUE(store.add("p", system_clock::now(), "OK", 1, 1, "select 'current'"));
  // The import reports success but adds nothing, so repeating it cannot double a key's history.
  ASSERT_TRUE(store.importLegacy("p", {{"select 'old'", "x"}}));
  EXPECT_EQ(lines(slurp(dir / historyFileName("p"))).size(), 1u);
  EXPECT_EQ(store.search("p", "").total, 1u);
  ASSERT_TRUE(store.importLegacy("q", {}));
  EXPECT_FALSE(fs::exists(dir / historyFileName("q")));
}

TEST_F(LegacyTest, MigratingAVersion5WorkspaceFillsEachKeysFile) {
  workspaceState state;
  state.Version = 5;
  state.ProfileID = "p1";
  state.History = {{"select 'p1'", "2025-01-02 03:04:05 / OK"}};
  // The same list sits in the current state and in the workspace of p1; it must reach the file of
  // p1 once.
  state.Workspaces["p1"].History = state.History;
  state.Workspaces["p2"].History = {{"select 'p2 a'", "2025-01-02 03:04:05 / OK"},
                                    {"select 'p2 b'", "2025-01-02 03:04:06 / Limited"}};
  state.LegacyHistory = {{"select 'shared'", "2025-01-01 00:00:00 / OK"}};
  historyStore store(dir);
  ASSERT_TRUE(migrate(state, nullptr, store));
  EXPECT_EQ(state.Version, 7);
  auto sqlOf = [&](const std::string& key) {
    std::vector<std::string> out;
    historyStore reread(dir);
    // Inserting at the front turns the newest-first result back into file order.
    for (const auto* e : reread.search(key, "").entries) out.insert(out.begin(), e->SQL);
    return out;
  };
  EXPECT_EQ(sqlOf("p1"), std::vector<std::string>{"select 'p1'"});
  EXPECT_EQ(sqlOf("p2"), (std::vector<std::string>{"select 'p2 a'", "select 'p2 b'"}));
  EXPECT_EQ(sqlOf(""), std::vector<std::string>{"select 'shared'"});
  // One file each for p1, p2 and the empty key, with no temporary file left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace vantel::store
