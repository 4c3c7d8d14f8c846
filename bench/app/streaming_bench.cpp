// Reading 100,000 rows x 10 mixed columns (integers, reals, short and long text, NULLs) from a
// stored table through the app's whole read path (a fetch of every row, until the last row is in
// the tab's grid), against the engine's own shell writing the same rows to /dev/null: `sqlite3`
// and `psql -X -At`, their start and connect time (a run of SELECT 1) taken off. Each app
// benchmark runs its shell in the same iterations and reports the ratio app / shell; the At60Hz
// ones turn the frame loop at a 60 Hz display's pace, as a window does.
//
// The painted-frames benchmark times the frames of a 1440 x 900 window at 60 Hz, the software
// raster's paint included, while the same rows stream into the grid. Every app benchmark reads
// on the tab's own screen: the open dialog goes once the connection is open, as it does for a
// user who opens it from there.
//
// The stage benchmarks split the path: the driver's decode alone, the stream (decode plus the
// hand-off to the reading thread and its batches), the cell encoding into grid pages (on the
// request worker), the result store taking the pages (the UI thread's intake), and the first
// paint of the loaded grid. Allocations are counted per row (per frame for the paint).
//
// SQLite always; PostgreSQL when VANTEL_TEST_PG_URL names a server.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/loop/cell_batch.h"
#include "app/loop/completion_apply.h"
#include "app/results/grid_bridge.h"
#include "app/loop/grid_page.h"
#include "app/results/loaded_order.h"
#include "app/loop/requests.h"
#include "base/background_release.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/drivers/driver.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_driver.h"
#include "gui/gui_results.h"
#include "hob/host/host_internal.h"
#include "support/alloc_count.h"
#include "support/wide_table.h"

namespace {

using namespace vantel;
using namespace vantel::app;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100'000;
constexpr const char* kRead = "SELECT * FROM wide";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time (user and system) of this process's threads, or of its waited-for children, in ms.
double cpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  auto at = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return at(u.ru_utime) + at(u.ru_stime);
}

