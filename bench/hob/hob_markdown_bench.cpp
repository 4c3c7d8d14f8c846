// The markdown view: one frame of a 200 KB answer rebuilt while streaming against a 2 KB one,
// and the inline parser's throughput over 1 MB of unmatched backquotes against 1 MB of prose.
#include <benchmark/benchmark.h>

#include <string>

#include "hob/core/hob.h"
#include "hob/core/hob_text.h"
#include "hob/markdown/hob_markdown.h"

namespace {

// Times the markdown renderer in two ways, each on a context created once and reused for the whole
// run. Answer repeats this sample block up to an exact byte count, and the frame benchmark passes
// that text through a full begin, build and end cycle on every iteration. The inline benchmark
// feeds one long run of text straight to the inline parser, also inside a frame, and reports bytes
// per second.
const char* const kBlock =
    "## Slow query\n\nThe planner picks a **sequential scan** on `orders` because the "
    "statistics are stale; see https://example.org/docs/analyze for details.\n\n"
    "- run `ANALYZE orders`\n- add an index on *customer_id*\n  - then re-check\n\n"
    "| step | cost |\n|---|---:|\n| scan | 1200 |\n| sort | 300 |\n\n"
    "```sql\nselect id, total from orders where customer_id = 42 order by created_at;\n```\n\n"
    "> The estimate was off by a factor of ten.\n\n";

std::string Answer(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += kBlock;
  // The loop overshoots by up to one block, so this cuts the text to exactly the bytes asked for,
  // usually in the middle of a block.
  s.resize(bytes);
  return s;
}

void BM_StreamingFrame(benchmark::State& state) {
  hob_ctx* ctx = hob_ctx_create(1, HOB_ACCENT_BLUE);
  hob_load_embedded_fonts(ctx);
  hob_set_display(ctx, 900, 700, 1.0f);
  std::string text = Answer(static_cast<size_t>(state.range(0)));
  hob_markdown_opts o{};
  o.streaming = 1;
  o.compact = 1;
  o.size = 13;
  o.width = {HOB_SIZE_FIXED, 720};
  for (auto _ : state) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    // The same bytes go in under the same name on every iteration and nothing is appended, so this
    // measures redrawing a fixed text with streaming set.
    benchmark::DoNotOptimize(hob_markdown(ctx, "answer", text.c_str(), &o));
    hob_end_frame(ctx);
  }
  state.SetLabel("ns per frame");
  hob_ctx_destroy(ctx);
}
BENCHMARK(BM_StreamingFrame)->Arg(2 * 1024)->Arg(200 * 1024)->Unit(benchmark::kMicrosecond);

void BM_Inline(benchmark::State& state) {
  hob_ctx* ctx = hob_ctx_create(1, HOB_ACCENT_BLUE);
  std::string text;
  const char* unit = state.range(0) ? "` " : "The quick brown fox jumps over the lazy dog. ";
  while (text.size() < (1u << 20)) text += unit;
  for (auto _ : state) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    benchmark::DoNotOptimize(
        hob_markdown_inline(ctx, text.data(), static_cast<int32_t>(text.size()), 0));
    hob_end_frame(ctx);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetLabel(state.range(0) ? "unmatched backquotes" : "prose");
  hob_ctx_destroy(ctx);
}
BENCHMARK(BM_Inline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
