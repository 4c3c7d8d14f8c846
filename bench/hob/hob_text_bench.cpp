// Text: glyph rasterisation, steady frames, measuring by the stb_truetype path and through
// HarfBuzz, and wrapping 64 KiB first against from the cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hob/core/hob_text.h"
#include "hob/core/text_internal.h"

namespace {

// Measures the text path stage by stage: rasterising glyphs, drawing known text, measuring,
// shaping and wrapping. Each benchmark takes a context with the embedded fonts from NewContext,
// and all but the rasterising one use generated text from LatinText. What happens before a loop
// decides what is measured: an untimed frame or wrap gives the warm case, while a fresh context or
// altered text gives the cold one. The frame benchmark also needs a glyph sink, through which the
// vertices are stored.
hob_ctx* NewContext() {
  hob_ctx* ctx = hob_ctx_create(1, 0);
  hob_load_embedded_fonts(ctx);
  return ctx;
}

std::string LatinText(size_t bytes) {
  static const char* words[] = {"select", "customer", "orders", "where",  "total",  "Ärger",
                                "joined", "1,024",    "rows",   "façade", "AVATAR", "window"};
  std::string s;
  for (size_t i = 0; s.size() < bytes; ++i) {
    // 7 and 12 share no factor, so the index visits all twelve words before repeating: 0, 7, 2, 9,
    // 4, 11 and so on.
    s += words[(i * 7) % 12];
    s += (i % 17 == 16) ? "\n" : " ";
  }
  s.resize(bytes);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  return s;
}

// 1,000 distinct glyphs of Inter Regular at 13 px into an empty cache.
void BM_RasteriseGlyphs(benchmark::State& state) {
  for (auto _ : state) {
    // Every iteration needs a new context, or the glyphs would already be cached; creating it and
    // loading its fonts stays off the clock.
    state.PauseTiming();
    hob_ctx* ctx = NewContext();
    int32_t font = hob_embedded_font(ctx, 0);
    state.ResumeTiming();
    // Starts at 1 because glyph 0 is the font's missing-glyph shape.
    for (uint32_t g = 1; g <= 1000; ++g) benchmark::DoNotOptimize(hob_glyph_get(ctx, font, g, 13));
    state.PauseTiming();
    hob_ctx_destroy(ctx);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// Vertex store behind the two callbacks, four vertices to a quad. Growing the vector can move it,
// so an address is good only until the next Reserve, while an index stays good until the frame
// clears it.
struct Sink {
  std::vector<hob_vertex> v;
};
// Appends room for the quads and reports where it starts. With 8 vertices held, a request for 3
// quads sets *first to 8, grows the vector to 20 and returns the address of element 8. quads must
// be above zero for that element to exist.
hob_vertex* Reserve(hob_ctx*, int32_t quads, int32_t* first, void* user) {
  auto* s = static_cast<Sink*>(user);
  *first = static_cast<int32_t>(s->v.size());
  s->v.resize(s->v.size() + static_cast<size_t>(quads) * 4);
  return &s->v[static_cast<size_t>(*first)];
}
// Turns an index back into an address, which stays correct even after the vector has moved.
hob_vertex* Vertex(hob_ctx*, int32_t i, void* user) {
  return &static_cast<Sink*>(user)->v[static_cast<size_t>(i)];
}

// A frame of 60 lines of known text: glyphs rasterised per frame (expected 0) and frame time.
void BM_SteadyTextFrame(benchmark::State& state) {
  hob_ctx* ctx = NewContext();
  Sink sink;
  hob_glyph_sink gs{Reserve, Vertex, &sink};
  hob_text_set_glyph_sink(ctx, &gs);
  std::string text = LatinText(4000);
  auto frame = [&] {
    // clear() keeps the capacity, so later frames of the same size append without reallocating.
    sink.v.clear();
    hob_begin_frame(ctx, 0.016f);
    for (int line = 0; line < 60; ++line) {
      // Each line takes its own 60 bytes; the last slice ends at byte 3,600, inside the 4,000
      // generated. line % 4 cycles the second argument through 0 to 3.
      hob_text_draw(ctx, line % 4, 13, 0, line * 19.0f, 0xFFFFFFFF, text.data() + line * 60, 60, 0);
    }
    hob_end_frame(ctx);
  };
  // Draws everything once before the counter is read, so first-time rasterising is not charged to
  // the timed frames.
  frame();
  int64_t before = hob_glyphs_rasterised(ctx);
  for (auto _ : state) frame();
  state.counters["glyphs_rasterised_per_frame"] =
      static_cast<double>(hob_glyphs_rasterised(ctx) - before) /
      static_cast<double>(state.iterations());
  hob_ctx_destroy(ctx);
}

// Measuring one Latin text (64 KiB, one line) by the stb_truetype path.
void BM_MeasureStb(benchmark::State& state) {
  hob_ctx* ctx = NewContext();
  std::string text = LatinText(64 * 1024);
  // Turns the text into one line without changing its byte count, so the throughput figure still
  // fits.
  for (char& c : text) c = c == '\n' ? ' ' : c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        hob_text_measure(ctx, 0, 13, text.data(), static_cast<int32_t>(text.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  hob_ctx_destroy(ctx);
}

// The same text forced through HarfBuzz and FriBidi.
void BM_MeasureHarfBuzz(benchmark::State& state) {
  hob_ctx* ctx = NewContext();
  std::string text = LatinText(64 * 1024);
  for (char& c : text) c = c == '\n' ? ' ' : c;
  std::vector<uint32_t> cps;
  std::vector<int32_t> starts;
  // Decoding happens before the timed loop, so its cost is not part of the shaping figure. Each
  // step advances by the number of bytes the decoder consumed.
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    uint32_t cp = 0;
    starts.push_back(i);
    i += hob_utf8_decode(text.data() + i, static_cast<int32_t>(text.size()) - i, &cp);
    cps.push_back(cp);
  }
  // The closing offset gives starts one entry more than cps, so code point k spans starts[k] to
  // starts[k + 1]. For "façade" the offsets are 0, 1, 2, 4, 5, 6 and the final 7.
  starts.push_back(static_cast<int32_t>(text.size()));
  hob_glyph_run run{};
  int32_t font = hob_embedded_font(ctx, 0);
  for (auto _ : state) {
    // Resets the count but keeps the run, whose glyph buffer is released once after the loop,
    // while the context it is freed through still exists.
    run.count = 0;
    hob_text_shape_complex(ctx, font, 13, text.data(), cps.data(), starts.data(),
                           static_cast<int32_t>(cps.size()), HOB_TEXT_DIR_AUTO, &run);
    benchmark::DoNotOptimize(run.width);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  hob_mem_free(ctx, run.glyphs);
  hob_ctx_destroy(ctx);
}

// Wrapping 64 KiB to 400 units: a first wrap (new bytes each time) against a cache hit.
void BM_WrapFirst(benchmark::State& state) {
  hob_ctx* ctx = NewContext();
  std::string text = LatinText(64 * 1024);
  uint32_t n = 0;
  for (auto _ : state) {
    std::string tag = std::to_string(n++);  // another text of the same length each time
    // Overwrites as many leading bytes as the tag has digits: "select" becomes "0elect", later
    // "10lect".
    text.replace(0, tag.size(), tag);
    benchmark::DoNotOptimize(hob_text_wrap(ctx, 0, 13, text.data(), -1, 400, nullptr, 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  hob_ctx_destroy(ctx);
}

void BM_WrapCached(benchmark::State& state) {
  hob_ctx* ctx = NewContext();
  std::string text = LatinText(64 * 1024);
  (void)hob_text_wrap(ctx, 0, 13, text.data(), -1, 400, nullptr, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(hob_text_wrap(ctx, 0, 13, text.data(), -1, 400, nullptr, 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  hob_ctx_destroy(ctx);
}

}  // namespace

BENCHMARK(BM_RasteriseGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyTextFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureStb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureHarfBuzz)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapCached)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
