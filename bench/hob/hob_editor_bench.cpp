// The code editor: frame time of a SQL text of 1 KiB, 1 MiB and 32 MiB scrolled to the middle,
// idle and scrolling 40 lines a frame, and a keystroke in its middle, each frame built and drawn
// by the software raster at 1280x800 (the line index is kept across frames and the undo history
// holds edit records, so these stay flat in the text's size); a line of 2,000 mixed-script
// characters drawn from fallback fonts against one of 2,000 ASCII characters; scrolling with a
// block comment opened on line 1, a caret bracket whose partner is at the text end, and
// hob_highlight throughput against a memchr line split of the same text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/editor/hob_code.h"
#include "hob/editor/hob_editor.h"
#include "hob/host/hob_app.h"
#include "support/alloc_count.h"

namespace {

// Lines of about 50 bytes up to bytes in all.
std::string SqlOfSize(int64_t bytes, const char* first_line) {
  static const char* kLines[] = {
      "select id, name, total from orders where id = 42;",
      "  join customers c on c.id = o.customer_id -- key",
      "update accounts set balance = balance - 10.5 ;   ",
      "insert into audit (event, at) values ('x', now());",
  };
  std::string s = first_line;
  for (int32_t i = 1; static_cast<int64_t>(s.size()) < bytes; i++) {
    s += '\n';
    s += kLines[i % 4];
  }
  s.resize(static_cast<size_t>(bytes));
  return s;
}

// A headless application whose frames are built and then drawn by the software raster.
struct DrawnEditor {
  hob_app* app = nullptr;
  hob_ctx* ctx = nullptr;
  std::vector<char> buf;
  std::vector<uint8_t> pixels;
  std::vector<std::string> fonts;
  hob_editor_opts opts = {};
  explicit DrawnEditor(const std::string& text) : buf(text.size() + 65536, 0) {
    hob_app_config c = {};
    c.headless = 1;
    c.width = 1280;
    c.height = 800;
    c.dark = 1;
    app = hob_app_create(&c);
    ctx = hob_app_ui(app);
    // CJK and emoji come from system fallback fonts where they are installed.
    int32_t mono = hob_font_resolve(ctx, HOB_FONT_MONO);
    for (const char* path : {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                             "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"}) {
      std::ifstream in(path, std::ios::binary);
      if (!in) continue;
      fonts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      int32_t f =
          hob_font_add(ctx, fonts.back().data(), static_cast<int32_t>(fonts.back().size()), 0);
      if (f >= 0) hob_font_add_fallback(ctx, mono, f);
    }
    std::memcpy(buf.data(), text.data(), text.size());
    opts.language = "sql";
    opts.height = -1;
    pixels.resize(size_t{1280} * 800 * 4);
  }
  ~DrawnEditor() { hob_app_destroy(app); }
  void Frame() {
    hob_app_frame(app);
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_GROW, 1};
    n->height = {HOB_SIZE_GROW, 1};
    n->direction = HOB_DIR_COLUMN;
    hob_push_parent(ctx, root);
    hob_editor(ctx, "e", buf.data(), static_cast<int32_t>(buf.size()), &opts);
    hob_close(ctx);
    hob_app_read_pixels(app, pixels.data(), 1280, 800);
  }
  hob_editor_state* State() { return hob_editor_touch(ctx, "e"); }
};