// Wall time of a shell command, in milliseconds; negative when it failed.
double timed(const std::string& cmd) {
  auto t0 = Clock::now();
  int rc = std::system(cmd.c_str());
  return rc == 0 ? ms(Clock::now() - t0) : -1;
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// One engine: where it is, how its shell reads, and the table made once.
struct engine {
  std::string where;  // the app's path or URL
  std::string id;     // driverFor's engine
  std::string shell;  // the shell's command up to the statement
  bool ready = false;
};

engine& sqliteEngine() {
  static engine e = [] {
    engine out;
    auto p = std::filesystem::temp_directory_path() /
             ("vantel-stream-" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(p);
    out.where = p.string();
    out.id = "sqlite";
    out.shell = "sqlite3 " + shellQuoted(out.where) + " ";
    const std::string make = bench::MakeWideSQLite("wide", kRows);
    out.ready = std::system((out.shell + "\"" + make + "\"").c_str()) == 0;
    return out;
  }();
  // The 23 MB file goes when the program ends.
  static const struct removeAtExit {
    std::filesystem::path path;
    ~removeAtExit() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } cleanup{e.where};
  return e;
}

engine* postgresEngine() {
  const char* url = std::getenv("VANTEL_TEST_PG_URL");
  if (!url) return nullptr;
  static engine e = [url] {
    engine out;
    out.where = url;
    out.id = "postgres";
    out.shell = "psql -X -At -q " + shellQuoted(out.where) + " -c ";
    const std::string make = bench::MakeWidePostgres("wide", kRows);
    out.ready = std::system((out.shell + "\"" + make + "\" > /dev/null").c_str()) == 0;
    return out;
  }();
  return &e;
}

struct cost {
  double wall = -1, cpu = 0;
};

// The shell's read of the table to /dev/null less its run of SELECT 1: wall and CPU time, ms.
cost shellRead(const engine& e) {
  const double c0 = cpuMs(RUSAGE_CHILDREN);
  const double base = timed(e.shell + "\"SELECT 1\" > /dev/null");
  const double c1 = cpuMs(RUSAGE_CHILDREN);
  const double read = timed(e.shell + "\"" + kRead + "\" > /dev/null");
  const double c2 = cpuMs(RUSAGE_CHILDREN);
  if (base < 0 || read < 0) return {};
  return {read - base, (c2 - c1) - (c1 - c0)};
}

struct streamingTab {
  driver d;
  std::string path;
  std::string sql = kRead;
  conn* c = nullptr;

  // `painted`: a 1440 x 900 window whose every frame the software raster paints, as a user's
  // window is; otherwise frames are only built.
  explicit streamingTab(std::string where, bool painted = false) : path(std::move(where)) {
    gui_init(nullptr, 0);
    d.app = painted ? gui_create_headless_app(1440, 900) : gui_create_headless_app(0, 0);
    if (painted) hob_app_set_headless_paint(d.app, 1);
    d.ui = hob_app_ui(d.app);
    installGridBridge(d);
    installCompletionApply(d);
    installRequestHooks(d);
    d.history.emplace();
    d.screens.path = [this] { return path; };
    d.screens.query = [this] { return sql; };
    d.screens.activeTab = [] { return 0; };
    d.screens.viewMode = [] { return 0; };
    d.screens.fetchAll = [] { return 1; };
    d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
    c = &makeSlot(d, 0);
    d.shown = d.slots[0];
    setSlotStatus(d, *c, kStatusNew, "");
  }
  ~streamingTab() {
    closeAllSlots(d);
    hob_app_destroy(d.app);
    gui_destroy();
  }

  // Posts `code` and turns until it is applied; the turn times go to `turns`. With `paced` a
  // turn starts at most every 16.7 ms, as a 60 Hz display lets it.
  bool post(int code, std::vector<double>* turns, bool paced = false) {
    gui_conn_use(c->slot);
    d.hooks.dispatch(d, code, *c);
    auto next = Clock::now();
    while (c->runsRequest() || d.q.completions->size() > 0) {
      if (paced) std::this_thread::sleep_until(next);
      auto t0 = Clock::now();
      next = t0 + std::chrono::microseconds(16'667);
      if (!turn(d)) return false;
      if (turns) turns->push_back(ms(Clock::now() - t0));
    }
    return c->snapshots[0][kViewData].Error.empty();
  }

  // Connects and runs the first read; the open dialog goes with Escape, as it goes when a user
  // opens the connection from it, so the frames are those of the tab's own screen.
  bool open() {
    if (!post(1, nullptr) || !post(3, nullptr)) return false;
    (void)hob_app_render(d.app);
    gui_test_key(d.ui, HOB_KEY_ESCAPE, 1, 0);
    gui_test_key(d.ui, HOB_KEY_ESCAPE, 0, 0);
    // Until the screen settles: the dialog's closing repaints the whole window.
    for (int i = 0; i < 3 || (hob_wants_redraw(d.ui) && i < 600); ++i) (void)turn(d);
    return true;
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// The app's read and the shell's, alternating in each iteration; the time is the app's. With
// `paced` the app's turns come at most at 60 Hz, as a window's display lets them (the CPU a
// user's read costs); without, turns follow each other at once, every one building a frame.
void appAgainstShell(benchmark::State& state, engine* e, bool paced = false) {
  if (!e || !e->ready) {
    state.SkipWithError("no such engine here (VANTEL_TEST_PG_URL unset, or the table failed)");
    return;
  }
  streamingTab t(e->where);
  if (!t.open()) {
    state.SkipWithError(
        ("the connection or the first run failed: " + t.c->snapshots[0][kViewData].Error).c_str());
    return;
  }
  std::vector<double> turns, app, shell, appCpu, shellCpu;
  std::int64_t allocs = 0;
  for (auto _ : state) {
    const std::int64_t a0 = bench::Allocations();
    const double cpu0 = cpuMs(RUSAGE_SELF);
    auto t0 = Clock::now();
    if (!t.post(44, &turns, paced) || t.c->snapshots[0][kViewData].Rows.size() != size_t(kRows)) {
      const db::Response& r = t.c->snapshots[0][kViewData];
      state.SkipWithError(("the fetch failed or was short: " + std::to_string(r.Rows.size()) +
                           " rows, " + r.Error + " " + r.Summary.Stop)
                              .c_str());
      return;
    }
    app.push_back(ms(Clock::now() - t0));
    appCpu.push_back(cpuMs(RUSAGE_SELF) - cpu0);
    allocs += bench::Allocations() - a0;
    state.PauseTiming();
    const cost sh = shellRead(*e);
    shell.push_back(sh.wall);
    shellCpu.push_back(sh.cpu);
    state.ResumeTiming();
  }
  const double appMs = percentile(app, 0.5), shellMs = percentile(shell, 0.5);
  const double appCpuMs = percentile(appCpu, 0.5), shellCpuMs = percentile(shellCpu, 0.5);
  state.counters["app_ms"] = appMs;
  state.counters["shell_ms"] = shellMs;
  state.counters["ratio"] = shellMs > 0 ? appMs / shellMs : 0;
  state.counters["app_cpu_ms"] = appCpuMs;
  state.counters["shell_cpu_ms"] = shellCpuMs;
  state.counters["cpu_ratio"] = shellCpuMs > 0 ? appCpuMs / shellCpuMs : 0;
  state.counters["allocs_per_row"] =
      static_cast<double>(allocs) / static_cast<double>(kRows * state.iterations());
  state.counters["turn_p50_ms"] = percentile(turns, 0.5);
  state.counters["turn_p99_ms"] = percentile(turns, 0.99);
}

// Frames of a 1440 x 900 window at 60 Hz while the grid takes 100,000 rows: each turn's time
// holds the software raster's paint of the frame before it, the rows taken and the frame built.
void paintedFrames(benchmark::State& state, engine* e) {
  if (!e || !e->ready) {
    state.SkipWithError("no such engine here (VANTEL_TEST_PG_URL unset, or the table failed)");
    return;
  }
  streamingTab t(e->where, true);
  if (!t.open()) {
    state.SkipWithError(
        ("the connection or the first run failed: " + t.c->snapshots[0][kViewData].Error).c_str());
    return;
  }
  std::vector<double> turns;
  for (auto _ : state) {
    if (!t.post(44, &turns, true) || t.c->snapshots[0][kViewData].Rows.size() != size_t(kRows)) {
      state.SkipWithError("the fetch failed or was short");
      return;
    }
  }
  state.counters["frames"] = static_cast<double>(turns.size());
  state.counters["painted_p50_ms"] = percentile(turns, 0.5);
  state.counters["painted_p99_ms"] = percentile(turns, 0.99);
}

void BM_ReadSQLite(benchmark::State& state) { appAgainstShell(state, &sqliteEngine()); }
void BM_PaintedFramesSQLite(benchmark::State& state) { paintedFrames(state, &sqliteEngine()); }
void BM_ReadPostgres(benchmark::State& state) { appAgainstShell(state, postgresEngine()); }
void BM_ReadSQLiteAt60Hz(benchmark::State& state) { appAgainstShell(state, &sqliteEngine(), true); }
void BM_ReadPostgresAt60Hz(benchmark::State& state) {
  appAgainstShell(state, postgresEngine(), true);
}

// A driver connection of its own for the stage benchmarks.
std::unique_ptr<db::driverConn> open(const engine& e) {
  db::engineDriver* drv = db::driverFor(e.id);
  if (!drv) return nullptr;
  db::connectTarget target;
  (e.id == "sqlite" ? target.path : target.url) = e.where;
  target.connectTimeout = std::chrono::seconds(10);
  auto conn = drv->connect(Context::Background(), target);
  return conn ? std::move(*conn) : nullptr;
}

void perRow(benchmark::State& state, std::int64_t allocs, std::int64_t rows) {
  state.counters["allocs_per_row"] = rows ? static_cast<double>(allocs) / double(rows) : 0;
  state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

// Stage: the driver's decode of every row, nothing after it.
void decode(benchmark::State& state, engine* e) {
  auto conn = e && e->ready ? open(*e) : nullptr;
  if (!conn) return state.SkipWithError("no connection");
  std::int64_t allocs = 0, rows = 0;
  for (auto _ : state) {
    auto r = conn->query(kRead, {}, db::readOptions{});
    if (!r) return state.SkipWithError(r.error().message().c_str());
    db::Row row;
    std::int64_t clipped = 0;
    const std::int64_t a0 = bench::Allocations();
    while (true) {
      auto more = (*r)->next(row, clipped);
      if (!more || !*more) break;
      ++rows;
    }
    allocs += bench::Allocations() - a0;
  }
  perRow(state, allocs, rows);
}

// Stage: the stream, that is decode plus the hand-off between the threads and the batches.
void stream(benchmark::State& state, engine* e) {
  auto conn = e && e->ready ? open(*e) : nullptr;
  if (!conn) return state.SkipWithError("no connection");
  std::int64_t allocs = 0, rows = 0;
  db::streamLimits limits;
  limits.rowLimit = kRows;
  limits.maxEncoded = std::int64_t{1} << 40;
  for (auto _ : state) {
    auto r = conn->query(kRead, {}, db::readOptions{});
    if (!r) return state.SkipWithError(r.error().message().c_str());
    const std::int64_t a0 = bench::Allocations();
    auto sum = db::streamRows(
        Context::Background(), *conn, std::move(*r), limits,
        [](const Context&, db::Event&) { return Ok(); }, 0);
    allocs += bench::Allocations() - a0;
    if (!sum) return state.SkipWithError(sum.error().message().c_str());
    rows += sum->Rows;
  }
  perRow(state, allocs, rows);
}

// Every row read once, in the stream's batches of 100.
const std::vector<db::Row>& storedRows(engine& e) {
  static std::vector<db::Row> rows;
  if (!rows.empty()) return rows;
  auto conn = open(e);
  auto r = conn ? conn->query(kRead, {}, db::readOptions{}) : Fail(Error("no connection"));
  if (!r) return rows;
  db::Row row;
  std::int64_t clipped = 0;
  while (true) {
    auto more = (*r)->next(row, clipped);
    if (!more || !*more) break;
    rows.push_back(row);
  }
  return rows;
}

// Stage: packing the rows into grid pages (the display text of every cell), as the request
// worker does for each batch it streams.
void BM_StageEncode(benchmark::State& state) {
  const auto& rows = storedRows(sqliteEngine());
  if (rows.size() != size_t(kRows)) return state.SkipWithError("no rows");
  std::int64_t allocs = 0, n = 0;
  for (auto _ : state) {
    const std::int64_t a0 = bench::Allocations();
    for (size_t at = 0; at < rows.size(); at += db::kBatchRows) {
      std::span<const db::Row> page(rows.data() + at, std::min(db::kBatchRows, rows.size() - at));
      benchmark::DoNotOptimize(packPage(page));
    }
    allocs += bench::Allocations() - a0;
    n += kRows;
  }
  perRow(state, allocs, n);
}

// Stage: the result store taking every page into a fresh grid, the UI thread's part of the
// intake; the pages are packed before the timing.
void BM_StageStore(benchmark::State& state) {
  const auto& rows = storedRows(sqliteEngine());
  if (rows.size() != size_t(kRows)) return state.SkipWithError("no rows");
  streamingTab t(sqliteEngine().where);  // its grid is the one addressed
  gui_conn_use(t.c->slot);
  std::int64_t allocs = 0, n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<gridPage>> pages;
    for (size_t at = 0; at < rows.size(); at += db::kBatchRows) {
      std::span<const db::Row> page(rows.data() + at, std::min(db::kBatchRows, rows.size() - at));
      pages.push_back(packPage(page));
    }
    gui_data_reset(10, 0);
    state.ResumeTiming();
    const std::int64_t a0 = bench::Allocations();
    int start = 0;
    for (const auto& page : pages) {
      pageToC(start, *page);
      start += page->rows;
    }
    allocs += bench::Allocations() - a0;
    n += kRows;
  }
  perRow(state, allocs, n);
}

// Stage: a first frame of the app's screen with the loaded grid: built by the frame loop's turn
// and painted whole by the software renderer into memory.
void BM_StageFirstPaint(benchmark::State& state) {
  engine& e = sqliteEngine();
  streamingTab t(e.where);
  if (!t.open() || !t.post(44, nullptr)) return state.SkipWithError("the read failed");
  std::vector<uint8_t> px(1440u * 900u * 4u);
  std::int64_t allocs = 0;
  for (auto _ : state) {
    const std::int64_t a0 = bench::Allocations();
    hob_request_redraw(t.d.ui);
    benchmark::DoNotOptimize(turn(t.d));  // the frame loop's turn builds the frame
    benchmark::DoNotOptimize(hob_app_read_pixels(t.d.app, px.data(), 1440, 900));  // paints it
    allocs += bench::Allocations() - a0;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

// Frames while the 100,000 loaded rows are sorted and value-filtered: each action's dispatch
// turn and every turn until its order is in the grid, the longest beside a 60 Hz frame. The
// order's wait (from the action to the turn that shows it) is reported apart.
void BM_SortFilterFramesSQLite(benchmark::State& state) {
  streamingTab t(sqliteEngine().where);
  if (!t.open() || !t.post(44, nullptr)) return state.SkipWithError("the read failed");
  gui_conn* g = gui_slot(t.c->slot);
  struct step {
    int sort, desc;
    gui_value_filter filter;
    int code;
  } steps[] = {
      {0, 1, {}, GUI_ACTION_SORT_LOADED_ROWS},
      {3, 0, {}, GUI_ACTION_SORT_LOADED_ROWS},
      {2, 1, {}, GUI_ACTION_SORT_LOADED_ROWS},
      {2, 1, {6, 1, 0, 1}, GUI_ACTION_FILTER_LOADED_ROWS},
      {-1, 0, {}, GUI_ACTION_CLEAR_LOADED_FILTERS},
  };
  std::vector<double> frames, dispatches, waits, applies;
  for (auto _ : state) {
    for (const step& s : steps) {
      g->results.sort_col = s.sort;
      g->results.sort_desc = static_cast<uint8_t>(s.desc);
      g->results.filters[0] = s.filter;
      gui_conn_use(t.c->slot);
      auto t0 = Clock::now();
      t.d.hooks.dispatch(t.d, s.code, *t.c);
      dispatches.push_back(ms(Clock::now() - t0));
      frames.push_back(dispatches.back());
      while (t.c->ordering) {
        auto f0 = Clock::now();
        (void)turn(t.d);
        frames.push_back(ms(Clock::now() - f0));
      }
      applies.push_back(frames.back());  // the turn that took the order (or the dispatch)
      waits.push_back(ms(Clock::now() - t0));
    }
  }
  // The UI thread's copy of the sort column alone, for the dispatch's share of it.
  auto p0 = Clock::now();
  benchmark::DoNotOptimize(db::PrepareExplore(t.c->snapshots[0][kViewData], {}, 3, false));
  state.counters["copy_column_ms"] = ms(Clock::now() - p0);
  state.counters["longest_frame_ms"] = *std::max_element(frames.begin(), frames.end());
  state.counters["dispatch_max_ms"] = *std::max_element(dispatches.begin(), dispatches.end());
  state.counters["apply_max_ms"] = *std::max_element(applies.begin(), applies.end());
  state.counters["frame_p50_ms"] = percentile(frames, 0.5);
  state.counters["order_wait_p50_ms"] = percentile(waits, 0.5);
  state.counters["budget_ms"] = 16.7;
}

// This process's resident set now (VmRSS), in MiB.
double residentMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The peak resident set of one run of a shell command, in MiB, as GNU time reports it: the
// command runs in a child of `time`, whose own size does not count (a child of this process
// would start from this process's peak).
double childPeakMiB(const std::string& cmd) {
  setenv("VANTEL_BENCH_COMMAND", ("exec " + cmd).c_str(), 1);
  FILE* out = popen("/usr/bin/time -f %M sh -c 'eval \"$VANTEL_BENCH_COMMAND\"' 2>&1", "r");
  if (!out) return -1;
  char line[256];
  double kib = -1;
  while (fgets(line, sizeof line, out)) kib = std::atof(line);
  return pclose(out) == 0 ? kib / 1024.0 : -1;
}

// Resident memory of the app holding the 100,000 rows: growth over the connected tab's after
// one read and after ten reads of the same rows, beside the shell holding them (psql reads a
// whole result before it prints; its peak less its peak for SELECT 1).
void residentAfterLoads(benchmark::State& state, engine* e) {
  if (!e || !e->ready) return state.SkipWithError("no such engine here");
  streamingTab t(e->where);
  if (!t.open()) return state.SkipWithError("the connection failed");
  for (auto _ : state) {
    (void)WaitForReleases(std::chrono::seconds(5));
    const double idle = residentMiB();
    double one = 0;
    for (int i = 0; i < 10; ++i) {
      if (!t.post(44, nullptr) || t.c->snapshots[0][kViewData].Rows.size() != size_t(kRows))
        return state.SkipWithError("the read failed or was short");
      (void)WaitForReleases(std::chrono::seconds(5));
      if (i == 0) one = residentMiB() - idle;
    }
    state.counters["growth_one_MiB"] = one;
    state.counters["growth_ten_MiB"] = residentMiB() - idle;
  }
  const double base = childPeakMiB(e->shell + "\"SELECT 1\" > /dev/null");
  const double read = childPeakMiB(e->shell + "\"" + kRead + "\" > /dev/null");
  state.counters["shell_held_MiB"] = read - base;
  state.counters["target_MiB"] = 70;
}

void BM_ResidentAfterLoadsSQLite(benchmark::State& state) {
  residentAfterLoads(state, &sqliteEngine());
}
void BM_ResidentAfterLoadsPostgres(benchmark::State& state) {
  residentAfterLoads(state, postgresEngine());
}

void BM_StageDecodeSQLite(benchmark::State& state) { decode(state, &sqliteEngine()); }
void BM_StageDecodePostgres(benchmark::State& state) { decode(state, postgresEngine()); }
void BM_StageStreamSQLite(benchmark::State& state) { stream(state, &sqliteEngine()); }
void BM_StageStreamPostgres(benchmark::State& state) { stream(state, postgresEngine()); }

}  // namespace

BENCHMARK(BM_ReadSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadSQLiteAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadPostgresAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PaintedFramesSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StageDecodeSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StageDecodePostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StageStreamSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StageStreamPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StageEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StageStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StageFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortFilterFramesSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ResidentAfterLoadsSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ResidentAfterLoadsPostgres)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_MAIN();
