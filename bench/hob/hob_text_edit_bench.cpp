// Text editing: time per keystroke and snapshot bytes while typing into a 1 MB text area
// against a 1 KB one, and the frame time of a 30-field form against an empty frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/widgets/hob_text_edit.h"

namespace {

// Keystrokes of one run; VANTEL_BENCH_KEYSTROKES lowers it for a quick look.
const int kKeystrokes = [] {
  const char* s = std::getenv("VANTEL_BENCH_KEYSTROKES");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 10000;
}();

hob_ctx* NewContext() {
  hob_ctx* ctx = hob_ctx_create(1, HOB_ACCENT_BLUE);
  hob_load_embedded_fonts(ctx);
  hob_set_display(ctx, 1280, 800, 1);
  return ctx;
}

std::string Prose(size_t bytes) {
  static const char* words[] = {"select", "customer", "orders", "where", "total", "joined",
                                "rows",   "window",   "from",   "group", "by",    "limit"};
  std::string s;
  for (size_t i = 0; s.size() < bytes; ++i) {
    s += words[(i * 7) % 12];
    s += (i % 11 == 10) ? "\n" : " ";
  }
  s.resize(bytes);
  return s;
}

void Root(hob_ctx* ctx) {
  int32_t root = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, root);
  n->width = {HOB_SIZE_FIXED, 900};
  n->height = {HOB_SIZE_FIXED, 780};
  n->direction = HOB_DIR_COLUMN;
  hob_push_parent(ctx, root);
}

// One keystroke a frame (undo steps merge while typing continues); 10,000 keystrokes a run.
void BM_TypeIntoTextArea(benchmark::State& state) {
  size_t start = static_cast<size_t>(state.range(0));
  hob_ctx* ctx = NewContext();
  std::vector<char> buf(start + 20000, 0);
  std::string text = Prose(start);
  std::memcpy(buf.data(), text.data(), text.size());
  hob_text_field_opts o = {};
  o.height = 600;
  auto frame = [&] {
    hob_begin_frame(ctx, 0.016f);
    Root(ctx);
    hob_text_area(ctx, "a", buf.data(), static_cast<int32_t>(buf.size()), &o);
    hob_close(ctx);
    hob_end_frame(ctx);
  };
  frame();
  hob_set_focus(ctx, hob_id(ctx, "a"));
  frame();
  for (auto _ : state) {
    hob_input_text(ctx, "x");
    frame();
  }
  auto* st = static_cast<hob_text_field_state*>(hob_state_find(ctx, hob_id(ctx, "a"))->storage);
  state.counters["snapshot_bytes"] = static_cast<double>(st->snap_bytes);
  state.counters["snapshots"] = st->snap_count;
  hob_ctx_destroy(ctx);
}
BENCHMARK(BM_TypeIntoTextArea)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Iterations(kKeystrokes)
    ->Unit(benchmark::kMicrosecond);

// A form of 30 labelled fields (one focused) against the same frame without them.
void BM_FormFrame(benchmark::State& state) {
  bool fields = state.range(0) != 0;
  hob_ctx* ctx = NewContext();
  std::vector<std::vector<char>> bufs(30, std::vector<char>(128, 0));
  std::vector<std::string> names;
  for (int i = 0; i < 30; i++) {
    names.push_back("field" + std::to_string(i));
    std::snprintf(bufs[i].data(), 128, "value %d", i);
  }
  auto frame = [&] {
    hob_begin_frame(ctx, 0.016f);
    Root(ctx);
    if (fields) {
      for (int i = 0; i < 30; i++) {
        hob_text_field_opts o = {};
        o.label = names[i].c_str();
        o.helper = i % 3 == 0 ? "Helper text" : nullptr;
        hob_text_field(ctx, names[i].c_str(), bufs[i].data(), 128, &o);
      }
    }
    hob_close(ctx);
    hob_end_frame(ctx);
  };
  frame();
  hob_set_focus(ctx, hob_id(ctx, "field3"));
  frame();
  for (auto _ : state) frame();
  hob_ctx_destroy(ctx);
}
BENCHMARK(BM_FormFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
