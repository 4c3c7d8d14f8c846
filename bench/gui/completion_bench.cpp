// The completion popup's costs: filtering an answer of 1,000 suggestions for each typed prefix,
// beside the 16.7 ms of a 60 Hz frame; and a whole scratchpad frame that starts an automatic
// request on a 32 MiB draft against a 1 KiB one (the request copies the statement around the
// caret of a draft over 64 KiB, the whole draft below that), with the bytes copied per request.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_completion.h"
#include "support/alloc_count.h"

namespace {

// 1,000 labels as a catalog gives them: tables, their columns and functions.
void Answer(gui_conn* c) {
  gui_sql_completions(0, 0, "");
  for (int i = 0; i < 1000; ++i) {
    std::string label = (i % 3 == 0   ? "customer_"
                         : i % 3 == 1 ? "count_"
                                      : "orders_") +
                        std::to_string(i);
    gui_sql_suggestion(label.c_str(), "column", label.c_str());
  }
  c->completion.received = 1;
}

void FilterPerKeystroke(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  gui_init(nullptr, 0);
  gui_conn* c = g_gui.target;
  Answer(c);
  const char* typed[] = {"c", "co", "cou", "coun", "count", "coun", "cou", "co"};
  int k = 0, listed = 0;
  for (auto _ : state) {
    const char* t = typed[k++ % 8];
    gui_completion_filter(&c->completion, t, static_cast<int>(strlen(t)));
    listed = c->completion.filtered_count;
    benchmark::DoNotOptimize(listed);
  }
  state.counters["suggestions"] = c->completion.count;
  state.counters["frame_budget_ms"] = 16.7;
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(FilterPerKeystroke)->Unit(benchmark::kMicrosecond);

// A headless app connected to a database, its draft a script of state.range(0) bytes.
hob_app* Connected(benchmark::State& state) {
  size_t bytes = static_cast<size_t>(state.range(0));
  hob_app* app = gui_create_headless_app(0, 0);
  gui_init("local.db", 0);
  (void)hob_app_frame(app);
  gui_request_finish();
  (void)gui_take_action();
  gui_conn_set_database("main");
  std::string text;
  while (text.size() + 18 <= bytes) text += "select * from t1;\n";
  text.append(bytes - text.size(), ' ');
  if (!gui_draft_create(0, text.c_str(), 0)) state.SkipWithError("draft refused");
  return app;
}

// One scratchpad frame that copies the draft for an automatic request (drawn headless).
void RequestFrame(benchmark::State& state) {
  hob_app* app = Connected(state);
  hob_ctx* ctx = hob_app_ui(app);
  gui_conn* c = g_gui.target;
  gui_focus_panel(ctx, GUI_PANEL_SQL);
  for (int i = 0; i < 3; ++i) {
    gui_editor_panel(ctx);
    (void)hob_app_frame(app);
  }
  double copied = 0;
  for (auto _ : state) {
    c->action = 0;
    c->completion.auto_pending = 1;
    c->editor_request = 17;
    gui_editor_panel(ctx);
    copied += c->completion.source_length;
    (void)hob_app_frame(app);
  }
  state.counters["bytes_copied_per_request"] =
      copied / static_cast<double>(state.iterations() ? state.iterations() : 1);
  state.counters["frame_budget_ms"] = 16.7;
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(RequestFrame)->Arg(1024)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame without a request, for the part the copy adds.
void PlainFrame(benchmark::State& state) {
  hob_app* app = Connected(state);
  hob_ctx* ctx = hob_app_ui(app);
  for (auto _ : state) {
    gui_editor_panel(ctx);
    (void)hob_app_frame(app);
  }
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(PlainFrame)->Arg(1024)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// One typed character a frame in the middle of the draft through the whole scratchpad: the
// editor's edit, the statement scan after it and the automatic completion check, with the heap
// calls of each frame (the caret stays in one statement, so no request is started).
void TypingFrame(benchmark::State& state) {
  hob_app* app = Connected(state);
  hob_ctx* ctx = hob_app_ui(app);
  gui_focus_panel(ctx, GUI_PANEL_SQL);
  int middle = static_cast<int>(state.range(0) / 2 / 18 * 18) + 7;  // after "select "
  for (int i = 0; i < 3; ++i) {
    gui_editor_panel(ctx);
    (void)hob_app_frame(app);
  }
  gui_conn* c = g_gui.target;
  c->drafts.editor.caret = c->drafts.editor.anchor = middle;
  c->drafts.restore_selection = 1;
  for (int i = 0; i < 2; ++i) {
    gui_editor_panel(ctx);
    (void)hob_app_frame(app);
  }
  int64_t allocations = 0;
  for (auto _ : state) {
    hob_input_text(ctx, "1");
    int64_t before = vantel::bench::Allocations();
    gui_editor_panel(ctx);
    allocations += vantel::bench::Allocations() - before;
    (void)hob_app_frame(app);
    (void)gui_take_action();
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  std::string typed(static_cast<size_t>(state.iterations()), '1');
  if (strlen(gui_query()) != static_cast<size_t>(state.range(0)) + typed.size() ||
      memcmp(gui_query() + middle, typed.data(), typed.size()) != 0)
    state.SkipWithError("the typing did not land in the middle");
  gui_destroy();
  hob_app_destroy(app);
}
// The large draft leaves room for the typing under the drafts' 32 MiB limit.
BENCHMARK(TypingFrame)
    ->Arg(1024)
    ->Arg((32 << 20) - 4096)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
