// Fuzzy scoring over 100,000 table names (candidates per second, allocator calls counted) beside
// a plain ASCII case-insensitive substring search of the same list; and a virtual list's frame
// time and node count at 1,000 and 1,000,000 rows, which should stay flat.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../../tests/hob/fixed_metric.h"
#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/widgets/hob_widgets.h"
#include "support/alloc_count.h"

namespace {

// Times searching a list of 100,000 generated names and drawing a virtual list. The names are
// built once, on the first call, and shared by the fuzzy and plain searches, which fetch them
// before their loops so that building them is neither timed nor counted. Both searches report how
// many names matched in one pass. The list benchmark scrolls to the middle with untimed frames,
// then repeats one identical frame.
const std::vector<std::string>& TableNames() {
  static const std::vector<std::string> names = [] {
    const char* schemas[] = {"public", "billing", "auth", "analytics", "staging"};
    const char* words[] = {"user",    "order",   "invoice", "session",   "event",
                           "payment", "account", "product", "line_item", "audit"};
    std::vector<std::string> out;
    out.reserve(100000);
    for (int i = 0; i < 100000; i++) {
      // For i = 1234 this gives "staging.account_events_1234"; the trailing number keeps every
      // name distinct.
      out.push_back(std::string(schemas[i % 5]) + "." + words[(i / 5) % 10] + "_" +
                    words[(i / 50) % 10] + "s_" + std::to_string(i));
    }
    return out;
  }();
  return names;
}

// Tries each start position and folds ASCII letters only, comparing other bytes as they are. An
// empty needle matches at once.
bool ContainsFolded(const std::string& hay, const char* needle, size_t n) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // Written as i + n so that a haystack shorter than the needle ends the loop; size() - n would
  // wrap round to a huge unsigned value.
  for (size_t i = 0; i + n <= hay.size(); i++) {
    size_t k = 0;
    while (k < n && fold(hay[i + k]) == fold(needle[k])) k++;
    if (k == n) return true;
  }
  return false;
}

void BM_FuzzyScore(benchmark::State& state, const char* query) {
  const auto& names = TableNames();
  int64_t allocs = 0, matched = 0;
  for (auto _ : state) {
    // Read inside the iteration, so allocations made between iterations are left out.
    int64_t before = vantel::bench::Allocations();
    // A score of zero or more counts as a match, and the comparison adds 1 or 0.
    for (const auto& n : names) matched += hob_fuzzy_score(n.c_str(), query) >= 0;
    allocs += vantel::bench::Allocations() - before;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
  state.counters["allocs"] = static_cast<double>(allocs);
  // Every pass finds the same matches, so the division is exact.
  state.counters["matched"] = static_cast<double>(matched / state.iterations());
}
BENCHMARK_CAPTURE(BM_FuzzyScore, substring, "invoice")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FuzzyScore, typo, "invoise")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FuzzyScore, subsequence, "pbus9")->Unit(benchmark::kMillisecond);

void BM_PlainSubstring(benchmark::State& state, const char* query) {
  const auto& names = TableNames();
  size_t n = std::string(query).size();
  int64_t matched = 0;
  for (auto _ : state) {
    for (const auto& s : names) matched += ContainsFolded(s, query, n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
  state.counters["matched"] = static_cast<double>(matched / state.iterations());
}
// 19 of every 100 word pairs contain "invoice", so 19,000 names match, and each of those ends its
// scan early.
BENCHMARK_CAPTURE(BM_PlainSubstring, substring, "invoice")->Unit(benchmark::kMillisecond);
// No name contains "invoise", so matched is 0 and each name is tried at every start position.
BENCHMARK_CAPTURE(BM_PlainSubstring, typo, "invoise")->Unit(benchmark::kMillisecond);

// One whole frame of a 400-unit virtual list of 36-unit rows, scrolled halfway.
void BM_VirtualList(benchmark::State& state) {
  int32_t rows = static_cast<int32_t>(state.range(0));
  hob_ctx* ctx = hob_ctx_create(0, 0);
  UseFixedMetric(ctx);
  ctx->theme.motion = 0.0f;
  auto frame = [&] {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    int32_t first = 0, end = 0;
    hob_virtual_list_begin(ctx, "list", rows, 36.0f, {HOB_SIZE_FIXED, 400.0f}, &first, &end);
    for (int32_t i = first; i < end; i++) {
      // Gives each row its own id scope from its index, so the same widgets in different rows do
      // not share ids. It is popped after the row closes.
      hob_push_id_int(ctx, i);
      hob_row_begin(ctx, nullptr);
      hob_label(ctx, "row label");
      hob_close(ctx);
      hob_pop_id(ctx);
    }
    hob_virtual_list_end(ctx);
    hob_end_frame(ctx);
  };
  frame();
  // Half of the content height, rows * 36 / 2: 18,000 for 1,000 rows. The frame before it lets the
  // list exist under this name, and the one after it runs with the new offset before timing
  // starts.
  hob_scroll_set_y(ctx, "list", static_cast<float>(rows) * 18.0f);
  frame();
  for (auto _ : state) frame();
  state.counters["nodes"] = static_cast<double>(ctx->node_count_frame);
  hob_ctx_destroy(ctx);
}
BENCHMARK(BM_VirtualList)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
