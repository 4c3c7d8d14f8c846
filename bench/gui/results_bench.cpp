// Streaming a 100,000 x 10 SQLite result into the result store the way the driver does (runs of
// 4,096 rows), against reading the same rows with SQLite alone; and one Results panel frame at
// 1,000 and at 100,000 rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/conn_record.h"

namespace {

// Writes a scratch SQLite table once, then times reading it with and without filling the result
// store. Read steps through the rows and gathers cells in a Run, and Flush hands each full run to
// the store, so the difference between the two streaming benchmarks is the cost of gathering and
// storing. The panel benchmark uses no database: it fills the store with one repeated text and
// times frames over it.
constexpr int kRows = 100000;
constexpr int kCols = 10;
constexpr int kRunRows = 4096;

// A scratch database in the system's temporary folder, removed at exit.
struct Fixture {
  std::filesystem::path dir, file;
  Fixture() {
    // The process id in the folder name keeps two runs at the same time from sharing, and
    // deleting, one database.
    dir = std::filesystem::temp_directory_path() /
          ("vantel-results-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    file = dir / "rows.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The counter i goes from 0 to 99999, which gives 100,000 rows. They mix the cases the store
    // has to take: numbers read as text, NULLs (note in rows 0, 7, 14 and so on), multi-byte text,
    // and a single 5,000-character value in row 0.
    sqlite3_exec(db,
                 "CREATE TABLE t(id INTEGER, name TEXT, score REAL, note TEXT, data BLOB, flag "
                 "INTEGER, city TEXT, big TEXT, ts TEXT, extra TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)"
                 " INSERT INTO t SELECT i, 'name-' || i, i * 0.5, CASE WHEN i % 7 = 0 THEN NULL"
                 " ELSE 'note' END, CASE WHEN i % 3 = 0 THEN x'DEAD' END, i % 2, 'Zürich',"
                 " CASE WHEN i = 0 THEN printf('%.5000c', 'a') ELSE 'short' END,"
                 " '2026-12-26 10:00:00', NULL FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

// Built on the first call and shared from then on; its destructor removes the folder at normal
// exit.
const Fixture& File() {
  static const Fixture f;
  return f;
}

// Entry k of the four vectors describes one cell, row by row, so each must hold rows * kCols
// entries when the run is flushed.
struct Run {
  std::string texts;
  std::vector<int32_t> offsets, kinds, flags, sizes;
  int rows = 0;
};

// The rows are appended before their cells are set, and *loaded is the store row where this run
// begins, so it moves on only after both calls. Clearing keeps the vectors' capacity for the next
// run.
void Flush(Run* run, int* loaded) {
  if (run->rows == 0) return;
  gui_rows_append(run->rows);
  gui_cells_set(*loaded, run->rows * kCols, run->texts.data(),
                static_cast<int64_t>(run->texts.size()), run->offsets.data(), run->kinds.data(),
                run->flags.data(), run->sizes.data());
  *loaded += run->rows;
  run->texts.clear();
  run->offsets.clear();
  run->kinds.clear();
  run->flags.clear();
  run->sizes.clear();
  run->rows = 0;
}

// Reads every row; with `store` the rows go into the result store in runs.
int Read(bool store, int* runs) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(File().file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr);
  if (store) {
    gui_dataset_begin(0, 0, 0);
    gui_data_reset(kCols, 0);
    for (int c = 0; c < kCols; ++c) gui_column_set(c, sqlite3_column_name(st, c), "", "YES");
  }
  Run run;
  int loaded = 0, rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < kCols; ++c) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      // Asked for after sqlite3_column_text, because that call may convert a number to text and
      // the byte count has to be that of the converted value.
      int n = sqlite3_column_bytes(st, c);
      if (!store) {
        benchmark::DoNotOptimize(t);
        continue;
      }
      run.offsets.push_back(static_cast<int32_t>(run.texts.size()));
      // A NULL adds no text but still gets a terminator, an offset and kind 0, which keeps one
      // entry per cell.
      if (t) run.texts.append(t, static_cast<size_t>(n));
      run.texts.push_back('\0');
      run.kinds.push_back(t ? 4 : 0);
      run.flags.push_back(0);
      run.sizes.push_back(n);
    }
    // 100,000 rows make 24 full runs and a last one of 1,696 rows, flushed after the loop, so runs
    // ends at 25.
    if (store && ++run.rows == kRunRows) {
      Flush(&run, &loaded);
      ++*runs;
    }
  }
  if (store && run.rows > 0) {
    Flush(&run, &loaded);
    ++*runs;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (store) gui_dataset_end();
  return rows;
}

int ArenaBlocks() {
  int n = 0;
  for (gui_arena_block* b = g_gui.target->results.store.arena.head; b; b = b->next) ++n;
  return n;
}

void BM_StreamIntoStore(benchmark::State& state) {
  gui_init("", 0);
  int rows = 0, runs = 0, blocks = 0;
  for (auto _ : state) {
    runs = 0;
    rows = Read(true, &runs);
    blocks = ArenaBlocks();
  }
  // kIsRate divides by the time of all iterations together, so the rows of one pass are multiplied
  // by the iteration count.
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["runs"] = runs;
  state.counters["arena_blocks"] = blocks;
  state.counters["blocks_per_run"] = static_cast<double>(blocks) / runs;
  gui_destroy();
}

void BM_SqliteReadOnly(benchmark::State& state) {
  int rows = 0, runs = 0;
  for (auto _ : state) rows = Read(false, &runs);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_PanelFrame(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init("", 0);
  (void)hob_app_frame(app);
  int rows = static_cast<int>(state.range(0));
  gui_data_reset(kCols, rows);
  for (int c = 0; c < kCols; ++c) gui_column_set(c, "column", "", "");
  // With all offsets zero, each cell points at the same "value", whose 6 bytes include the
  // terminator, and one run's arrays serve for each step.
  std::vector<int32_t> offsets(static_cast<size_t>(kCols) * kRunRows, 0), kinds(offsets.size(), 4),
      zero(offsets.size(), 0);
  for (int r = 0; r < rows; r += kRunRows) {
    int n = rows - r < kRunRows ? rows - r : kRunRows;
    gui_cells_set(r, n * kCols, "value", 6, offsets.data(), kinds.data(), zero.data(), zero.data());
  }
  for (auto _ : state) {
    gui_results_panel(ctx);
    (void)hob_app_frame(app);
  }
  gui_destroy();
  hob_app_destroy(app);
}

}  // namespace

BENCHMARK(BM_StreamIntoStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
