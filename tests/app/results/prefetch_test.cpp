// Prefetched views on a SQLite tab with a fake clock: the offer rules of the queues, which
// stored views a prefetched result replaces, records that are dropped, the stale reload of a
// shown view, and the choice of tables to read ahead.
#include <string.h>

#include "app/explorer/object_browser.h"
#include "app/loop/completion_apply.h"
#include "app/results/prefetch.h"
#include "app/results/result_views.h"
#include "dbclient/drivers/session_errors.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

// Opens a SQLite tab, browses a table into a table tab and lets the background work finish, so a
// test starts from a stored page with a real dataset number. After that `bgCancel` holds a
// do-nothing function that stands for a running task, so offered requests stay in the queues. The
// tests feed the two ends of the prefetch path: requests go in through `queueBackgroundRead`,
// `refreshStaleViews` and `prefetchTables`, and hand-made records through `applyPrefetch`. The
// outcome is read from the tab's snapshots, the queues and the shown grid. `SetUp` must settle
// before it plants the function, because `settle` waits for `bgCancel` to become empty.
class PrefetchTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    installPrefetch(d);
    installObjectBrowser(d);
    useScreenTabs();
    d.screens.actionTab = guiScreens().actionTab;
    c_ = &tab();
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_TRUE(c_->bg);
    settle();
    gui_conn_use(c_->slot);
    g_ = gui_slot(c_->slot);
    memset(g_->modal, 0, sizeof(g_->modal));
    shown_ = gui_table_tab_open(nullptr, 0);
    ASSERT_GE(shown_, 1);
    gui_result_tab(shown_, 0);
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
    post(*c_, GUI_ACTION_BROWSE_TABLE);
    settle();
    gui_conn_use(c_->slot);
    ASSERT_EQ(gui_active_tab(), shown_);
    // Dataset number 0 means that nothing was read, and such a record is dropped, so the copies
    // made from this page need another number.
    ASSERT_NE(stored(shown_).DatasetID, 0u);
    // A task "runs": what is queued stays in the queues for the test to see.
    c_->bgCancel = [] {};
  }
  void TearDown() override {
    // The planted function belongs to no task, so it is removed before the base fixture shuts
    // down.
    c_->bgCancel = nullptr;
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }

  // Turns the frame loop until no task runs and no record waits. Both are checked, since records
  // can still lie in the channel when the task is over. It gives up after 20000 turns of at least
  // 1 ms, about 20 seconds, and then fails only if a task still runs.
  void settle() {
    for (int i = 0; i < 20000 && (c_->bgCancel || d.q.prefetch->size() > 0); ++i) {
      ASSERT_TRUE(turn(d));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(c_->bgCancel);
  }

  // Returns the live snapshot, not a copy: what a test writes here is what the code under test
  // reads.
  db::Response& stored(int tab, int view = kViewData) {
    return c_->snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)];
  }

  // A copy of the shown page as a prefetch of the current run would deliver it.
  bgResult prefetched(std::uint64_t dataset, int page = 0) {
    // Carries the current run and a fetch time of now, so it passes the checks for stale records
    // until a test spoils a field. The shown view must have a `TablePage`, as its page number is
    // written below.
    bgResult r{.c = d.slots[static_cast<size_t>(c_->slot)],
               .run = c_->bgRun,
               .req = viewRequest(kViewData, stored(shown_)),
               .result = stored(shown_),
               .done = false,
               .err = {}};
    r.result.DatasetID = dataset;
    r.result.TablePage->Page = page;
    r.result.FetchedAt = clock->Now();
    return r;
  }

  // Empties only the channel. The keys in `bgQueued` stay, so the same views still count as queued
  // afterwards.
  std::vector<db::Request> drain(Chan<db::Request>& q) {
    std::vector<db::Request> out;
    while (auto r = q.TryRecv()) out.push_back(std::move(*r));
    return out;
  }

  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
  int shown_ = 0;
};

