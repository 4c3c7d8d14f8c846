// The write review "Confirm database write" in the program's real window (DISPLAY, the software
// renderer, 1440 x 900, every changed frame presented, the frame loop paced by the window), over
// a tab holding a 100,000-row result: Writing on, a draft of 10,000 INSERTs opened beside the
// result's draft, Run all pressed (Ctrl+Shift+Enter) and the review shown. Then frames with
// the review open: redrawn in place, and scrolled through its SQL with the mouse wheel. The
// longest frame's work (build, end, paint and present) against a 60 Hz frame, and the time
// from the key to the presented frame that shows the review.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/headless.h"
#include "gui/snippet_list.h"
#include "support/wide_table.h"
#include "support/window_tab.h"

namespace {

using namespace vantel;
using bench::MsBetween;
using bench::WindowClock;

constexpr int kRows = 100'000, kStatements = 10'000;
constexpr int kStillFrames = 30, kScrollFrames = 60;

std::string script() {
  std::string s;
  for (int i = 1; i <= kStatements; ++i)
    s +=
        "INSERT INTO items VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) + "');\n";
  return s;
}

const std::string& file() {
  static const std::string f = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vantel-window-review-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "shop.sqlite").string();
    const std::string make =
        bench::MakeWideSQLite("wide", kRows) + "; CREATE TABLE items (id integer, name text);";
    if (std::system(("sqlite3 '" + path + "' \"" + make + "\"").c_str()) != 0) return std::string();
    return path;
  }();
  static const struct removeAtExit {
    std::string path;
    ~removeAtExit() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ec);
    }
  } cleanup{f};
  return f;
}

bool reviewOpen(bench::windowTab& t) {
  const gui_conn* g = gui_slot(t.c->slot);
  return g && g->write.review_open;
}

// The pointer over the review's SQL, as a user puts it there to scroll; false when no frame
// drew the SQL.
bool pointAtSQL(bench::windowTab& t) {
  return t.pointAt([](const std::string& text) { return text.rfind("INSERT INTO items", 0) == 0; });
}

void BM_WindowReviewFrames(benchmark::State& state) {
  if (file().empty()) return state.SkipWithError("sqlite3 could not make the tables");
  bench::windowTab t;
  if (!t.open(state, bench::FileProfile(file(), kRows), "")) return;
  t.typeDraft("SELECT * FROM wide");
  t.key(HOB_KEY_ENTER, HOB_MOD_CTRL);
  if (!t.turnWhile([&] { return !t.idle() || t.rows() != size_t(kRows); }, 20'000))
    return state.SkipWithError(("the read failed: " + t.ended).c_str());
  gui_conn_use(t.c->slot);
  t.d.hooks.dispatch(t.d, GUI_ACTION_TOGGLE_WRITE_MODE, *t.c);
  if (!t.turnWhile([&] { return !t.idle(); }, 20'000) || !gui_slot(t.c->slot)->writing)
    return state.SkipWithError("Writing did not turn on");
  gui_conn_use(t.c->slot);
  gui_snippet_open_draft(script().c_str());
  gui_conn_use(-1);
  t.settle();
  std::vector<double> still, scrolled, shown;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto pressed = WindowClock::now();
    t.key(HOB_KEY_ENTER, HOB_MOD_CTRL | HOB_MOD_SHIFT);
    WindowClock::time_point built;
    for (int n = 0; !reviewOpen(t); ++n) {
      if (!t.step() || n > 20'000) return state.SkipWithError("the review did not open");
      built = WindowClock::now();
    }
    t.poke();
    if (!t.step()) return state.SkipWithError(t.ended.c_str());
    shown.push_back(MsBetween(pressed, built) + t.window.lastPaintMs());
    state.SetIterationTime(shown.back() / 1000);
    for (int i = 0; i < kStillFrames; ++i) {
      t.poke();
      if (!t.step()) return state.SkipWithError(t.ended.c_str());
      still.push_back(t.lastFrameMs());
    }
    if (!pointAtSQL(t)) return state.SkipWithError("no frame drew the review's SQL");
    if (const char* shot = std::getenv("VANTEL_BENCH_SHOT"))
      (void)gui_save_screenshot(t.d.app, shot);
    for (int i = 0; i < kScrollFrames; ++i) {
      t.present();
      hob_input_scroll(t.d.ui, 0, i < kScrollFrames / 2 ? -3.0f : 3.0f);
      t.poke();
      if (!t.step()) return state.SkipWithError(t.ended.c_str());
      scrolled.push_back(t.lastFrameMs());
    }
    t.key(HOB_KEY_ESCAPE, 0);
    t.settle();
    if (reviewOpen(t)) return state.SkipWithError("the review did not close");
  }
  auto maxOf = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::sort(shown.begin(), shown.end());
  state.counters["shown_p50_ms"] = shown[shown.size() / 2];
  state.counters["open_frame_max_ms"] = maxOf(still);
  state.counters["scroll_frame_max_ms"] = maxOf(scrolled);
  std::sort(still.begin(), still.end());
  state.counters["open_frame_p50_ms"] = still[still.size() / 2];
  state.counters["budget_ms"] = 16;
}

}  // namespace

BENCHMARK(BM_WindowReviewFrames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_MAIN();
