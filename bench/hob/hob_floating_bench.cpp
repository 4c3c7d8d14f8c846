// Palette ranking per keystroke (314 and 10,000 items; the ranking works in the caller's
// buffers, and the palette frame counts the context's allocator calls) and whole frames of the
// floating widgets (16 toasts, an open menu and a dialog), with the allocator calls they make once
// warm.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hob/core/hob.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Measures palette ranking by itself, then whole frames of the palette and of a dialog with a menu
// and toasts. The ranking and palette runs share generated labels, while the two frame runs give
// their context an allocator that tallies allocations and reallocations but not frees. Both frame
// runs warm up first and read the tally just before the timed loop, so allocs is a total over the
// loop, not a figure per frame.
struct Counting {
  int64_t calls = 0;
  static void* Alloc(size_t n, void* u) {
    static_cast<Counting*>(u)->calls++;
    return std::malloc(n);
  }
  static void* Realloc(void* p, size_t n, void* u, size_t) {
    static_cast<Counting*>(u)->calls++;
    return std::realloc(p, n);
  }
  static void Free(void* p, void*) { std::free(p); }
  // The result carries this object's address as user data, so the object must stay in place until
  // the context using it is destroyed.
  hob_allocator allocator() { return {Alloc, Realloc, Free, this}; }
};

// Command-like and snippet-like labels, grouped as the app lists them.
struct Items {
  std::vector<std::string> labels, groups;
  std::vector<hob_palette_item> items;
  explicit Items(int32_t count) {
    static const char* const verbs[] = {"Open",   "Close", "Toggle", "Run",    "Format",
                                        "Export", "Copy",  "Show",   "Rename", "Duplicate"};
    static const char* const nouns[] = {"connection", "query",   "result grid",
                                        "sidebar",    "snippet", "schema",
                                        "history",    "draft",   "panel"};
    for (int32_t i = 0; i < count; i++) {
      // i = 23 gives "Run result grid". The pairs repeat after 90, so 90 to 113 have the labels of
      // 0 to 23 again; from 114 on the appended number keeps labels distinct.
      std::string l = std::string(verbs[i % 10]) + " " + nouns[(i / 10) % 9];
      if (i >= 114) l = "Snippet: " + l + " " + std::to_string(i);
      labels.push_back(l);
      groups.push_back(i < 114 ? "Commands" : "Snippets");
    }
    // A separate pass, because the items point into the strings: taking c_str() while the vectors
    // still grow could leave pointers to moved strings.
    for (int32_t i = 0; i < count; i++) {
      items.push_back({labels[i].c_str(), nullptr, groups[i].c_str(), nullptr});
    }
  }
};

const char* const kKeystrokes[] = {"r", "ru", "run", "run ", "run q", "run qu", "run que"};

void BM_PaletteRank(benchmark::State& state) {
  Items items(static_cast<int32_t>(state.range(0)));
  int32_t n = static_cast<int32_t>(items.items.size());
  std::vector<int32_t> rows(n);
  std::vector<int64_t> keys(n);
  size_t k = 0;
  for (auto _ : state) {
    // Each query extends the one before it, and after "run que" the cycle starts again at "r".
    const char* q = kKeystrokes[k++ % 7];
    benchmark::DoNotOptimize(hob_palette_rank(items.items.data(), n, q, rows.data(), keys.data()));
  }
  // One item here is one ranking of the whole list, not one palette entry.
  state.SetItemsProcessed(state.iterations());
}

