/*
 * Reads ahead on a connection's background workspace and files the answers into the views that
 * show the same data. Requests enter one of two bounded queues through queueBackgroundRead;
 * startPrefetch then launches a detached thread that drains both and posts bgResult records to
 * d.q.prefetch. On the UI thread, applyPrefetch drops records of an outdated run, updates matching
 * snapshots and, on a task's last record, lets the next task start. The run number, cancel
 * function, queued keys and failure time live in conn, while the task works from its own shared
 * handles.
 */
#include "app/results/prefetch.h"

#include <algorithm>
#include <utility>

#include "app/results/result_views.h"
#include "base/thread.h"
#include "gui/gui.h"
#include "gui/gui_explorer.h"
#include "gui/gui_filters.h"
#include "gui/gui_results.h"
#include "hob/core/hob.h"

namespace vantel::app {
namespace {

bool tableTab(int tab) { return tab >= kFirstTableTab && tab <= kLastTableTab; }

bool txOpen(const conn& c) { return c.w && c.w->Transaction().first; }

void drainQueue(Chan<db::Request>& q) {
  while (q.TryRecv()) {
  }
}

// Two views show the same data: the same table and either equal page settings or, without a
// page on both sides, the same query.
bool sameView(const db::Response& stored, const db::Response& fetched) {
  if (stored.Table != fetched.Table) return false;
  if (stored.TablePage && fetched.TablePage) {
    const auto &a = *stored.TablePage, &b = *fetched.TablePage;
    return a.Page == b.Page && a.Filter == b.Filter && a.OrderColumn == b.OrderColumn &&
           a.OrderDescending == b.OrderDescending;
  }
  // A page on one side only never matches, so a paged table read cannot replace the answer of a
  // plain query on the same table.
  return !stored.TablePage && !fetched.TablePage && stored.Query == fetched.Query;
}

// Returns the first column whose name matches without regard to case, or -1. The casts to unsigned
// char are needed because tolower is undefined for negative char values.
int columnNamed(const db::Response& r, std::string_view name) {
  for (std::size_t i = 0; i < r.Columns.size(); ++i) {
    const std::string& n = r.Columns[i].Name;
    if (std::ranges::equal(n, name, [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) ==
                 std::tolower(static_cast<unsigned char>(y));
        }))
      return static_cast<int>(i);
  }
  return -1;
}

// A prefetched column list fills the Explorer's columns of its table.
void explorerColumns(driver& d, const conn& c, const db::Request& q, const db::Response& r) {
  if (q.Action != "schema" || !r.Error.empty()) return;
  int col = columnNamed(r, "column_name");
  if (col < 0) col = columnNamed(r, "name");
  auto at = std::ranges::find(c.tables, q.Table);
  if (col < 0 || at == c.tables.end() || !d.grid.screens.schemaColumns) return;
  d.grid.screens.schemaColumns(static_cast<int>(at - c.tables.begin()),
                               static_cast<int>(r.Rows.size()));
  if (!d.grid.screens.schemaColumn) return;
  // One text is sent for each announced row; a row too short to hold the column sends an empty
  // text, so later indexes stay aligned.
  for (std::size_t i = 0; i < r.Rows.size(); ++i) {
    const db::Row& row = r.Rows[i];
    d.grid.screens.schemaColumn(static_cast<int>(i),
                                static_cast<std::size_t>(col) < row.size()
                                    ? row[static_cast<std::size_t>(col)].Display()
                                    : "");
  }
}

void sideUse(driver& d, int tab) {
  if (d.grid.screens.sideUse) d.grid.screens.sideUse(tab);
}

// The task's last record: the generation's end and, unless cancelled, its failure.
void finished(driver& d, conn& c, const bgResult& r) {
  // Must come before startPrefetch below, which returns at once while bgCancel is set.
  c.bgCancel = nullptr;
  if (r.err) {
    // A cancelled task drops its waiting requests too, but starts no back-off. The keys go with
    // the queues, or the dropped reads would be refused later as duplicates.
    if (!r.err->Is(kCanceled)) c.bgFailed = d.now();
    drainQueue(*c.bgUrgent);
    drainQueue(*c.bgQueue);
    c.bgQueued.clear();
  }
  // After a clean end this picks up requests that were queued after the task had found both queues
  // empty.
  startPrefetch(d, c);
}

void fileResult(driver& d, conn& c, const bgResult& r) {
  // Erased before the checks below, so a read whose answer is discarded can be queued again.
  c.bgQueued.erase(viewKey(r.req));
  // An answer counts only if it has a dataset, belongs to the current session and was fetched no
  // earlier than the last sync.
  const db::Response& got = r.result;
  // A page read while the tab's transaction is open may lack the user's uncommitted edits.
  if (got.DatasetID == 0 || got.SessionID != c.sessionID || got.FetchedAt < c.syncedAt || txOpen(c))
    return;
  gui_conn_use(c.slot);
  explorerColumns(d, c, r.req, got);
  bool edits = gui_conn_edits(c.slot) > 0;
  // Every table tab and view is checked, because one answer can serve several tabs. A tab whose
  // own request is running is left alone.
  for (int tab = kFirstTableTab; tab <= kLastTableTab; ++tab) {
    if (c.runsRequest() && c.runningTab == tab) continue;
    for (int view = 0; view < kResultViews; ++view) {
      db::Response& stored = c.snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)];
      if (stored.DatasetID == 0 || !sameView(stored, got)) continue;
      // Pending edits hold back the Data view only; the catalog views still take the new answer.
      if (view == kViewData && edits) continue;
      bool same = stored.DatasetID == got.DatasetID;
      // The same dataset keeps its rows in place: the grid shows their texts.
      std::vector<db::Row> rows;
      if (same) rows = std::move(stored.Rows);
      // The assignment replaces all fields, rows included. For the same dataset the moved-out
      // vector is put back afterwards, so the rows keep their addresses.
      stored = got;
      if (same) stored.Rows = std::move(rows);
      sideUse(d, tab);
      // A view not on screen is updated in its snapshot only; showView pushes it when the user
      // switches there.
      if (gui_active_tab() != tab || gui_view_mode() != view) continue;
      if (same) {
        datasetFetched(c, stored);
      } else {
        showDataset(d, c, kActionTabSwitched, 0, 2, stored);
      }
    }
  }
}

