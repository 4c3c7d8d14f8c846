// The editor tools at their sizes: CompleteSQL on a 1 MiB draft over a SQLite file of 2,000
// tables against editorTokens alone on the same draft (time and allocations), and FormatSQL
// of a 32 MiB script in MB/s with the process's peak memory, beside
// splitStatements making one pass over the same text (the yardstick for a single pass).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../support/alloc_count.h"
#include "../support/peak_rss.h"
#include "dbclient/catalog/editor_tokens.h"
#include "dbclient/catalog/sql_completion.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/script_split.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// Statements of the kind a draft holds: a join, a list, a string with a semicolon, a comment.
std::string script(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  for (int i = 0; out.size() < bytes; ++i) {
    out += "select o.id, c.name, count(*) from t" + std::to_string(1000 + i % 2000) +
           " o join t1001 c on c.id = o.id where o.note <> 'a;b' -- note\ngroup by o.id, "
           "c.name order by 1;\n";
  }
  out.resize(bytes);
  out.resize(out.rfind('\n') + 1);
  return out;
}

// A SQLite file of 2,000 tables of three columns, made once per run and removed at exit.
struct catalogFile {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("vantel_editor_bench_" + std::to_string(::getpid()) + ".db");
  catalogFile() {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string ddl = "BEGIN;";
    for (int i = 0; i < 2000; ++i) {
      ddl += "CREATE TABLE t" + std::to_string(1000 + i) + " (id INTEGER, name TEXT, note TEXT);";
    }
    sqlite3_exec(db, (ddl + "COMMIT;").c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~catalogFile() { std::filesystem::remove(path); }
};

std::string bigCatalog() {
  static const catalogFile file;
  return file.path.string();
}

const std::string& draft1MiB() {
  static const std::string s = script(1 << 20) + "select * from t1000 a join t1001 b on ";
  return s;
}

void BM_CompleteSQL1MiB(benchmark::State& state) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = bigCatalog();
  if (!w.Execute(Context::Background(), nullptr, connect).Error.empty()) {
    state.SkipWithError("connect failed");
    return;
  }
  const std::string& sql = draft1MiB();
  const int64_t before = bench::Allocations();
  for (auto _ : state) {
    auto c = CompleteSQL(w, Context::Background(), sql, static_cast<long>(sql.size()), {});
    if (!c || c->Items.empty()) state.SkipWithError("completion failed");
    benchmark::DoNotOptimize(c);
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_CompleteSQL1MiB)->Unit(benchmark::kMillisecond);

void BM_EditorTokens1MiB(benchmark::State& state) {
  const std::string& sql = draft1MiB();
  const int64_t before = bench::Allocations();
  for (auto _ : state) {
    auto tokens = editorTokens(sql, "sqlite", true);
    if (!tokens) state.SkipWithError("lexer failed");
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_EditorTokens1MiB)->Unit(benchmark::kMillisecond);

// Exactly 32 MiB of statements whose layout keeps their size (no commas, single blanks), so
// the formatted text fits the editor's bound too.
const std::string& script32MiB() {
  static const std::string s = [] {
    const std::string statement =
        "select o.id from t1000 o join t1001 c on c.id = o.id where o.note <> 'a;b' -- note\n"
        "order by o.id;\n";
    std::string out;
    out.reserve(kEditorTextLimit);
    while (out.size() + statement.size() <= kEditorTextLimit) out += statement;
    out.append(kEditorTextLimit - out.size(), ' ');
    return out;
  }();
  return s;
}

void BM_FormatSQL32MiB(benchmark::State& state) {
  const std::string& sql = script32MiB();
  for (auto _ : state) {
    auto f = FormatSQL(sql, "sqlite", 0, static_cast<long>(sql.size()));
    if (!f || f->text.size() != kEditorTextLimit) state.SkipWithError("format failed");
    benchmark::DoNotOptimize(f);
  }
  // The whole process: the input and the output text are 32 MiB each.
  state.counters["peak_MiB"] = bench::selfPeakMiB();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_FormatSQL32MiB)->Unit(benchmark::kMillisecond);

void BM_SplitStatements32MiB(benchmark::State& state) {
  const std::string& sql = script32MiB();
  for (auto _ : state) {
    auto spans = splitStatements(sql, "sqlite");
    if (!spans) state.SkipWithError("split failed");
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_SplitStatements32MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
