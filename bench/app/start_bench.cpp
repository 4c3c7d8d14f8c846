// Starting the app under a display (Xvfb) with one SQLite file to open, per renderer: from exec
// to the first presented frame (p50 and p95 of 20 starts), the CPU time the process spent until
// it was idle, and its resident memory once idle. The app names its first presented frame on
// stderr when HOB_DEBUG is set; CPU time and memory come from /proc. VANTEL_START_EXE names
// another build of the executable to measure instead (two builds compared in one session).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStarts = 20;

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  if (line.empty()) return 0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// VmRSS of the process, in MiB.
double RssMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

struct start {
  double firstFrameMs = -1, cpuToIdleS = 0, idleRssMiB = 0;
};

// One start of `vantel <db>` with HOB_RENDERER = `renderer` (unset when empty).
start StartOnce(const std::filesystem::path& home, const std::string& db,
                const std::string& renderer) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    if (renderer.empty()) {
      unsetenv("HOB_RENDERER");
    } else {
      setenv("HOB_RENDERER", renderer.c_str(), 1);
    }
    setenv("HOB_DEBUG", "1", 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const char* exe = std::getenv("VANTEL_START_EXE");
    if (!exe || !*exe) exe = VANTEL_EXE;
    execl(exe, exe, db.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  start out;
  char buf[4096];
  // Blocking reads until the first frame line (or the end of its stderr).
  while (text.find("hob: first frame presented") == std::string::npos) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  if (text.find("hob: first frame presented") != std::string::npos)
    out.firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  // Idle: no CPU time over 300 ms (at most 30 s).
  double before = CpuSeconds(pid);
  for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (read(fds[0], buf, sizeof buf) > 0) {
    }
    const double now = CpuSeconds(pid);
    if (now - before < 0.003) break;
    before = now;
  }
  out.cpuToIdleS = CpuSeconds(pid);
  out.idleRssMiB = RssMiB(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

void StartToIdle(benchmark::State& state, const std::string& renderer) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  const auto home =
      std::filesystem::temp_directory_path() / ("vantel-start-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "config");
  const std::string db = (home / "start.sqlite").string();
  (void)std::system(("sqlite3 '" + db + "' 'CREATE TABLE IF NOT EXISTS t(a)'").c_str());
  std::vector<double> frames, cpu, rss;
  for (auto _ : state) {
    for (int i = 0; i < kStarts; ++i) {
      start s = StartOnce(home, db, renderer);
      if (s.firstFrameMs < 0) return state.SkipWithError("no first frame");
      frames.push_back(s.firstFrameMs);
      cpu.push_back(s.cpuToIdleS);
      rss.push_back(s.idleRssMiB);
    }
  }
  std::filesystem::remove_all(home);
  state.counters["first_frame_p50_ms"] = Percentile(frames, 0.5);
  state.counters["first_frame_p95_ms"] = Percentile(frames, 0.95);
  state.counters["cpu_to_idle_s"] = Percentile(cpu, 0.5);
  state.counters["idle_rss_mib"] = Percentile(rss, 0.5);
}

void BM_StartNoSetting(benchmark::State& state) { StartToIdle(state, ""); }
void BM_StartSoftware(benchmark::State& state) { StartToIdle(state, "software"); }
void BM_StartOpenGl(benchmark::State& state) { StartToIdle(state, "opengl"); }

}  // namespace

BENCHMARK(BM_StartNoSetting)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartSoftware)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartOpenGl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