void BM_PaletteFrame(benchmark::State& state) {
  Items items(static_cast<int32_t>(state.range(0)));
  Counting counting;
  hob_allocator a = counting.allocator();
  hob_ctx* ctx = hob_ctx_create_ex(1, HOB_ACCENT_BLUE, &a);
  hob_set_display(ctx, 1280, 800, 1.0f);
  uint8_t open = 1;
  int32_t n = static_cast<int32_t>(items.items.size());
  // Every frame has a keystroke and re-ranks: with range(1) 0 the query is typed ("run q..."
  // repeated, the palette reopened every 100 bytes), with 1 "r" and Backspace alternate.
  bool backspace = state.range(1) != 0;
  // Key 0 types "r", 2 types "u", 1 presses and releases Backspace, and -1 sends nothing. Input is
  // queued before the frame begins.
  auto frame = [&](int32_t key) {
    if (key == 0) hob_input_text(ctx, "r");
    if (key == 2) hob_input_text(ctx, "u");
    if (key == 1) {
      hob_input_key(ctx, HOB_KEY_BACKSPACE, 1, 0);
      hob_input_key(ctx, HOB_KEY_BACKSPACE, 0, 0);
    }
    hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_command_palette(ctx, &open, items.items.data(), n, nullptr, nullptr);
    hob_end_frame(ctx);
  };
  for (int i = 0; i < 20; i++) frame(-1);
  int64_t before = counting.calls;
  int32_t typed = 0;
  for (auto _ : state) {
    if (!backspace && typed == 100) {  // the field holds 127 bytes
      state.PauseTiming();
      // One frame is built closed and one open again while the clock is stopped, so each timed
      // frame still has a keystroke.
      open = 0;
      frame(-1);
      open = 1;
      frame(-1);
      typed = 0;
      state.ResumeTiming();
    }
    // As typed counts 0, 1, 2, 3 the keys are 0, 1, 0, 1 with Backspace and 0, 2, 0, 2 without,
    // which types r, u, r, u.
    frame(backspace ? typed++ % 2 : (typed++ % 2) * 2);
  }
  state.counters["allocs"] = static_cast<double>(counting.calls - before);
  hob_ctx_destroy(ctx);
}

void BM_FloatingFrame(benchmark::State& state) {
  Counting counting;
  hob_allocator a = counting.allocator();
  hob_ctx* ctx = hob_ctx_create_ex(1, HOB_ACCENT_BLUE, &a);
  hob_set_display(ctx, 1280, 800, 1.0f);
  uint8_t dialog = 1;
  hob_toast_opts forever{};
  forever.duration = -1;
  forever.detail = "Close a draft to create another.";
  // The toasts are posted only when post is true, which is the first frame; later frames build
  // just the dialog and its menu button.
  auto frame = [&](bool post) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    if (post) {
      for (int i = 0; i < 16; i++) hob_toast(ctx, "All 32 drafts are open.", &forever);
    }
    if (hob_modal(ctx, "Export results", &dialog, nullptr)) {
      if (hob_menu_button(ctx, "Format", nullptr)) {
        for (const char* item : {"CSV", "JSON lines", "SQL inserts", "Markdown"}) {
          hob_group_item(ctx, item, nullptr);
        }
        hob_menu_end(ctx);
      }
      hob_modal_footer(ctx);
      hob_button(ctx, "Export", nullptr);
      hob_modal_footer_end(ctx);
      hob_modal_end(ctx);
    }
    hob_end_frame(ctx);
  };
  frame(true);
  // Rebuilds, from outside the dialog, the id its menu button is looked up by: the salted dialog
  // id is pushed as the scope before "Format" is hashed. Both strings must match those passed in
  // the frame lambda.
  hob_push_id_int(ctx, static_cast<int32_t>(hob_id(ctx, "Export results") ^ HOB_MODAL_SALT));
  uint32_t menu = hob_id(ctx, "Format") ^ HOB_MENU_BUTTON_SALT;
  hob_pop_id(ctx);
  // Opens the menu without a simulated click; the 30 frames that follow run before the tally is
  // read.
  hob_popup_set_open(ctx, menu, 1);
  for (int i = 0; i < 30; i++) frame(false);
  int64_t before = counting.calls;
  for (auto _ : state) frame(false);
  state.counters["allocs"] = static_cast<double>(counting.calls - before);
  state.counters["toasts"] = hob_toast_count(ctx);
  // Reads 1 only if the popup is found and still open after the loop, which shows whether the menu
  // was still up when timing ended.
  state.counters["menu_open"] = hob_popup_find(ctx, menu, 0) && hob_popup_find(ctx, menu, 0)->open;
  hob_ctx_destroy(ctx);
}

}  // namespace

BENCHMARK(BM_PaletteRank)->Arg(314)->Arg(10000);
BENCHMARK(BM_PaletteFrame)->Args({314, 0})->Args({10000, 0})->Args({314, 1})->Args({10000, 1});
BENCHMARK(BM_FloatingFrame);
BENCHMARK_MAIN();
