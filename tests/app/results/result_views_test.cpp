// Results applied to result tabs and views on the headless app UI layer: pages, the fetch
// state, Explorer columns and key targets, dataset age, view keys and the plan tree.
#include "app/results/result_views.h"

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "grid_support.h"

namespace vantel::app {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::grid;
using testing::gridText;
using testing::textCell;

// Hands made-up responses to `showDataset`, `viewRequest`, `viewKey`, `staleAt` and `planToC`,
// without a database read in the tests themselves. Grid results are read back from the UI state of
// slot 0, while Explorer and plan calls are read from `log`, which is attached to the driver in
// `SetUp`. Which view a response fills depends on the tab and view selected last, so a test
// selects them with `gui_result_tab` before it shows a Columns or Keys result. The log keeps
// adding up within a test, so later checks look at its last entry or its size.
class ResultViewsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    gui_conn_use(0);
    gui_result_tab(0, 0);
    c = d.slots[0].get();
    log.attach(d);
  }
  void TearDown() override {
    gui_conn_use(-1);
    DriverTest::TearDown();
  }
  db::Response narrow(int n, std::uint64_t dataset = 3) {
    db::Response r;
    r.Columns = testing::columnsNamed({"id"});
    r.Rows = testing::narrowRows(n);
    r.DatasetID = dataset;
    return r;
  }
  conn* c = nullptr;
  testing::screensLog log;
};

// Cuts the rows as the display does and returns the page sizes. It relies on `pageEnd` returning
// an index past `from`; otherwise the loop would not end.
std::vector<std::size_t> pages(const std::vector<db::Row>& rows) {
  std::vector<std::size_t> sizes;
  for (std::size_t from = 0; from < rows.size();) {
    std::size_t end = pageEnd(rows, from);
    sizes.push_back(end - from);
    from = end;
  }
  return sizes;
}

