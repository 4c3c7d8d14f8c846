// Connection slots, texts cut at their buffers, the arena's block sizes, renderer choice and the
// fallback font check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/shell/font_check.h"
#include "hob/core/hob_text.h"
#include "support/test_env.h"

namespace {

// Each test starts with slot 0 taken, and that record is both shown and the target of the calls
// that name no slot.
class GuiSlots : public ::testing::Test {
 protected:
  void SetUp() override { gui_init("local.db", 0); }
  void TearDown() override { gui_destroy(); }
};

// A freed slot is handed out again before higher ones: with 0, 1 and 3 in use the next is 2. Once
// every slot is taken the result is -1. Making connections moves neither the target nor the shown
// one.
TEST_F(GuiSlots, LowestFreeSlotAndAllTen) {
  EXPECT_EQ(gui_conn_new(), 1);
  EXPECT_EQ(gui_conn_new(), 2);
  EXPECT_EQ(gui_conn_new(), 3);
  gui_conn_free(2);
  EXPECT_EQ(gui_conn_status(2), -1);
  EXPECT_EQ(gui_conn_new(), 2);  // slots 0, 1, 3 used
  for (int i = 4; i < GUI_SLOTS; ++i) EXPECT_EQ(gui_conn_new(), i);
  EXPECT_EQ(gui_conn_new(), -1);
  EXPECT_EQ(g_gui.target, g_gui.shown);
}

TEST_F(GuiSlots, FreeingShownDoesNothingAndUseFallsBackToShown) {
  gui_conn* shown = g_gui.shown;
  gui_conn_free(0);
  EXPECT_EQ(g_gui.slots[0], shown);
  EXPECT_EQ(gui_conn_shown_slot(), 0);
  ASSERT_EQ(gui_conn_new(), 1);
  // Two slots outside the range and one inside it that is empty: each makes the target fall back
  // to the shown connection instead of leaving it null.
  for (int slot : {12, -1, 5}) {
    gui_conn_use(slot);
    EXPECT_EQ(g_gui.target, shown) << slot;
  }
  // Use moves only the target, while show changes which connection is on screen. Slot 0 can be
  // freed only after the second, because freeing the shown slot is ignored.
  gui_conn_use(1);
  EXPECT_EQ(g_gui.target, g_gui.slots[1]);
  gui_conn_show(nullptr, 1);
  EXPECT_EQ(gui_conn_shown_slot(), 1);
  gui_conn_free(0);  // no longer shown: freed
  EXPECT_EQ(g_gui.slots[0], nullptr);
}

// A row of -1 means that no row is current, and a zoomed panel of -1 that none is zoomed. Of the
// panels only Results 2 starts hidden.
TEST_F(GuiSlots, NewRecordDefaults) {
  ASSERT_EQ(gui_conn_new(), 1);
  gui_conn* c = g_gui.slots[1];
  EXPECT_EQ(c->status, 0);
  EXPECT_EQ(c->seq, 2);
  EXPECT_STREQ(c->drafts.rec[0].query, "SELECT 1;");
  EXPECT_EQ(c->zoomed_panel, -1);
  for (int p = 0; p < GUI_PANELS; ++p) EXPECT_EQ(c->panel_visible[p], p != GUI_PANEL_RESULTS2);
  EXPECT_EQ(c->results.cur_row, -1);
  EXPECT_EQ(c->results_other.cur_row, -1);
  EXPECT_EQ(c->agent.access, 1);
  EXPECT_EQ(c->tabs[0].in_use, 1);
  // The first query depends on how gui_init was called, so the state is torn down and built again;
  // TearDown then destroys this second one.
  gui_destroy();
  gui_init(nullptr, 1);
  EXPECT_STREQ(g_gui.shown->drafts.rec[0].query,
               "SELECT * FROM customers\nORDER BY id\nLIMIT 100;");
}

// The lengths are one less than buffers of 128 and 256 bytes, which leaves room for the
// terminating zero.
TEST_F(GuiSlots, TextsAreCutAtTheirBuffers) {
  std::string label(200, 'a'), detail(300, 'd');
  gui_conn_set(0, label.c_str(), 2, 1, detail.c_str());
  EXPECT_EQ(strlen(gui_conn_label(0)), 127u);
  EXPECT_EQ(strlen(gui_conn_detail(0)), 255u);
  EXPECT_EQ(gui_conn_status(0), 1);
  // A cut that would split a character backs off to its start.
  std::string utf8 = std::string(126, 'b') + "\xe2\x82\xac";
  // The text is 126 letters and a character of three bytes, 129 in all. A cut at 127 would keep
  // one byte of that character, so the label ends at 126.
  gui_conn_set(0, utf8.c_str(), 0, 1, "");
  EXPECT_EQ(strlen(gui_conn_label(0)), 126u);
  gui_conn_set(7, "x", 0, 1, "y");  // empty slot: nothing
  EXPECT_EQ(gui_conn_status(7), -1);
  EXPECT_STREQ(gui_conn_label(7), "");
}

// Each reason is switched on alone: the opening request is finished before the write state is set,
// and that is cleared before gateway statements wait. A 1 therefore comes from the reason just
// set. An empty slot is never in use.
TEST_F(GuiSlots, InUseCoversWorkThatMustNotBeClosedForIdleness) {
  EXPECT_EQ(gui_conn_in_use(0), 1);  // busy opening
  gui_request_finish();
  EXPECT_EQ(gui_conn_in_use(0), 0);
  gui_write_state(1);
  EXPECT_EQ(gui_conn_in_use(0), 1);
  gui_write_state(0);
  gui_conn_gateway_waiting(0, 2);
  EXPECT_EQ(gui_conn_in_use(0), 1);
  EXPECT_EQ(gui_conn_running(0), 1);
  EXPECT_EQ(gui_conn_in_use(9), 0);
}

// Walks the chain from the newest block, so dedicated blocks linked in behind the head are counted
// too.
size_t Blocks(const gui_arena& a) {
  size_t n = 0;
  for (gui_arena_block* b = a.head; b; b = b->next) ++n;
  return n;
}

TEST(GuiArena, BlocksDoubleToOneMiB) {
  gui_arena a{};
  std::vector<size_t> sizes;
  for (int i = 0; i < 7; ++i) {
    // 64 KiB holds one such request and leaves 4 KiB, 128 KiB holds two and 256 KiB four. The
    // seven pushes thus end in the third block and sizes repeats its entries, which is why only
    // the first is compared.
    gui_arena_push(&a, 60 * 1024, 8);  // never fits the remainder
    sizes.push_back(a.head->size);
  }
  std::vector<size_t> want = {64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20, 1 << 20, 1 << 20};
  // The first block takes one request each; later blocks take several before the next.
  EXPECT_EQ(sizes.front(), want.front());
  // Freeing also restarts the doubling, so the loop below begins at 64 KiB again. It asks for a
  // new block on each turn and so sees every size once, up to the limit of 1 MiB.
  gui_arena_free(&a);
  for (size_t i = 0; i < want.size(); ++i) {
    gui_arena_new_block(&a, 1);
    EXPECT_EQ(a.head->size, want[i]) << i;
  }
  gui_arena_free(&a);
  EXPECT_EQ(a.head, nullptr);
}

// A request above the 1 MiB limit gets a block of exactly its size. It does not advance the
// doubling: the small push after it still gets a first block of 64 KiB. Writing the last byte
// touches the far end of the memory handed out.
TEST(GuiArena, LargeRequestGetsItsOwnBlock) {
  gui_arena a{};
  auto* big = static_cast<char*>(gui_arena_push(&a, 3u << 20, 8));
  ASSERT_NE(big, nullptr);
  big[(3u << 20) - 1] = 1;
  EXPECT_EQ(a.head->size, 3u << 20);
  gui_arena_push(&a, 16, 8);
  EXPECT_EQ(a.head->size, 64u << 10);
  EXPECT_EQ(Blocks(a), 2u);
  // Behind a regular block the dedicated one links in after the newest.
  gui_arena_push(&a, 2u << 20, 1);
  // The regular block stays at the head, so its free room remains in use for the small requests
  // that follow.
  EXPECT_EQ(a.head->size, 64u << 10);
  EXPECT_EQ(Blocks(a), 3u);
  gui_arena_free(&a);
}

TEST(GuiArena, AlignmentCopiesAndReset) {
  gui_arena a{};
  auto* p1 = static_cast<char*>(gui_arena_push(&a, 3, 1));
  auto* p2 = static_cast<char*>(gui_arena_push(&a, 1, 1));
  EXPECT_EQ(p2, p1 + 3);
  // Four bytes are used by now, so an address divisible by 8 can only come from skipping some.
  auto* p3 = static_cast<char*>(gui_arena_push(&a, 8, 8));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p3) % 8, 0u);
  EXPECT_STREQ(gui_arena_copy(&a, "abc"), "abc");
  // Null and empty texts share one empty string, so a caller gets a readable pointer for both.
  EXPECT_EQ(gui_arena_copy(&a, nullptr), gui_arena_copy(&a, ""));
  // An array of no elements is null, unlike a push of zero bytes further down.
  EXPECT_EQ(gui_arena_array(&a, 0, 8), nullptr);
  auto* z = static_cast<int*>(gui_arena_array(&a, 4, sizeof(int)));
  EXPECT_EQ(z[3], 0);
  EXPECT_NE(gui_arena_push(&a, 0, 1), nullptr);  // zero counts as one
  // Reset keeps the newest block of at most 256 KiB.
  for (int i = 0; i < 4; ++i) gui_arena_new_block(&a, 1);  // 128, 256, 512 KiB, 1 MiB
  // The blocks of 512 KiB and 1 MiB are too large to keep, so the 256 KiB one stays, emptied, and
  // the next block will be twice its size.
  gui_arena_reset(&a);
  ASSERT_EQ(Blocks(a), 1u);
  EXPECT_EQ(a.head->size, 256u << 10);
  EXPECT_EQ(a.head->used, 0u);
  EXPECT_EQ(a.next_size, 512u << 10);
  gui_arena_free(&a);
  gui_arena_push(&a, 4u << 20, 8);
  gui_arena_reset(&a);  // nothing small enough: empty
  EXPECT_EQ(a.head, nullptr);
  EXPECT_EQ(a.next_size, 0u);
}