TEST_F(PrefetchTest, OffersAreTakenOncePerViewAndNotAfterAFailureOrBeyondTheQueue) {
  db::Request q;
  q.Action = "schema";
  q.Table = "t";
  EXPECT_TRUE(queueBackgroundRead(d, *c_, true, q));
  EXPECT_FALSE(queueBackgroundRead(d, *c_, false, q));  // the same view is queued already
  // Each page number makes a different view. With one request queued before the loop, i = 0 to 14
  // bring the total to 16, and i = 15 to 19 are refused.
  for (int i = 0; i < 20; ++i) {
    q.Page = i + 1;
    EXPECT_EQ(queueBackgroundRead(d, *c_, true, q), i < 15) << i;  // 16 urgent in all
  }
  // Refused offers leave no key behind, or the set would have grown to 21.
  EXPECT_EQ(c_->bgQueued.size(), 16u);

  c_->bgFailed = d.now();
  // Page 99 has not been offered yet, so the refusal comes from the recent failure and not from
  // the duplicate rule. The same request is taken once 60 seconds have passed.
  q.Page = 99;
  EXPECT_FALSE(queueBackgroundRead(d, *c_, false, q));
  clock->Advance(std::chrono::seconds(60));
  EXPECT_TRUE(queueBackgroundRead(d, *c_, false, q));

  // A failed task's last record empties both queues; a cancelled one's does not count.
  bgResult last{.c = d.slots[0],
                .run = c_->bgRun,
                .req = {},
                .result = {},
                .done = true,
                .err = Error::Of(kCanceled)};
  // Cleared first, so that the check below shows that a cancelled record does not set it.
  c_->bgFailed.reset();
  applyPrefetch(d, last);
  EXPECT_FALSE(c_->bgFailed);
  EXPECT_FALSE(c_->bgCancel) << "no back-off: the waiting work starts again at once";
  settle();
  c_->bgCancel = [] {};
  // Page 99 is accepted a second time, so its earlier key is gone. It also gives the failure below
  // something to empty.
  EXPECT_TRUE(queueBackgroundRead(d, *c_, false, q));
  last.err = Error::Of(db::errPoolFull);
  applyPrefetch(d, last);
  EXPECT_TRUE(c_->bgFailed);
  EXPECT_EQ(c_->bgQueue->size(), 0u);
  EXPECT_TRUE(c_->bgQueued.empty());
  EXPECT_FALSE(c_->bgCancel);
}

TEST_F(PrefetchTest, APrefetchedPageReplacesEveryViewOfTheSamePageOnly) {
  // Tab 2 shows the same page, tab 3 the next one.
  stored(2) = stored(shown_);
  // The numbers 50 and 51 tell the copies apart: 50 must give way to the new dataset, while 51
  // stays because its page is 1 and the record's is 0.
  stored(2).DatasetID = 50;
  stored(3) = stored(shown_);
  stored(3).DatasetID = 51;
  stored(3).TablePage->Page = 1;
  std::uint64_t before = stored(shown_).DatasetID;
  applyPrefetch(d, prefetched(before + 100));
  EXPECT_EQ(stored(shown_).DatasetID, before + 100);
  EXPECT_EQ(stored(2).DatasetID, before + 100);
  EXPECT_EQ(stored(3).DatasetID, 51u);
  EXPECT_EQ(g_->results.dataset_id, static_cast<int64_t>(before + 100)) << "redisplayed";

  // The same dataset again only moves the age.
  clock->Advance(std::chrono::seconds(5));
  applyPrefetch(d, prefetched(before + 100));
  EXPECT_EQ(stored(shown_).FetchedAt, clock->Now());

  // With pending grid edits the Data view stays; a Columns view is still replaced.
  stored(shown_, kViewColumns) = stored(shown_);
  // Without a `TablePage`, and with a `Query` of its own, this snapshot no longer matches a
  // prefetched Data page.
  stored(shown_, kViewColumns).TablePage.reset();
  stored(shown_, kViewColumns).Query = "columns of t";
  stored(shown_, kViewColumns).DatasetID = 60;
  g_->edits.new_rows = 1;
  // This record is ignored, so the Data view keeps the number from the first replacement, before +
  // 100.
  applyPrefetch(d, prefetched(before + 200));
  EXPECT_EQ(stored(shown_).DatasetID, before + 100);
  bgResult columns = prefetched(61);
  columns.result.TablePage.reset();
  columns.result.Query = "columns of t";
  applyPrefetch(d, columns);
  EXPECT_EQ(stored(shown_, kViewColumns).DatasetID, 61u);
  g_->edits.new_rows = 0;
}

// The grid shows the stored rows' own texts: the same dataset prefetched again, which is not
// redisplayed, leaves the shown rows in place.
TEST_F(PrefetchTest, TheSameDatasetAgainKeepsTheShownRows) {
  const std::uint64_t dataset = stored(shown_).DatasetID;
  ASSERT_FALSE(stored(shown_).Rows.empty());
  // The address of the row storage is kept because an equal copy would have the same dataset
  // number and texts, yet leave the grid pointing at freed rows.
  const db::Row* first = stored(shown_).Rows.data();
  clock->Advance(std::chrono::seconds(5));
  applyPrefetch(d, prefetched(dataset));
  EXPECT_EQ(stored(shown_).FetchedAt, clock->Now());
  EXPECT_EQ(stored(shown_).Rows.data(), first);
  gui_conn_use(c_->slot);
  const db::Response& r = stored(shown_);
  ASSERT_EQ(g_->results.loaded_rows, static_cast<int>(r.Rows.size()));
  // The grid's cells are one flat array, row after row: with 2 columns, row 1 and column 1 are at
  // 1 * 2 + 1 = 3.
  for (std::size_t i = 0; i < r.Rows.size(); ++i)
    for (std::size_t j = 0; j < r.Rows[i].size(); ++j)
      EXPECT_EQ(g_->results.cells[i * r.Columns.size() + j].text, r.Rows[i][j].Display());
}