// Focused, scrolled to the middle; idle (arg 1 = 0) or 40 lines further down every frame.
void BM_EditorDrawnFrame(benchmark::State& state) {
  DrawnEditor ed(SqlOfSize(state.range(0), "-- report"));
  ed.Frame();
  hob_editor_set_selection(ed.ctx, "e", 0, 0);
  ed.Frame();
  int32_t lines = static_cast<int32_t>(state.range(0) / 50);
  double middle = lines * 21.0 / 2.0, step = state.range(1) ? 40 * 21.0 : 0.0;
  ed.State()->scroll_y = middle;
  ed.Frame();
  int64_t allocations = vantel::bench::Allocations();
  for (auto _ : state) {
    hob_editor_state* st = ed.State();
    st->scroll_y = st->scroll_y + step > lines * 21.0 - 2000.0 ? middle : st->scroll_y + step;
    ed.Frame();
  }
  state.counters["bytes"] = static_cast<double>(state.range(0));
  state.counters["allocations_per_frame"] =
      static_cast<double>(vantel::bench::Allocations() - allocations) /
      static_cast<double>(state.iterations());
}
BENCHMARK(BM_EditorDrawnFrame)
    ->ArgsProduct({{1024, 1 << 20, 32 << 20}, {0, 1}})
    ->ArgNames({"bytes", "scrolling"})
    ->Unit(benchmark::kMicrosecond);