// A missing, empty or unknown value such as "gpu" gives the same default, so a mistyped setting
// still yields a renderer.
TEST(GuiRenderer, EnvironmentValues) {
  struct Case {
    const char* value;
    int renderer;
  } cases[] = {{nullptr, HOB_RENDERER_D3D12},       {"", HOB_RENDERER_D3D12},
               {"software", HOB_RENDERER_SOFTWARE}, {"opengl", HOB_RENDERER_OPENGL},
               {"auto", HOB_RENDERER_AUTO},         {"gpu", HOB_RENDERER_D3D12}};
  for (const Case& c : cases)
    EXPECT_EQ(gui_renderer_from_env(c.value), c.renderer) << (c.value ? c.value : "null");
}

TEST(GuiFontFallback, TruncatedFontIsRefused) {
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "no DejaVu Sans";
  std::ifstream in(dejavu, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must be longer than the 4096 bytes kept below, or the cut copy would be the whole
  // font.
  ASSERT_GT(bytes.size(), 4096u);
  vantel::testing::TempDir dir;
  std::string cut = (dir / "cut.ttf").string();
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before gui_font_fallback reads it.
  std::ofstream(cut, std::ios::binary).write(bytes.data(), 4096);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(gui_sfnt_tables_inside(data, bytes.size()), 1);
  // The first 4096 bytes still hold the header and table directory, but tables listed there reach
  // past the end. 11 bytes are not even the 12 of the header.
  EXPECT_EQ(gui_sfnt_tables_inside(data, 4096), 0);
  EXPECT_EQ(gui_sfnt_tables_inside(data, 11), 0);

  hob_ctx* ctx = hob_ctx_create(0, 0);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(gui_font_fallback(ctx, cut.c_str()), 0);
  EXPECT_EQ(gui_font_fallback(ctx, (dir / "missing.ttf").string().c_str()), 0);
  EXPECT_EQ(gui_font_fallback(ctx, ""), 0);
  int before = hob_font_count(ctx);
  EXPECT_EQ(gui_font_fallback(ctx, dejavu), 1);
  EXPECT_EQ(hob_font_count(ctx), before + 1);
  hob_ctx_destroy(ctx);
}

}  // namespace

