// The query history's two costs that grow with use:
// - `add` to a key whose file already holds 9,999 lines: one appended line, no rewrite;
// - `search` of a query with a typo over 5000 entries of about 3 KB, against `grep -ci` of the
//   correctly spelt word over the same file (a plain scan, for scale).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stores/history_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vantel;
using namespace vantel::store;

const char* kWords[] = {"select", "id",    "name",   "orders",     "join",
                        "where",  "total", "status", "created_at", "invoices",
                        "group",  "by",    "limit",  "region",     "amount"};

// About `bytes` of SQL; every seventh entry names customer_address.
std::string EntrySQL(int seed, std::size_t bytes) {
  std::string sql = "select ";
  unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1;
  while (sql.size() < bytes) {
    x = x * 1103515245u + 12345u;
    sql += kWords[(x >> 16) % std::size(kWords)];
    sql += (x & 8) ? ", " : " ";
  }
  if (seed % 7 == 0) sql += " from customer_address";
  return sql;
}

fs::path ScratchDir(const char* name) {
  fs::path dir = fs::temp_directory_path() /
                 (std::string("vantel-bench-") + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A history file of `lines` entries written the way the store writes them.
void WriteFile(const fs::path& dir, const std::string& key, int lines, std::size_t sqlBytes) {
  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    bytes += R"({"at":"2025-03-01T14:05:09.25+02:00","status":"OK","rows":12,"ms":35,"sql":")" +
             EntrySQL(i, sqlBytes) + "\"}\n";
  }
  fs::create_directories(dir);
  std::ofstream(dir / historyFileName(key), std::ios::binary) << bytes;
}

void BM_AddTo9999Lines(benchmark::State& state) {
  const fs::path dir = ScratchDir("add");
  const std::string sql = EntrySQL(1, 200);
  std::int64_t rewrites = 0;
  for (auto _ : state) {
    WriteFile(dir, "p", 9999, 200);
    historyStore store(dir);
    (void)store.log("p");  // the file is read once per run, before the first add
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(store.add("p", std::chrono::system_clock::now(), "OK", 1, 2, sql));
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    if (store.log("p").fileEntries != 10000) ++rewrites;
  }
  state.counters["rewrites"] = static_cast<double>(rewrites);
  fs::remove_all(dir);
}
BENCHMARK(BM_AddTo9999Lines)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

struct searchFixture {
  fs::path dir = ScratchDir("search");
  historyStore store{dir};
  searchFixture() {
    WriteFile(dir, "p", 5000, 3000);
    (void)store.log("p");
  }
  ~searchFixture() { fs::remove_all(dir); }
};

searchFixture& Fixture() {
  static searchFixture f;
  return f;
}

void BM_Search(benchmark::State& state, const char* query) {
  searchFixture& f = Fixture();
  std::size_t matches = 0;
  for (auto _ : state) {
    historyMatches m = f.store.search("p", query);
    matches = m.entries.size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["entries"] = static_cast<double>(f.store.log("p").entries.size());
}
BENCHMARK_CAPTURE(BM_Search, typo, "custmoer_adress")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, literal, "customer_address")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, blank, " ")->Unit(benchmark::kMillisecond);

void BM_GrepLiteral(benchmark::State& state) {
  searchFixture& f = Fixture();
  const std::string file = (f.dir / historyFileName("p")).string();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-ci"),
                    const_cast<char*>("customer_address"), const_cast<char*>(file.c_str()),
                    nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("grep not found");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
}
BENCHMARK(BM_GrepLiteral)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
