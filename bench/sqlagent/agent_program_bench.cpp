// Tool calls of a local agent program through the Codex provider: the scripted agent program,
// playing `codex`, asks 10,000 list_schema calls on a small SQLite file in one turn, each one
// waiting for its answer on the pipes; beside it the same call made in process through Call on
// the same toolbox, which is what the round trip over the pipes adds to.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "sqlagent/providers/codex.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr int kCalls = 10'000;

struct bench {
  std::filesystem::path dir;
  db::Workspace w;
  Toolbox box;
  bool ready = false;

  explicit bench(benchmark::State& state) {
    dir = std::filesystem::temp_directory_path() /
          ("vantel_agent_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "bin");
    std::error_code ignored;
    std::filesystem::create_symlink(VANTEL_TEST_AGENT, dir / "bin" / "codex", ignored);
    const std::string file = (dir / "demo.sqlite").string();
    if (!db::CreateDemo(file)) {
      state.SkipWithError("cannot make the demo file");
      return;
    }
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file;
    if (const std::string e = w.Execute(Context::Background(), nullptr, connect).Error;
        !e.empty()) {
      state.SkipWithError(e.c_str());
      return;
    }
    box.w = &w;
    box.access = kAccessResults;
    box.limit = 1 << 30;
    box.emit = [](const Update&) { return Ok(); };
    ready = true;
  }
  ~bench() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

void BM_CodexToolCalls(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  {
    std::ofstream script(b.dir / "script");
    script
        << "wait \"initialize\"\n"
        << R"(send {"id":1,"result":{}})"
        << "\n"
        << "wait thread/start\n"
        << R"(send {"id":2,"result":{"thread":{"id":"t"}}})"
        << "\n"
        << "wait turn/start\n"
        << "calls " << kCalls << " list_schema {}\n"
        << R"(send {"method":"item/completed","params":{"item":{"type":"agentMessage","text":"done"}}})"
        << "\n"
        << R"(send {"method":"turn/completed","params":{"turn":{"status":"completed"}}})"
        << "\n"
        << "drain\n";
  }
  // The program is found on PATH and the turn folders go to the bench's folder, for this
  // benchmark only.
  struct restore {
    const char* name;
    std::optional<std::string> old;
    ~restore() { old ? ::setenv(name, old->c_str(), 1) : ::unsetenv(name); }
  };
  auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return restore{name, v != nullptr ? std::optional<std::string>(v) : std::nullopt};
  };
  const restore path = saved("PATH"), tmp = saved("TMPDIR");
  ::setenv("PATH", (b.dir / "bin").c_str(), 1);
  ::setenv("TMPDIR", b.dir.c_str(), 1);
  ::setenv("VANTEL_TEST_AGENT_SCRIPT", (b.dir / "script").c_str(), 1);
  ::setenv("VANTEL_TEST_AGENT_LOG", (b.dir / "log").c_str(), 1);
  Codex codex;
  for (auto _ : state) {
    b.box.calls = 0;
    Result<std::string> answer = codex.Turn(Context::Background(), "", {{"user", "q"}}, &b.box,
                                            [](const Update&) { return Ok(); });
    if (!answer || *answer != "done") {
      state.SkipWithError(answer ? "unexpected answer" : answer.error().message().c_str());
      return;
    }
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["calls_per_s"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
  state.counters["round_trip"] =
      benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CodexToolCalls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CallInProcess(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  for (auto _ : state) {
    b.box.calls = 0;
    benchmark::DoNotOptimize(b.box.Call(Context::Background(), "list_schema", "{}"));
  }
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