// One typed character and its drawn frame, in the middle of the text.
void BM_EditorDrawnKeystroke(benchmark::State& state) {
  DrawnEditor ed(SqlOfSize(state.range(0), "-- draft"));
  ed.Frame();
  int32_t middle = static_cast<int32_t>(state.range(0) / 2);
  hob_editor_set_selection(ed.ctx, "e", middle, middle);
  ed.Frame();
  int64_t allocations = vantel::bench::Allocations();
  for (auto _ : state) {
    hob_input_text(ed.ctx, "x");
    ed.Frame();
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(vantel::bench::Allocations() - allocations) /
      static_cast<double>(state.iterations());
}
BENCHMARK(BM_EditorDrawnKeystroke)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Arg(32 << 20)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

// One line of 2,000 characters on screen: mixed scripts (arg 1) from the fallback fonts, or
// ASCII (arg 0) for comparison.
void BM_EditorMixedScriptLine(benchmark::State& state) {
  static const char* kMixed[] = {"a", "\xE6\x97\xA5", "\xD0\x96", "\xCE\xB1", "\xF0\x9F\x98\x80",
                                 "1", "\xE8\xAA\x9E", " "};
  std::string line;
  for (int32_t i = 0; i < 2000; i++)
    line += state.range(0) ? kMixed[i % 8] : (i % 8 == 7 ? " " : "x");
  DrawnEditor ed(line);
  ed.opts.language = nullptr;
  ed.Frame();
  hob_editor_set_selection(ed.ctx, "e", 0, 0);
  ed.Frame();
  int32_t end = static_cast<int32_t>(line.size());
  for (auto _ : state) {
    hob_editor_set_selection(ed.ctx, "e", end, 0);  // a selection over the whole line
    ed.Frame();
  }
}
BENCHMARK(BM_EditorMixedScriptLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

hob_ctx* NewContext() {
  hob_ctx* ctx = hob_ctx_create(1, HOB_ACCENT_BLUE);
  hob_load_embedded_fonts(ctx);
  hob_set_display(ctx, 1280, 800, 1);
  return ctx;
}

// Lines of about 50 bytes: 200,000 of them make 10 MB.
std::string Sql(int32_t lines, const char* first_line) {
  static const char* kLines[] = {
      "select id, name, total from orders where id = 42;",
      "  join customers c on c.id = o.customer_id -- key",
      "update accounts set balance = balance - 10.5 ;   ",
      "insert into audit (event, at) values ('x', now());",
  };
  std::string s = first_line;
  for (int32_t i = 1; i < lines; i++) {
    s += '\n';
    s += kLines[i % 4];
  }
  return s;
}

struct Editor {
  hob_ctx* ctx = NewContext();
  std::vector<char> buf;
  hob_editor_opts opts = {};
  explicit Editor(const std::string& text) : buf(text.size() + 65536, 0) {
    std::memcpy(buf.data(), text.data(), text.size());
    opts.language = "sql";
    opts.height = 760;
  }
  ~Editor() { hob_ctx_destroy(ctx); }
  void Frame() {
    hob_begin_frame(ctx, 0.016f);
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_FIXED, 1200};
    n->height = {HOB_SIZE_FIXED, 780};
    n->direction = HOB_DIR_COLUMN;
    hob_push_parent(ctx, root);
    hob_editor(ctx, "e", buf.data(), static_cast<int32_t>(buf.size()), &opts);
    hob_close(ctx);
    hob_end_frame(ctx);
  }
  hob_editor_state* State() { return hob_editor_touch(ctx, "e"); }
};

// Focused, scrolled to the middle, idle.
void BM_EditorFrame(benchmark::State& state) {
  Editor ed(Sql(static_cast<int32_t>(state.range(0)), "-- report"));
  ed.Frame();
  hob_editor_set_selection(ed.ctx, "e", 0, 0);
  ed.Frame();
  ed.State()->scroll_y = state.range(0) * 21.0 / 2.0;
  ed.Frame();
  for (auto _ : state) ed.Frame();
  state.counters["bytes"] = static_cast<double>(std::strlen(ed.buf.data()));
}
BENCHMARK(BM_EditorFrame)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// A comment opened on line 1 and never closed; every frame scrolls 40 lines further down, so the
// comment state is carried forward from the cached line.
void BM_EditorScrollInComment(benchmark::State& state) {
  Editor ed(Sql(static_cast<int32_t>(state.range(0)), "/* never closed"));
  ed.Frame();
  ed.Frame();
  double step = 40 * 21.0, limit = state.range(0) * 21.0 - 2000.0;
  for (auto _ : state) {
    hob_editor_state* st = ed.State();
    st->scroll_y = st->scroll_y + step > limit ? 0 : st->scroll_y + step;
    ed.Frame();
  }
}
BENCHMARK(BM_EditorScrollInComment)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The caret right after the first "(" of a 10 MB text whose partner is the text's last byte:
// bracket matching walks the whole text every frame.
void BM_EditorBracketToTheEnd(benchmark::State& state) {
  std::string text = "select count(" + Sql(static_cast<int32_t>(state.range(0)), "") + ")";
  Editor ed(text);
  ed.Frame();
  hob_editor_set_selection(ed.ctx, "e", 13, 13);
  ed.Frame();
  for (auto _ : state) ed.Frame();
}
BENCHMARK(BM_EditorBracketToTheEnd)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// One typed character a frame in the middle of the text.
void BM_EditorKeystroke(benchmark::State& state) {
  Editor ed(Sql(static_cast<int32_t>(state.range(0)), "-- draft"));
  ed.Frame();
  int32_t middle = static_cast<int32_t>(std::strlen(ed.buf.data()) / 2);
  hob_editor_set_selection(ed.ctx, "e", middle, middle);
  ed.Frame();
  for (auto _ : state) {
    hob_input_text(ed.ctx, "x");
    ed.Frame();
  }
  state.counters["snapshot_bytes"] = static_cast<double>(ed.State()->core.snap_bytes);
}
BENCHMARK(BM_EditorKeystroke)
    ->Arg(200)
    ->Arg(200000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

const std::string& TenMegabytes() {
  static const std::string text = Sql(200000, "-- big");
  return text;
}

void BM_HighlightTenMegabytes(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  hob_lang lang;
  hob_code_lang(&lang, "sql");
  std::vector<hob_token> tokens(256);
  for (auto _ : state) {
    uint8_t comment = 0;
    int64_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = nl ? nl : end;
      count +=
          hob_highlight(&lang, 0, p, static_cast<int32_t>(stop - p), &comment, tokens.data(), 256);
      p = stop + 1;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HighlightTenMegabytes)->Unit(benchmark::kMillisecond);

void BM_MemchrSplitTenMegabytes(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  for (auto _ : state) {
    int64_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      ++lines;
      p = nl ? nl + 1 : end;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MemchrSplitTenMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