TEST_F(ResultViewsTest, DatasetsGoInPagesOfRowsOrBytes) {
  EXPECT_EQ(pages(testing::narrowRows(10'000)), (std::vector<std::size_t>{4096, 4096, 1808}));
  // One row of 5 MiB, enough to fill a page by bytes. The row that passes the limit still belongs
  // to its page, and the next row opens a new one: small and big give 2, then the two small rows
  // give 2.
  db::Row big = {textCell(std::string(5 << 20, 'b'))};
  std::vector<db::Row> joined = testing::narrowRows(3);
  joined.insert(joined.begin() + 1, big);  // small, big, small, small
  EXPECT_EQ(pages(joined), (std::vector<std::size_t>{2, 2}));
  // Each big row closes its own page, so the small row after them is left alone.
  std::vector<db::Row> first = {big, big, testing::narrowRows(1)[0]};
  EXPECT_EQ(pages(first), (std::vector<std::size_t>{1, 1, 1}));

  db::Response r = narrow(10'000);
  showDataset(d, *c, 3, 0, 0, r);
  ASSERT_EQ(grid().loaded_rows, 10'000);
  // These rows lie at both ends and on either side of the page borders at 4096 and 8192, where a
  // wrong offset would show.
  for (int i : {0, 4095, 4096, 8191, 8192, 9999}) EXPECT_EQ(gridText(i, 0), std::to_string(i + 1));
  EXPECT_EQ(grid().dataset_id, 3);
}

TEST_F(ResultViewsTest, MoreRowsOnlyBelowTheGridLimit) {
  // A full count is not enough: 1000 rows at a limit of 1000 offer more only if the read stopped
  // because of "rows". At 100000 the grid's own limit forbids more, even with that stop.
  struct {
    int limit, rows;
    std::string stop;
    bool more;
  } cases[] = {{1'000, 1'000, "rows", true},
               {1'000, 999, "", false},
               {1'000, 1'000, "", false},
               {100'000, 100'000, "rows", false}};
  for (const auto& k : cases) {
    db::Response r = narrow(k.rows);
    r.RowLimit = k.limit;
    r.Summary.Stop = k.stop;
    showDataset(d, *c, 3, 0, 0, r);
    EXPECT_EQ(g_gui.target->results_ui.fetch_more, k.more ? 1 : 0) << k.limit << " " << k.rows;
    EXPECT_EQ(g_gui.target->results_ui.fetch_limit, k.limit);
  }
}

TEST_F(ResultViewsTest, ColumnsAndKeysViewsFillTheExplorer) {
  c->tables = {"orders", "items"};
  ++c->catalogGeneration;  // a new table list, as a response brings it
  gui_result_tab(1, kViewColumns);
  db::Response cols;
  cols.Table = "items";
  cols.Columns = {testing::column("name", "TEXT"), testing::column("type", "TEXT")};
  cols.Rows = {{textCell("id"), textCell("INTEGER")}, {textCell("label"), textCell("TEXT")}};
  showDataset(d, *c, 4, 0, 0, cols);
  // Table 1 is the place of "items" in the list, and 2 is its number of columns, one for each row
  // of the response.
  EXPECT_EQ(log.schemaColumns, (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(log.schemaNames, (std::vector<std::string>{"id", "label"}));
  EXPECT_EQ(log.tables, (std::vector<std::string>{"orders", "items"}));

  // An error leaves the Explorer's list alone.
  cols.Error = "no such table";
  showDataset(d, *c, 4, 0, 0, cols);
  EXPECT_EQ(log.schemaColumns.size(), 1u);

  gui_result_tab(1, kViewKeys);
  db::Response keys;
  keys.Table = "orders";
  keys.Columns = {testing::column("referenced_table", "TEXT"),
                  testing::column("referenced_column", "TEXT")};
  // Only the first row gives a reference. "ghosts" is not in the table list, and the last row
  // names no table.
  keys.Rows = {{textCell("items"), textCell("id")},
               {textCell("ghosts"), textCell("id")},
               {db::Cell{}, textCell("id")}};
  showDataset(d, *c, 20, 0, 0, keys);
  // From table 0, "orders", to table 1, "items", at its column "id".
  EXPECT_EQ(log.references, (std::vector<std::tuple<int, int, std::string>>{{0, 1, "id"}}));
}

TEST_F(ResultViewsTest, DatasetAgeFollowsFetchAndCatalogSync) {
  // A fixed time far from the epoch, because a `FetchedAt` left at its default stands for never
  // fetched.
  SystemTime sync = SystemTime{} + std::chrono::hours(24 * 20'000);
  c->syncedAt = sync;
  db::Response after = narrow(1), before = narrow(1), never = narrow(1);
  after.FetchedAt = sync + 10s;
  before.FetchedAt = sync - 10s;
  // Fetched 10 seconds after the sync and good for 300 more: 10 + 300 = 310. A fetch before the
  // sync is stale from the sync on, however recent it was.
  EXPECT_EQ(staleAt(*c, after), sync + 310s);
  EXPECT_EQ(staleAt(*c, before), sync);
  EXPECT_EQ(staleAt(*c, never), std::nullopt);

  auto unix = [](SystemTime t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  showDataset(d, *c, 3, 0, 0, after);
  EXPECT_EQ(grid().store.fetched, unix(after.FetchedAt));
  EXPECT_EQ(grid().store.cache_note, unix(sync + 310s));
  showDataset(d, *c, 3, 0, 0, never);
  EXPECT_EQ(grid().store.fetched, 0);
}

TEST_F(ResultViewsTest, ViewRequestsAndTheirKeys) {
  db::Response r;
  r.Table = "items";
  r.TablePage = db::TablePage{};
  r.TablePage->Page = 2;
  r.TablePage->Filter = "id > 3";
  r.TablePage->OrderColumn = "name";
  db::Request q = viewRequest(kViewData, r);
  EXPECT_EQ(q.Action, "browse");
  EXPECT_EQ(q.Page, 2);
  EXPECT_TRUE(q.Refresh);
  EXPECT_EQ(viewRequest(kViewDDL, r).Action, "ddl");
  // The key joins action, table, page, filter, order column, direction and refresh with zero
  // bytes. The `s` suffix keeps the text from ending at the first of them, and the literal is
  // split before the 2 because "\02" would be read as one character.
  EXPECT_EQ(viewKey(q),
            "browse\0items\0"
            "2\0id > 3\0name\0false\0true"s);
  // The direction must be part of the key, or a descending page would pass for the ascending one.
  db::Request desc = q;
  desc.OrderDescending = true;
  EXPECT_NE(viewKey(q), viewKey(desc));
  EXPECT_EQ(viewKey(q), viewKey(viewRequest(kViewData, r)));
}

TEST_F(ResultViewsTest, PlanTreeAndItsAnalysis) {
  db::Response r = narrow(1, 8);
  // Each node names the one before it as its parent and the first has -1, which makes a single
  // chain 200 levels deep.
  for (int i = 0; i < 200; ++i) r.Plan.Nodes.push_back({i - 1, "node", "detail"});
  r.Plan.Notice = "estimated";
  // This answer belongs to dataset 7 while dataset 8 is shown, so its text and steps must not
  // appear.
  c->planAnswers[0] = {7, "an older plan", {{0, "scan"}}, "none"};
  showDataset(d, *c, 3, 0, 0, r);
  ASSERT_EQ(log.planResets.size(), 1u);
  EXPECT_EQ(log.planResets[0], std::make_tuple(std::uint64_t{8}, 200, std::string("estimated")));
  EXPECT_EQ(log.planNodes, 200);
  EXPECT_EQ(log.answers, std::vector<std::string>{""});
  EXPECT_TRUE(log.steps.empty());
  EXPECT_EQ(log.errors, std::vector<std::string>{""});

  // With the numbers equal, the same answer is now sent along with its one step.
  c->planAnswers[0].dataset = 8;
  planToC(d, c->planAnswers[0], r);
  EXPECT_EQ(log.answers.back(), "an older plan");
  EXPECT_EQ(log.steps.size(), 1u);

  // A response without plan nodes resets the tree with a count of -1 and sends no answer, so the
  // log stays at two.
  db::Response plain = narrow(1, 9);
  planToC(d, c->planAnswers[0], plain);
  EXPECT_EQ(log.planResets.back(), std::make_tuple(std::uint64_t{9}, -1, std::string()));
  EXPECT_EQ(log.answers.size(), 2u);
}

}  // namespace
}  // namespace vantel::app