// Body of the background thread. Because it shares ownership of the workspace and queues,
// resetPrefetch and renewTwin can replace those in conn while an older task is still finishing.
struct prefetchTask {
  std::shared_ptr<db::Workspace> bg;
  queue<db::Request> urgent, normal;
  queue<bgResult> results;
  std::shared_ptr<Signal> shutdown;
  std::shared_ptr<waitGroup> closes;
  CancelableContext cc;
  connRef c;
  std::uint64_t run = 0;

  void operator()() const {
    // Each pull tries the urgent queue first, so a reload queued in mid-run overtakes waiting
    // read-aheads. False means cancelled or nothing left.
    auto next = [this]() -> std::pair<db::Request, bool> {
      if (cc.ctx.IsDone()) return {db::Request{}, false};
      if (auto q = urgent->TryRecv()) return {std::move(*q), true};
      if (auto q = normal->TryRecv()) return {std::move(*q), true};
      return {db::Request{}, false};
    };
    auto emit = [this](const db::Request& q, const db::Response& response) {
      bgResult r{.c = c, .run = run, .req = q, .result = response, .done = false, .err = {}};
      (void)sendToUI(*results, *shutdown, std::move(r), cc.ctx);
    };
    Status s = bg->Prefetch(cc.ctx, next, emit);
    // Sent without the cancel context, unlike the answers above: a cancelled task must still
    // report its end, since finished is what clears bgCancel.
    bgResult last{.c = c, .run = run, .req = {}, .result = {}, .done = true, .err = {}};
    if (!s) last.err = s.error();
    (void)sendToUI(*results, *shutdown, std::move(last));
    cc.cancel();
    closes->Done();
  }
};

}  // namespace