TEST_F(PrefetchTest, RecordsOfAnotherSessionRunOrOlderThanTheSyncAreDropped) {
  std::uint64_t before = stored(shown_).DatasetID;
  struct drop {
    const char* why;
    // Spoils one thing in a record that would otherwise be applied, so each case tests a single
    // reason to drop it.
    void (*spoil)(bgResult&, conn&);
  };
  const drop cases[] = {
      {"earlier session", [](bgResult& r, conn&) { r.result.SessionID += 1; }},
      {"earlier task", [](bgResult& r, conn&) { r.run -= 1; }},
      {"before the sync",
       [](bgResult& r, conn& c) { r.result.FetchedAt = c.syncedAt - std::chrono::seconds(1); }},
      {"nothing read", [](bgResult& r, conn&) { r.result.DatasetID = 0; }},
  };
  for (const drop& k : cases) {
    // Built anew for each case, so that an earlier spoiled field does not hide the next one. The
    // number before + 7 would show up if the record were applied.
    bgResult r = prefetched(before + 7);
    k.spoil(r, *c_);
    applyPrefetch(d, r);
    EXPECT_EQ(stored(shown_).DatasetID, before) << k.why;
  }
}

TEST_F(PrefetchTest, AShownViewStaleFor301SecondsIsReloadedOnceUrgently) {
  db::Response& v = stored(shown_);
  v.TablePage->Filter = "a > 0";
  v.TablePage->OrderColumn = "a";
  v.TablePage->OrderDescending = true;
  v.TablePage->Page = 0;
  // A view goes stale 300 seconds after its fetch, so at an age of 100 seconds 200 remain.
  v.FetchedAt = clock->Now() - std::chrono::seconds(100);
  // The sync must lie before the fetch, or the view would count as stale at once.
  c_->syncedAt = v.FetchedAt - std::chrono::seconds(1);
  EXPECT_DOUBLE_EQ(refreshStaleViews(d), 200.0);
  EXPECT_EQ(c_->bgUrgent->size(), 0u);

  // The age is now 100 + 201 = 301 seconds, just past the limit. The second call adds nothing,
  // since the view's key is still in `bgQueued`.
  clock->Advance(std::chrono::seconds(201));
  EXPECT_EQ(refreshStaleViews(d), 0);
  EXPECT_EQ(refreshStaleViews(d), 0);
  std::vector<db::Request> urgent = drain(*c_->bgUrgent);
  ASSERT_EQ(urgent.size(), 1u);
  EXPECT_EQ(urgent[0].Action, "browse");
  EXPECT_EQ(urgent[0].Table, "t");
  EXPECT_EQ(urgent[0].Filter, "a > 0");
  EXPECT_EQ(urgent[0].OrderColumn, "a");
  EXPECT_TRUE(urgent[0].OrderDescending);
  EXPECT_TRUE(urgent[0].Refresh);

  // Pending grid edits hold the Data view's reload back.
  c_->bgQueued.clear();
  g_->edits.new_rows = 1;
  EXPECT_EQ(refreshStaleViews(d), 0);
  EXPECT_EQ(c_->bgUrgent->size(), 0u);
  g_->edits.new_rows = 0;
}

TEST_F(PrefetchTest, TablesToReadAheadComeFromTheGivenOpenViewsAndTheCatalog) {
  c_->tables.clear();
  for (int i = 0; i < 30; ++i) c_->tables.push_back("c" + std::to_string(i));
  c_->tables.push_back("t");
  // The open view now names c29, so that table moves ahead of the catalog's order. The given name
  // "gone" is not in the catalog and is skipped.
  stored(shown_).Table = "c29";
  prefetchTables(d, *c_, {"gone", "c27"});
  std::vector<db::Request> queued = drain(*c_->bgQueue);
  // 24 tables with two requests each: first the 24 schemas, then the 24 pages in the same table
  // order, so request i + 24 belongs to request i.
  ASSERT_EQ(queued.size(), 48u);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(queued[i].Action, "schema");
    EXPECT_EQ(queued[i + 24].Action, "browse");
    EXPECT_EQ(queued[i + 24].Table, queued[i].Table);
    names.push_back(queued[i].Table);
  }
  EXPECT_EQ(names[0], "c27");
  EXPECT_EQ(names[1], "c29");
  EXPECT_EQ(names[2], "c0");
  // After c27 and c29, 22 places are left for the catalog, c0 to c21.
  EXPECT_EQ(names[23], "c21");
}

TEST_F(PrefetchTest, ACatalogChangeOfTheAgentRenewsTheTwinAndResetsTheBrowserOnce) {
  // Holding the old twin keeps its memory in use, so the new one cannot get the same address and
  // the comparison below means something.
  std::shared_ptr<db::Workspace> twin = c_->bg;
  std::uint64_t session = c_->objects.session;
  c_->agentCommitted = true;
  completion done;
  done.c = d.slots[static_cast<size_t>(c_->slot)];
  // Must be the current run, as a completion of an older run is not applied.
  done.run = c_->runID;
  done.action = GUI_ACTION_COMMIT_TRANSACTION;
  applyCompletion(d, std::move(done));
  EXPECT_EQ(c_->objects.session, session + 1);
  ASSERT_TRUE(c_->bg);
  EXPECT_NE(c_->bg, twin);
  EXPECT_EQ(c_->syncedAt, clock->Now());
}

}  // namespace
}  // namespace vantel::app
