// Reads as a user sees them in the program's real window (DISPLAY, the software renderer,
// 1440 x 900, every changed frame presented, the frame loop paced by the window): a tab opened
// from a connection form whose row limit takes the whole read, the statement typed into the
// draft, then Ctrl+Enter pressed a while after the last frame.
//
// BM_WindowRead10k*: from the key press to the presented frame that holds the last of 10,000
// rows x 10 mixed columns and the completion; beside it in every iteration the engine's own
// shell (`sqlite3`, `psql -X -At`) running the same statement to /dev/null, its whole run.
// Counters: the frames from the key to that frame and the longest frame's work among them.
//
// BM_WindowStreamFrames*: the frames while 100,000 rows x 10 stream into the grid, from the
// key press to the frame that holds the last row: p50, p99 and the longest frame's work (build,
// end, paint and present), beside the 8 ms target.
//
// SQLite always; PostgreSQL when VANTEL_TEST_PG_URL names a server.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/wide_table.h"
#include "support/window_tab.h"

namespace {

using namespace vantel;
using bench::MsBetween;
using bench::WindowClock;

constexpr int kSmall = 10'000, kLarge = 100'000;
// A user presses the key a while after the window last drew, not in the middle of a frame.
constexpr auto kBeforeKey = std::chrono::milliseconds(50);

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// Wall time of a shell command, ms; negative when it failed.
double timed(const std::string& cmd) {
  const auto t0 = WindowClock::now();
  const int rc = std::system(cmd.c_str());
  return rc == 0 ? MsBetween(t0, WindowClock::now()) : -1;
}

struct engine {
  db::Profile profile;
  std::string password;
  std::string shell;  // the shell's command up to the statement
  bool ready = false;
};

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("vantel-window-read-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  static const struct removeAtExit {
    std::filesystem::path path;
    ~removeAtExit() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } cleanup{dir};
  return dir;
}

engine* sqliteEngine() {
  static engine e = [] {
    engine out;
    const std::string file = (folder() / "wide.sqlite").string();
    out.profile = bench::FileProfile(file, kLarge);
    out.shell = "sqlite3 " + shellQuoted(file) + " ";
    const std::string make = bench::MakeWideSQLite("wide_10k", kSmall) + "; " +
                             bench::MakeWideSQLite("wide_100k", kLarge);
    out.ready = std::system((out.shell + "\"" + make + "\"").c_str()) == 0;
    return out;
  }();
  return &e;
}