namespace {

// The highest score comes first, a negative one leaves its entry out, and equal scores keep their
// order: 5, -1, 7, 5 gives 2, 0, 3. The -9 shows that nothing is written past the returned count.
TEST(GuiHelpers, SortIndicesIsStableByScore) {
  hob_ctx* ctx = hob_ctx_create(0, 0);
  ASSERT_NE(ctx, nullptr);
  hob_begin_frame(ctx, 0.016f);
  int keys[] = {5, -1, 7, 5};
  int out[4] = {-9, -9, -9, -9};
  EXPECT_EQ(gui_sort_indices(ctx, keys, 4, out), 3);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], -9);
  hob_end_frame(ctx);
  hob_ctx_destroy(ctx);
}

TEST(GuiHelpers, DotColourAndTabSwitch) {
  gui_init("x.db", 0);
  EXPECT_EQ(gui_conn_dot_color(), 7);  // not open yet
  struct Case {
    int level, token;
  } cases[] = {{2, 17}, {1, 16}, {0, 15}, {5, 15}};
  // Level 5 lies outside the known ones and takes the colour of level 0.
  for (const Case& c : cases) {
    gui_conn_set(0, "db", c.level, 1, "");
    EXPECT_EQ(gui_conn_dot_color(), c.token) << c.level;
  }
  gui_request_finish();
  ASSERT_TRUE(gui_draft_open_text("a", ""));
  ASSERT_TRUE(gui_draft_open_text("b", ""));  // slot 2, result tab 10
  // Goes back to the first draft, so that activating tab 10 below has to switch to draft 2, which
  // owns it.
  gui_draft_activate(0);
  (void)gui_take_action();
  g_gui.target->tabs[10].title[0] = 'q';
  gui_activate_tab(nullptr, 10);
  EXPECT_EQ(gui_active_tab(), 10);
  EXPECT_EQ(gui_action_tab(), 10);
  EXPECT_EQ(g_gui.target->current_draft, 2);
  EXPECT_STREQ(g_gui.target->active_title, "q");
  EXPECT_EQ(gui_take_action(), 12);
  EXPECT_EQ(g_gui.target->busy, 0);  // stored, not posted
  gui_destroy();
}

}  // namespace