// Offers a read and returns true only if it was accepted. It is refused without a twin, during an
// open transaction, within the back-off, as a duplicate or when the queue is full. Nothing runs
// until the caller calls startPrefetch.
bool queueBackgroundRead(driver& d, conn& c, bool urgent, const db::Request& q) {
  VANTEL_ASSERT_UI_THREAD();
  if (!c.bg || txOpen(c)) return false;
  if (c.bgFailed && d.now() - *c.bgFailed < kPrefetchBackOff) return false;
  std::string key = viewKey(q);
  if (c.bgQueued.contains(key)) return false;
  db::Request copy = q;
  if (!(urgent ? c.bgUrgent : c.bgQueue)->TrySend(std::move(copy))) return false;
  // Recorded only after the send succeeded; a key left by a full queue would block that read
  // although no answer is coming to erase it.
  c.bgQueued.insert(std::move(key));
  return true;
}

void startPrefetch(driver& d, conn& c) {
  VANTEL_ASSERT_UI_THREAD();
  // A set bgCancel doubles as the mark of a running task, which keeps it to one task per
  // connection.
  if (!c.bg || c.bgCancel) return;
  if (c.bgUrgent->size() == 0 && c.bgQueue->size() == 0) return;
  if (c.bgFailed && d.now() - *c.bgFailed < kPrefetchBackOff) return;
  // The task needs a shared reference to the connection. If the slot holds another one by now,
  // applyPrefetch would drop the records anyway.
  connRef self = d.slots[static_cast<size_t>(c.slot)];
  if (self.get() != &c) return;
  prefetchTask t{.bg = c.bg,
                 .urgent = c.bgUrgent,
                 .normal = c.bgQueue,
                 .results = d.q.prefetch,
                 .shutdown = d.q.shutdown,
                 .closes = d.closes,
                 .cc = WithCancel(Context::Background()),
                 .c = std::move(self),
                 .run = ++c.bgRun};
  c.bgCancel = t.cc.cancel;
  // Counted before the thread exists, so a wait on closes cannot miss it; the task's last step is
  // the matching Done.
  d.closes->Add();
  startThread("prefetch", std::move(t)).detach();
}

void applyPrefetch(driver& d, const bgResult& r) {
  VANTEL_ASSERT_UI_THREAD();
  const connRef& c = r.c;
  if (!c || c->slot < 0 || c->slot >= kSlotCount) return;
  if (d.slots[static_cast<size_t>(c->slot)] != c || r.run != c->bgRun) return;
  if (r.done) {
    finished(d, *c, r);
    return;
  }
  fileResult(d, *c, r);
  gui_conn_use(-1);
}

double refreshStaleViews(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  conn* c = d.shown.get();
  if (!c) return 0;
  gui_conn_use(c->slot);
  int active = gui_active_tab();
  SystemTime now = d.services.clock->Now();
  std::optional<Duration> next;
  bool edits = gui_conn_edits(c->slot) > 0;
  for (int panel = 0; panel < 2; ++panel) {
    int tab = gui_side_tab(panel);
    if (!tableTab(tab)) continue;
    int view = gui_side_mode(panel, 0);
    const db::Response& stored = c->snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)];
    std::optional<SystemTime> stale = staleAt(*c, stored);
    if (!stale) continue;
    markedView seen{
        stored.DatasetID,
        std::chrono::duration_cast<std::chrono::seconds>(stale->time_since_epoch()).count()};
    // The age is pushed only when the dataset or its stale time, in whole seconds, differs from
    // what this panel was last given, so repeated calls do not request a redraw each time.
    markedView& last = c->marked[static_cast<size_t>(panel)];
    if (last.dataset != seen.dataset || last.staleAt != seen.staleAt) {
      last = seen;
      sideUse(d, tab);
      datasetFetched(*c, stored);
      sideUse(d, active);
      if (d.ui) hob_request_redraw(d.ui);
    }
    if (!c->bg || (c->runsRequest() && c->runningTab == tab) || (view == kViewData && edits))
      continue;
    // Repeated calls do not pile up reloads, because the key of a waiting read refuses the next
    // one. Views still fresh compete for the shortest wait: with 40 s and 15 s left, the function
    // returns 15.
    if (now >= *stale) {
      (void)queueBackgroundRead(d, *c, true, viewRequest(view, stored));
    } else if (!next || *stale - now < *next) {
      next = *stale - now;
    }
  }
  startPrefetch(d, *c);
  gui_conn_use(-1);
  return next ? std::chrono::duration<double>(*next).count() : 0;
}

