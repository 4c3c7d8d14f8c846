// Export of a 100 MB audit log as CSV and as JSON lines, against `cp` of the same file.
//
// Times come from Google Benchmark (bytes_per_second is the log's size over the time). Peak
// memory is the peak resident set (VmHWM) of a fresh child process (this program re-run with
// --peak-child) exporting once, for a 10 MB and a 100 MB log: flat memory means the two agree.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/logs/audit_log.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vantel::desktop::audit::Entry;
using vantel::desktop::audit::Log;

fs::path gDir;

// A few dozen entries of the kinds the driver records, written by Append itself.
std::string SeedLines(const fs::path& dir) {
  Log seed(dir / "seed.jsonl");
  const char* actors[] = {"user", "agent", "mcp:claude"};
  const char* actions[] = {"edit", "script", "import", "write_mode", "commit", "run_sql"};
  for (int i = 0; i < 48; ++i) {
    Entry e;
    e.Profile = "shop-" + std::to_string(i % 5);
    e.ProfileID = i % 2 ? "0f3c2a" + std::to_string(i) : "";
    e.Environment = i % 3 == 0 ? "production" : "development";
    e.Actor = actors[i % 3];
    e.Action = actions[i % 6];
    e.SQL = "UPDATE orders SET status = 'shipped', note = \"a, b\"\nWHERE id IN (" +
            std::string(static_cast<std::size_t>(40 + 37 * (i % 9)), '7') + ")";
    e.Rows = i % 6 == 3 ? -1 : i;
    e.Outcome = i % 7 == 0 ? "failed" : "ok";
    e.Error = i % 7 == 0 ? "duplicate key value violates unique constraint" : "";
    e.Reason = i % 4 == 0 ? "requested by the user" : "";
    if (!seed.Append(e)) std::abort();
  }
  std::ifstream in(seed.Path(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteLog(const fs::path& path, const std::string& seed, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t n = 0; n < bytes; n += seed.size()) out << seed;
}

fs::path LogPath(const char* size) { return gDir / size / "audit.jsonl"; }

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

int RunChild(const char* size) {
  Log log(LogPath(size));
  fs::path out = gDir / (std::string("peak-") + size + ".csv");
  fs::remove(out);
  if (!log.Export(out, "csv")) return 1;
  fs::remove(out);
  std::printf("%ld\n", PeakKiB());
  return 0;
}

int Spawn(const char* const argv[], int outFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

bool Wait(int pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

double PeakMiB(const char* size) {
  const char* argv[] = {"/proc/self/exe", "--peak-child", size, gDir.c_str(), nullptr};
  int fds[2];
  if (pipe(fds) != 0) return -1;
  int pid = Spawn(argv, fds[1]);
  close(fds[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  if (!Wait(pid)) return -1;
  return std::atof(out.c_str()) / 1024.0;
}

void Export(benchmark::State& state, const char* format) {
  Log log(LogPath("100MB"));
  fs::path out = gDir / (std::string("export.") + format);
  for (auto _ : state) {
    fs::remove(out);
    auto n = log.Export(out, format);
    if (!n) state.SkipWithError(n.error().message().c_str());
    benchmark::DoNotOptimize(n);
  }
  fs::remove(out);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(log.Path())));
}

void BM_ExportCSV(benchmark::State& state) { Export(state, "csv"); }
void BM_ExportJSONLines(benchmark::State& state) { Export(state, "jsonl"); }

void BM_Cp(benchmark::State& state) {
  fs::path out = gDir / "copy.jsonl";
  std::string from = LogPath("100MB").string(), to = out.string();
  for (auto _ : state) {
    fs::remove(out);
    const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
    if (!Wait(Spawn(argv, -1))) state.SkipWithError("cp failed");
  }
  fs::remove(out);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(fs::file_size(LogPath("100MB"))));
}

BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ExportJSONLines)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak-child") == 0) {
    gDir = argv[3];
    return RunChild(argv[2]);
  }
  std::string dirName = (fs::temp_directory_path() / "vantel-audit-bench-XXXXXX").string();
  if (mkdtemp(dirName.data()) == nullptr) return 1;
  gDir = dirName;
  std::string seed = SeedLines(gDir);
  for (auto [name, bytes] : {std::pair{"10MB", 10'000'000}, std::pair{"100MB", 100'000'000}}) {
    fs::create_directories(gDir / name);
    WriteLog(LogPath(name), seed, static_cast<std::size_t>(bytes));
  }
  std::printf("audit.jsonl: %.1f MB, lines of %zu bytes on average\n",
              fs::file_size(LogPath("100MB")) / 1e6, seed.size() / 48);
  std::printf("peak resident set of a CSV export (MiB): 10 MB log %.1f, 100 MB log %.1f\n",
              PeakMiB("10MB"), PeakMiB("100MB"));
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(dirName);
  return 0;
}
