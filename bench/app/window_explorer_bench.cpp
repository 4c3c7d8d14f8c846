// The Explorer with 30,000 tables in the program's real window (DISPLAY, the software renderer,
// 1440 x 900, every changed frame presented, the frame loop paced by the window): the
// connection opened from its form, counted to the presented frame whose Explorer holds every
// table, with the frames it took and the longest frame's work while the list fills; then the
// longest frame while a user types into the Explorer's filter (clicked, then five characters
// typed one a frame apart, as keys come). A SQLite file of 30,000 tables always; a PostgreSQL
// database of 30,000 tables when VANTEL_TEST_PG_URL names a server.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/headless.h"
#include "support/run_quiet.h"
#include "support/window_tab.h"

namespace {

using namespace vantel;
using bench::MsBetween;
using bench::WindowClock;

constexpr int kTables = 30'000;
constexpr const char* kTyped = "t1234";

// The statements that make the tables, one transaction.
std::string tablesScript(const char* schema) {
  std::string s = "BEGIN;\n";
  for (int i = 0; i < kTables; ++i)
    s += std::string("CREATE TABLE ") + schema + "t" + std::to_string(i) +
         " (id integer PRIMARY KEY, name text);\n";
  return s + "COMMIT;\n";
}

bool pipeTo(const std::string& cmd, const std::string& input) {
  FILE* p = popen(cmd.c_str(), "w");
  if (p == nullptr) return false;
  const bool written = std::fwrite(input.data(), 1, input.size(), p) == input.size();
  return pclose(p) == 0 && written;
}

struct target {
  db::Profile profile;
  std::string password, error;
};

target& sqliteTarget() {
  static target t = [] {
    target out;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vantel-window-explorer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "tables.sqlite").string();
    out.profile = bench::FileProfile(file, 100000);
    if (!pipeTo("sqlite3 '" + file + "' > /dev/null", tablesScript("")))
      out.error = "sqlite3 could not make the tables";
    return out;
  }();
  static const struct removeAtExit {
    std::filesystem::path path;
    ~removeAtExit() {
      std::error_code ec;
      std::filesystem::remove_all(path.parent_path(), ec);
    }
  } cleanup{t.profile.Path};
  return t;
}

// A database of this process with the tables in its schema public, dropped at exit.
struct serverDatabase {
  target t;
  std::string base, name;
  serverDatabase() {
    const char* b = std::getenv("VANTEL_TEST_PG_URL");
    if (b == nullptr || *b == '\0') {
      t.error = "VANTEL_TEST_PG_URL is not set";
      return;
    }
    base = b;
    name = "vantel_window_explorer_" + std::to_string(::getpid());
    const std::string url = base.substr(0, base.find('/', base.find("://") + 3) + 1) + name;
    t.profile = bench::ServerProfile(url, 100000, &t.password);
    if (!bench::RunQuiet({"psql", "-X", "-q", base, "-c", "CREATE DATABASE " + name}, {}) ||
        !pipeTo("psql -X -q '" + url + "' > /dev/null", tablesScript("public.")))
      t.error = "psql could not make the tables";
  }
  ~serverDatabase() {
    if (!name.empty())
      (void)bench::RunQuiet(
          {"psql", "-X", "-q", base, "-c", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"},
          {});
  }
};

target& serverTarget() {
  static serverDatabase db;
  return db.t;
}

double maxOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

int tablesShown(bench::windowTab& t) {
  const gui_conn* g = gui_slot(t.c->slot);
  return g ? g->explorer_table_count : 0;
}

// The filter field clicked as a user clicks it: the pointer moved over its placeholder, a
// frame, then the press and release. False when no frame drew it.
bool clickFilter(bench::windowTab& t) {
  if (!t.pointAt([](const std::string& text) { return text == "Filter (/)"; })) return false;
  t.settle();
  t.present();
  app::headlessHandle h{t.d.app, t.d.ui};
  h.mouseButton(0, true);
  h.mouseButton(0, false);
  t.settle();
  return true;
}

void explorerTables(benchmark::State& state, target& tg) {
  if (!tg.error.empty()) return state.SkipWithError(tg.error.c_str());
  bench::windowTab t;
  // Opened once from its dialog, which then goes: each iteration opens the connection again
  // (a new session, its Explorer filled afresh) with the Explorer on the screen.
  if (!t.open(state, tg.profile, tg.password)) return;
  std::vector<double> shown, frames, filling, typing;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto started = WindowClock::now();
    gui_conn_use(t.c->slot);
    t.d.hooks.dispatch(t.d, GUI_ACTION_OPEN_CONNECTION, *t.c);
    t.poke();  // the click's window event
    WindowClock::time_point built;
    int n = 0;
    for (;;) {
      if (!t.step()) return state.SkipWithError(t.ended.c_str());
      built = WindowClock::now();
      if (++n > 1) filling.push_back(t.lastFrameMs());
      // The list as the connection delivered it (a tab lists at most its row limit of tables).
      if (t.idle() && !gui_debug_busy() && tablesShown(t) > 0) break;
      // Idle without the tables, the loop would wait for input that does not come.
      if (n > 2'000 || (n > 1 && t.idle() && !gui_debug_busy()))
        return state.SkipWithError(("the Explorer held " + std::to_string(tablesShown(t)) +
                                    " tables: " + t.c->snapshots[0][app::kViewData].Error)
                                       .c_str());
    }
    t.poke();
    if (!t.step()) return state.SkipWithError(t.ended.c_str());
    filling.push_back(t.lastFrameMs());
    shown.push_back(MsBetween(started, built) + t.window.lastPaintMs());
    frames.push_back(n);
    state.SetIterationTime(shown.back() / 1000);

    if (!clickFilter(t)) return state.SkipWithError("no frame drew the Explorer's filter");
    for (const char* ch = kTyped; *ch; ++ch) {
      const char typed[2] = {*ch, 0};
      t.present();
      gui_test_text(t.d.ui, typed);
      for (int i = 0; i < 2; ++i) {
        t.poke();
        if (!t.step()) return state.SkipWithError(t.ended.c_str());
        typing.push_back(t.lastFrameMs());
      }
    }
    // The filter emptied again for the next open.
    t.key(HOB_KEY_A, HOB_MOD_CTRL);
    t.key(HOB_KEY_BACKSPACE, 0);
    t.key(HOB_KEY_ESCAPE, 0);
    t.settle();
  }
  std::sort(shown.begin(), shown.end());
  state.counters["shown_p50_ms"] = shown[shown.size() / 2];
  state.counters["frames"] = frames[frames.size() / 2];
  state.counters["fill_frame_max_ms"] = maxOf(filling);
  state.counters["typing_frame_max_ms"] = maxOf(typing);
  state.counters["tables_shown"] = tablesShown(t);
  state.counters["budget_ms"] = 16.7;
}

void BM_WindowExplorer30kSQLite(benchmark::State& state) { explorerTables(state, sqliteTarget()); }
void BM_WindowExplorer30kPostgres(benchmark::State& state) {
  explorerTables(state, serverTarget());
}

}  // namespace

BENCHMARK(BM_WindowExplorer30kSQLite)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_WindowExplorer30kPostgres)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_MAIN();