engine* postgresEngine() {
  const char* url = std::getenv("VANTEL_TEST_PG_URL");
  if (url == nullptr || *url == '\0') return nullptr;
  static engine e = [url] {
    engine out;
    out.profile = bench::ServerProfile(url, kLarge, &out.password);
    out.shell = "psql -X -At -q " + shellQuoted(url) + " -c ";
    const std::string make = bench::MakeWidePostgres("wide_10k", kSmall) + "; " +
                             bench::MakeWidePostgres("wide_100k", kLarge);
    out.ready = std::system((out.shell + "\"" + make + "\" > /dev/null").c_str()) == 0;
    return out;
  }();
  return &e;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// One read from the key press: each frame's work goes to `work`; the answer is the time from
// the press to the presented frame that holds all `rows` rows and the completion, or a negative
// number when the read failed (the reason in `why`).
struct readTimes {
  double shownMs = -1;
  int frames = 0;
};

readTimes readFromKey(bench::windowTab& t, size_t rows, std::vector<double>& work,
                      std::string& why) {
  readTimes out;
  t.present();
  std::this_thread::sleep_for(kBeforeKey);
  if (const char* shot = std::getenv("VANTEL_BENCH_SHOT")) (void)gui_save_screenshot(t.d.app, shot);
  const std::uint64_t run = t.c->runID;
  const auto pressed = WindowClock::now();
  t.key(HOB_KEY_ENTER, HOB_MOD_CTRL);
  WindowClock::time_point built;
  for (;;) {
    if (!t.step()) {
      why = t.ended;
      return out;
    }
    built = WindowClock::now();
    ++out.frames;
    if (out.frames > 1) work.push_back(t.lastFrameMs());  // the frame before this one
    if (t.c->runID != run && t.idle() && gui_debug_busy() == 0) break;
    if (out.frames > 20'000) {
      why = "the read never ended";
      return out;
    }
  }
  if (t.rows() != rows) {
    why = "the read held " + std::to_string(t.rows()) +
          " rows: " + t.c->snapshots[0][app::kViewData].Error;
    return out;
  }
  // The next turn presents that frame first; its painting is what the user waits for last.
  t.poke();
  if (!t.step()) {
    why = t.ended;
    return out;
  }
  work.push_back(t.lastFrameMs());
  out.shownMs = MsBetween(pressed, built) + t.window.lastPaintMs();
  return out;
}

bool openTab(benchmark::State& state, bench::windowTab& t, engine* e, const char* table) {
  if (e == nullptr || !e->ready) {
    state.SkipWithError("no such engine here (VANTEL_TEST_PG_URL unset, or the table failed)");
    return false;
  }
  if (!t.open(state, e->profile, e->password)) return false;
  t.typeDraft(std::string("SELECT * FROM ") + table);
  return true;
}

void readWithShell(benchmark::State& state, engine* e) {
  bench::windowTab t;
  if (!openTab(state, t, e, "wide_10k")) return;
  std::vector<double> shown, shell, work, frames;
  for (auto _ : state) {
    std::string why;
    const readTimes r = readFromKey(t, kSmall, work, why);
    if (r.shownMs < 0) return state.SkipWithError(why.c_str());
    shown.push_back(r.shownMs);
    frames.push_back(r.frames);
    shell.push_back(timed(e->shell + "\"SELECT * FROM wide_10k\" > /dev/null"));
    state.SetIterationTime(r.shownMs / 1000);
  }
  state.counters["shown_p50_ms"] = percentile(shown, 0.5);
  state.counters["shown_max_ms"] = percentile(shown, 1);
  state.counters["shell_ms"] = percentile(shell, 0.5);
  state.counters["frames"] = percentile(frames, 0.5);
  state.counters["frame_max_ms"] = percentile(work, 1);
  state.counters["target_ms"] = 50;
}

void streamFrames(benchmark::State& state, engine* e) {
  bench::windowTab t;
  if (!openTab(state, t, e, "wide_100k")) return;
  std::vector<double> work, shown;
  for (auto _ : state) {
    std::string why;
    const readTimes r = readFromKey(t, kLarge, work, why);
    if (r.shownMs < 0) return state.SkipWithError(why.c_str());
    shown.push_back(r.shownMs);
    state.SetIterationTime(r.shownMs / 1000);
  }
  state.counters["frames"] = static_cast<double>(work.size());
  state.counters["frame_p50_ms"] = percentile(work, 0.5);
  state.counters["frame_p99_ms"] = percentile(work, 0.99);
  state.counters["frame_max_ms"] = percentile(work, 1);
  state.counters["shown_p50_ms"] = percentile(shown, 0.5);
  state.counters["target_ms"] = 8;
}

void BM_WindowRead10kSQLite(benchmark::State& state) { readWithShell(state, sqliteEngine()); }
void BM_WindowRead10kPostgres(benchmark::State& state) { readWithShell(state, postgresEngine()); }
void BM_WindowStreamFramesSQLite(benchmark::State& state) { streamFrames(state, sqliteEngine()); }
void BM_WindowStreamFramesPostgres(benchmark::State& state) {
  streamFrames(state, postgresEngine());
}

}  // namespace

BENCHMARK(BM_WindowRead10kSQLite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_WindowRead10kPostgres)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_WindowStreamFramesSQLite)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_WindowStreamFramesPostgres)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_MAIN();
