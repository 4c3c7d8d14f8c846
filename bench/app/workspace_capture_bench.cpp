// The UI thread's part of a save request (capture of the screens, then the deep copy handed to
// the writer) with 32 drafts of 32 MiB each on a headless app: unchanged drafts against the
// first capture that converts them, and the capture alone.
#include <benchmark/benchmark.h>

#include <string>

#include "app/loop/workspace_capture.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "stores/workspace_writer.h"

namespace {

constexpr std::size_t kDraftBytes = 32u << 20;

struct bigDrafts {
  hob_app* app = nullptr;
  vantel::store::workspaceState state;
  bigDrafts() {
    gui_init(nullptr, 0);
    app = gui_create_headless_app(0, 0);
    gui_conn_use(-1);
    fill();
  }
  ~bigDrafts() {
    hob_app_destroy(app);
    gui_destroy();
  }
  // New texts with new revisions in all 32 slots: the next capture converts them.
  void fill() {
    std::string text(kDraftBytes, 'x');
    for (int i = 0; i < 32; ++i) {
      text[0] = static_cast<char>('a' + i % 26);
      (void)gui_draft_create(i, text.c_str(), 0);
      g_gui.target->drafts.rec[i].open = 1;
    }
  }
  void save() {
    vantel::app::capture(state, app);
    vantel::app::forgetTexts(state);
    state.Workspaces[state.ProfileID] = state;
    benchmark::DoNotOptimize(vantel::store::cloneWorkspaceState(state));
  }
};

void BM_SaveRequestUnchangedDrafts(benchmark::State& st) {
  bigDrafts b;
  b.save();
  for (auto _ : st) b.save();
}

void BM_SaveRequestFirstCapture(benchmark::State& st) {
  bigDrafts b;
  for (auto _ : st) {
    st.PauseTiming();
    b.fill();
    st.ResumeTiming();
    b.save();
  }
}

void BM_CaptureUnchangedDrafts(benchmark::State& st) {
  bigDrafts b;
  b.save();
  for (auto _ : st) {
    vantel::app::capture(b.state, b.app);
    b.state.Workspaces[b.state.ProfileID] = b.state;
  }
}

BENCHMARK(BM_SaveRequestUnchangedDrafts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveRequestFirstCapture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CaptureUnchangedDrafts)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