// Builds the list by priority: the given tables that exist in the catalog, then tables shown in
// the tabs, then the catalog in order. The cap ends only the catalog fill, so 5 tables from the
// first two groups leave room for 19 more.
void prefetchTables(driver& d, conn& c, const std::vector<std::string>& first) {
  VANTEL_ASSERT_UI_THREAD();
  std::vector<std::string> list;
  auto add = [&](const std::string& name) {
    if (!name.empty() && std::ranges::find(list, name) == list.end()) list.push_back(name);
  };
  for (const std::string& name : first)
    if (std::ranges::find(c.tables, name) != c.tables.end()) add(name);
  for (int tab = kFirstTableTab; tab <= kLastTableTab; ++tab)
    for (const db::Response& v : c.snapshots[static_cast<size_t>(tab)]) add(v.Table);
  for (const std::string& name : c.tables) {
    if (list.size() >= kPrefetchTables) break;
    add(name);
  }
  // All schema reads are queued ahead of the first browse read, and a production connection gets
  // no browse reads here.
  for (const char* word : {"schema", "browse"}) {
    if (c.env == kEnvProduction && std::string_view(word) == "browse") break;
    for (const std::string& name : list) {
      db::Request q;
      q.Action = word;
      q.Table = name;
      (void)queueBackgroundRead(d, c, false, q);
    }
  }
  startPrefetch(d, c);
}

// Leaves bgCancel set, so no new task starts until the cancelled one has reported its end.
void cancelPrefetch(conn& c) {
  if (c.bgCancel) c.bgCancel();
}

void resetPrefetch(driver& d, conn& c, const db::Response& r, bool reload) {
  if (c.bgCancel) c.bgCancel();
  // Cleared here because finished will not see the old task's last record. If that task was run 3,
  // the increment makes bgRun 4 and applyPrefetch discards whatever run 3 still sends.
  c.bgCancel = nullptr;
  ++c.bgRun;
  c.bgFailed.reset();
  // New queues rather than drained ones: the old task may still be pulling from its own and must
  // not take requests meant for the new session.
  c.bgUrgent = makeQueue<db::Request>(kUrgentReads);
  c.bgQueue = makeQueue<db::Request>(kQueuedReads);
  c.bgQueued.clear();
  // The sync point is when the answer's work began, not when it arrived: an answer that took 250
  // ms sets it 250 ms before now. Data fetched earlier counts as stale.
  c.syncedAt =
      d.services.clock->Now() -
      std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(r.DurationMS));
  // A reopened tab's workspace starts with the pages its views show, before they are cleared.
  if (reload && c.w) {
    // Seed keeps only table reads without an error; the rest (large query results) is not copied.
    std::vector<db::Response> shown;
    for (const auto& views : c.snapshots)
      for (const db::Response& v : views)
        if (!v.Table.empty() && v.Error.empty() && v.DatasetID != 0) shown.push_back(v);
    c.w->Seed(shown);
  }
  c.bg = c.w ? std::shared_ptr<db::Workspace>(c.w->Background()) : nullptr;
}

void renewTwin(conn& c) {
  if (c.bg && c.w) c.bg = std::shared_ptr<db::Workspace>(c.w->Background());
}

void readAheadViews(driver& d, conn& c, int tab, const db::Response& r) {
  if (!r.Error.empty() || r.Table.empty() || !tableTab(tab)) return;
  for (const char* word : {"schema", "indexes", "constraints", "ddl"}) {
    db::Request q;
    q.Action = word;
    q.Table = r.Table;
    (void)queueBackgroundRead(d, c, false, q);
  }
  startPrefetch(d, c);
}

void installPrefetch(driver& d) {
  d.hooks.applyPrefetch = applyPrefetch;
  d.hooks.refreshStaleViews = refreshStaleViews;
}

}  // namespace vantel::app
