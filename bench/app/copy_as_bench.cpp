// Copy selection as CSV, JSON, Markdown and SQL INSERT of 10,000 selected cells (1,000 rows x
// 10 columns of a real SQLite result) as the UI thread does it: the driver builds the text from
// the loaded rows and the screens hand it to the clipboard. Beside each, `sqlite3` writing the
// same rows in its csv, json, markdown and insert modes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "../support/run_client.h"
#include "app/loop/cell_batch.h"
#include "app/loop/driver.h"
#include "app/results/loaded_results.h"
#include "dbclient/core/workspace.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"

namespace {

using namespace vantel;

constexpr int kRows = 1'000, kColumns = 10;
constexpr const char* kQuery = "SELECT * FROM t";
constexpr const char* kModes[4] = {"-csv", "-json", "-markdown", "-cmd"};

// The file of the rows, removed at exit.
const std::filesystem::path& File() {
  static const struct scratch {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vantel-copy-as-bench-" + std::to_string(::getpid()));
    std::filesystem::path file = dir / "cells.db";
    scratch() {
      std::filesystem::create_directories(dir);
      sqlite3* db = nullptr;
      sqlite3_open(file.c_str(), &db);
      sqlite3_exec(db,
                   "CREATE TABLE t (a INTEGER, b TEXT, c REAL, d TEXT, e INTEGER, f TEXT,"
                   " g TEXT, h TEXT, i INTEGER, j TEXT);"
                   "WITH RECURSIVE s(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM s WHERE k < 1000)"
                   " INSERT INTO t SELECT k, 'name ' || k, k * 1.5, 'say \"hi\", then', k % 7,"
                   " NULL, 'tab' || char(9) || 'in', 'some longer text value', -k, '2024-01-01'"
                   " FROM s;",
                   nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    ~scratch() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } s;
  return s.file;
}

db::Response Rows() {
  db::Workspace w;
  db::Request q;
  q.Action = "connect";
  q.Path = File().string();
  (void)w.Execute(Context::Background(), nullptr, q);
  q = {};
  q.Action = "query";
  q.Query = kQuery;
  q.RowLimit = kRows;
  db::Response r = w.Execute(Context::Background(), nullptr, q);
  if (r.Rows.size() != kRows || r.Columns.size() != kColumns) {
    std::fprintf(stderr, "read %zu rows: %s\n", r.Rows.size(), r.Error.c_str());
    std::abort();
  }
  return r;
}

// The UI thread's part of one copy: the driver's text, then its delivery to the clipboard.
void BM_CopyAs(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  gui_init(nullptr, 0);
  app::driver d;
  d.app = gui_create_headless_app(0, 0);
  d.ui = hob_app_ui(d.app);
  app::conn& c = app::makeSlot(d, 0);
  gui_conn_use(c.slot);
  c.snapshots[0][0] = Rows();
  const db::Response& r = c.snapshots[0][0];
  app::columnsToC(r.Columns);
  app::cellBatch batch;
  app::rowsToC(kRows, 0, app::packCellsInto(batch, std::span<const db::Row>(r.Rows)));
  gui_results* shown = &g_gui.target->results;
  shown->anchor_row = shown->anchor_col = 0;
  shown->cur_row = kRows - 1;
  shown->cur_col = kColumns - 1;
  gui_command_run(d.ui, GUI_COMMAND_COPY_CSV + format);
  (void)gui_take_action();
  std::size_t bytes = 0;
  for (auto _ : state) {
    app::runLoadedResultAction(d, c, GUI_ACTION_COPY_CELLS_AS);
    gui_copy_deliver(d.ui);
    bytes = std::string(gui_test_clip_get(d.ui)).size();
  }
  if (bytes == 0) state.SkipWithError("nothing was copied");
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["cells"] = kRows * kColumns;
  gui_conn_use(-1);
  app::closeAllSlots(d);
  hob_app_destroy(d.app);
  gui_destroy();
}

// What a user would run instead: sqlite3 printing the same rows in the same format.
void BM_Sqlite3(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const std::string file = File().string();
  for (auto _ : state) {
    bool ok = format == 3 ? bench::RunClient({"sqlite3", "-cmd", ".mode insert t", file, kQuery})
                          : bench::RunClient({"sqlite3", kModes[format], "-header", file, kQuery});
    if (!ok) state.SkipWithError("sqlite3 failed");
  }
  state.counters["cells"] = kRows * kColumns;
}

// 0 CSV, 1 JSON, 2 Markdown, 3 SQL INSERT.
BENCHMARK(BM_CopyAs)->DenseRange(0, 3)->ArgName("format")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3)
    ->DenseRange(0, 3)
    ->ArgName("format")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
