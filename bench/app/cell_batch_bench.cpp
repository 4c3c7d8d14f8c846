// Packing and pushing a real SQLite result of 100,000 rows x 10 columns into the headless grid
// in pages, with the one reused cell batch against a packer that allocates its arrays per page;
// rows per second and heap allocations per page after warm-up.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "app/loop/cell_batch.h"
#include "app/results/result_views.h"
#include "dbclient/core/workspace.h"
#include "gui/gui.h"
#include "gui/gui_results.h"
#include "support/alloc_count.h"

namespace {

using namespace vantel;

// The recursive SELECT in result() spells the same 100000 as a literal, so the two change
// together; a count that differs ends the run in result().
constexpr int kRows = 100'000;

// The result of a real SELECT over a file of 100,000 rows x 10 columns, read once.
const db::Response& result() {
  // A function-local static: the file is built and read on the first call only, and both
  // benchmarks then push the same rows.
  static db::Response r = [] {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantel-cellbatch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / "wide.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (a INTEGER, b TEXT, c REAL, d TEXT, e INTEGER, f TEXT, g BLOB,"
                 " h TEXT, i INTEGER, j TEXT);"
                 "WITH RECURSIVE s(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM s WHERE k < 100000)"
                 " INSERT INTO t SELECT k, 'name ' || k, k * 1.5, 'x', k % 7, NULL, x'0102',"
                 " 'some longer text value', -k, '2024-01-01' FROM s;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    db::Workspace w;
    db::Request q;
    q.Action = "connect";
    q.Path = file.string();
    (void)w.Execute(Context::Background(), nullptr, q);
    // Cleared so that nothing of the connect request reaches the query; `w` stays the same object,
    // since the query runs on the connection it opened.
    q = {};
    q.Action = "query";
    q.Query = "SELECT * FROM t";
    q.RowLimit = kRows;
    db::Response out = w.Execute(Context::Background(), nullptr, q);
    // The rows are already held in `out`, and removing the directory before the count check leaves
    // nothing behind when that check aborts.
    std::filesystem::remove_all(dir);
    if (out.Rows.size() != kRows) {
      std::fprintf(stderr, "read %zu rows: %s\n", out.Rows.size(), out.Error.c_str());
      std::abort();
    }
    return out;
  }();
  return r;
}

struct headless {
  hob_app* app;
  headless() {
    gui_init(nullptr, 0);
    app = gui_create_headless_app(0, 0);
    gui_conn_use(0);
  }
  ~headless() {
    gui_conn_use(-1);
    hob_app_destroy(app);
    gui_destroy();
  }
};

// A packer that builds its page in fresh arrays every time.
void naivePage(std::span<const db::Row> rows, int start) {
  // Four parallel arrays with one entry per cell, row by row; an offset is where the cell's
  // NUL-terminated text begins in `texts`. Cells "1" and "name 1" take 2 and 7 bytes, so their
  // offsets are 0 and 2 and the third cell starts at 9.
  std::vector<char> texts;
  std::vector<std::int32_t> offsets, kinds, truncated, sizes;
  for (const db::Row& row : rows) {
    for (const db::Cell& cell : row) {
      offsets.push_back(static_cast<std::int32_t>(texts.size()));
      kinds.push_back(app::gridKindOf(cell.Kind));
      truncated.push_back(cell.Truncated);
      sizes.push_back(cell.Bytes);
      std::string text = cell.Display();
      texts.insert(texts.end(), text.begin(), text.end());
      texts.push_back('\0');
    }
  }
  // `start` is a row index, while the count given to gui_cells_set is in cells: rows times
  // columns.
  gui_rows_append(static_cast<int>(rows.size()));
  gui_cells_set(start, static_cast<int>(offsets.size()), texts.data(),
                static_cast<std::int64_t>(texts.size()), offsets.data(), kinds.data(),
                truncated.data(), sizes.data());
}

template <typename Push>
void pushAll(benchmark::State& state, Push&& push) {
  const db::Response& r = result();
  headless h;
  long pages = 0, allocs = 0;
  // The first iteration is left out of the allocation count, so the growth of a reused batch does
  // not show; a run of one iteration reports 0.
  bool warm = false;
  for (auto _ : state) {
    app::columnsToC(r.Columns);
    for (std::size_t from = 0; from < r.Rows.size();) {
      // The page is the half-open range [from, end). The loop advances only through `end`, so it
      // has to lie beyond `from`.
      std::size_t end = app::pageEnd(r.Rows, from);
      // Read right around the push, which keeps allocations of columnsToC and pageEnd out of the
      // count.
      long before = vantel::bench::Allocations();
      push(std::span<const db::Row>(r.Rows.data() + from, end - from), static_cast<int>(from));
      if (warm) allocs += vantel::bench::Allocations() - before, ++pages;
      from = end;
    }
    warm = true;
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  // The library multiplies this by the iterations and divides by the measured time: 10 iterations
  // in 2 s give 500,000 rows per second.
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["allocs_per_page"] =
      pages ? static_cast<double>(allocs) / static_cast<double>(pages) : 0.0;
}

void BM_CellBatchPush(benchmark::State& state) {
  // Declared outside the push so that one batch serves each page of each iteration.
  app::cellBatch batch;
  pushAll(state, [&](std::span<const db::Row> page, int start) {
    app::rowsToC(static_cast<int>(page.size()), start, app::packCellsInto(batch, page));
  });
}

void BM_NaivePackerPush(benchmark::State& state) { pushAll(state, naivePage); }

BENCHMARK(BM_CellBatchPush)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NaivePackerPush)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
