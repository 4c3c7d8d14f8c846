// The atlas through recorded texture operations, and the text tap.
#include <cmath>
#include <cstdlib>
#include <string>

#include "text_fixture.h"

namespace hob_test {
namespace {

class AtlasTest : public TextTest {
 protected:
  void Frame(const std::string& text, float size = 13) {
    Begin();
    if (!text.empty()) {
      hob_text_draw(ctx, 0, size, 10, 10, 0xFFFFFFFF, text.data(),
                    static_cast<int32_t>(text.size()), 0);
    }
    hob_end_frame(ctx);
  }
};

TEST_F(AtlasTest, TextureOperationsFollowTheDirtyRectangle) {
  InstallTextures();
  Frame("Hello");
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].op, 'c');
  EXPECT_EQ(rec.calls[0].w, 1024);
  EXPECT_EQ(rec.calls[0].h, 1024);
  EXPECT_EQ(rec.calls[0].format, HOB_TEX_R8);
  EXPECT_EQ(hob_get_draw_list(ctx)->default_texture, rec.calls[0].handle);
  EXPECT_EQ(rec.vertices.size(), 4u * 5);

  // Known glyphs make no call.
  rec.calls.clear();
  Frame("Hello");
  Frame("olleH");
  EXPECT_TRUE(rec.calls.empty());

  // New glyphs update exactly the rectangle they were written to.
  hob_text_impl* t = hob_text_of(ctx);
  int32_t before = t->entry_count;
  Frame("XYZ");
  ASSERT_EQ(rec.calls.size(), 1u);
  const TextureCall& u = rec.calls[0];
  EXPECT_EQ(u.op, 'u');
  EXPECT_EQ(u.stride, 1024);
  int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = 0, y1 = 0;
  for (int32_t i = before; i < t->entry_count; ++i) {
    const hob_glyph_entry& e = t->entries[i];
    if (e.w <= 0) continue;
    x0 = std::min<int32_t>(x0, e.x), y0 = std::min<int32_t>(y0, e.y);
    x1 = std::max<int32_t>(x1, e.x + e.w), y1 = std::max<int32_t>(y1, e.y + e.h);
  }
  EXPECT_EQ(t->entry_count - before, 3);
  EXPECT_EQ(u.x, x0);
  EXPECT_EQ(u.y, y0);
  EXPECT_EQ(u.w, x1 - x0);
  EXPECT_EQ(u.h, y1 - y0);
}

TEST_F(AtlasTest, AFullAtlasGrowsTo2048AndKeepsThisFramesQuadsRight) {
  InstallTextures();
  Frame("A");
  rec.calls.clear();
  rec.vertices.clear();
  // Many large glyphs in one frame: the 1024 atlas fills and grows.
  Begin();
  std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (float size = 40; size < 200 && ctx->text.atlas.width == 1024; size += 7) {
    hob_text_draw(ctx, 0, size, 0, 0, 0xFFFFFFFF, text.data(), -1, 0);
  }
  EXPECT_EQ(ctx->text.atlas.width, 2048);
  hob_end_frame(ctx);
  ASSERT_FALSE(rec.vertices.empty());
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].op, 'd');
  EXPECT_EQ(rec.calls[1].op, 'c');
  EXPECT_EQ(rec.calls[1].w, 2048);
  EXPECT_EQ(rec.calls[1].h, 2048);
  // Every quad of the frame samples its glyph's rectangle in the grown atlas.
  hob_text_impl* t = hob_text_of(ctx);
  for (size_t q = 0; q + 3 < rec.vertices.size(); q += 4) {
    const hob_vertex* v = &rec.vertices[q];
    float w = v[1].x - v[0].x, h = v[2].y - v[1].y;
    EXPECT_NEAR((v[1].u - v[0].u) * 2048, w, 0.01);
    EXPECT_NEAR((v[2].v - v[1].v) * 2048, h, 0.01);
  }
  (void)t;
}

// Text nodes through the layout and the render pass: every drawn text reaches the tap with its
// rectangle, the clip in force and its size, and its glyphs land in the published draw list.
TEST_F(AtlasTest, TheTextTapSeesEveryDrawnTextAndTheDrawListItsGlyphs) {
  struct Log {
    std::vector<std::string> texts;
    std::vector<hob_text_tap_info> infos;
  } log;
  hob_set_text_tap(
      ctx,
      [](void* user, const hob_text_tap_info* info) {
        auto* l = static_cast<Log*>(user);
        l->texts.emplace_back(info->text, static_cast<size_t>(info->len));
        l->infos.push_back(*info);
      },
      &log);
  InstallTextures();
  hob_begin_frame(ctx, 0.016f);
  int32_t root = hob_node_new_id(ctx, 7);
  hob_push_parent(ctx, root);
  hob_text(ctx, "first", -1, 0, 13, 0xFF000000, 0);
  hob_text(ctx, "second", -1, 1, 15, HOB_TOKEN(5), 0);
  hob_text(ctx, "invisible", -1, 0, 13, 0x00FFFFFF, 0);
  hob_text(ctx, "", 0, 0, 13, 0xFFFFFFFF, 0);
  hob_close(ctx);
  hob_end_frame(ctx);
  ASSERT_EQ(log.texts, (std::vector<std::string>{"first", "second"}));
  hob_vec2 view = hob_viewport_size(ctx);
  const float widths[] = {Width(0, 13, "first"), Width(1, 15, "second")};
  const float sizes[] = {13, 15};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(log.texts[i]);
    const hob_text_tap_info& t = log.infos[i];
    EXPECT_FLOAT_EQ(t.rect.w, widths[i]);
    EXPECT_FLOAT_EQ(t.rect.h, sizes[i] * HOB_TEXT_LINE_HEIGHT);
    EXPECT_FLOAT_EQ(t.font_size, sizes[i]);
    EXPECT_FLOAT_EQ(t.clip.w, view.x);
    EXPECT_FLOAT_EQ(t.clip.h, view.y);
  }
  // Stacked in the column (rectangles snap to whole device pixels).
  EXPECT_NEAR(log.infos[1].rect.y, log.infos[0].rect.y + 13 * HOB_TEXT_LINE_HEIGHT, 0.5);
  // 11 glyph quads (mode 0) sampling the atlas, which is the list's default texture.
  const hob_draw_list* dl = hob_get_draw_list(ctx);
  int32_t glyph_vertices = 0;
  for (int32_t i = 0; i < dl->vertex_count; ++i) {
    if (dl->vertices[i].param_y == HOB_SHADE_GLYPH) glyph_vertices++;
  }
  EXPECT_EQ(glyph_vertices, 4 * 11);
  EXPECT_NE(dl->default_texture, 0u);
  ASSERT_FALSE(rec.calls.empty());
  EXPECT_EQ(dl->default_texture, rec.calls.back().handle);
}

TEST_F(AtlasTest, SteadyFramesRasteriseNothing) {
  InstallTextures();
  Frame("Steady text 123");
  int64_t n = hob_glyphs_rasterised(ctx);
  for (int i = 0; i < 10; ++i) Frame("Steady text 123");
  EXPECT_EQ(hob_glyphs_rasterised(ctx), n);
}

// Text frames that draw, measure and wrap known text allocate nothing.
struct Counter {
  int64_t calls = 0;
};
void* CountAlloc(size_t n, void* u) {
  static_cast<Counter*>(u)->calls++;
  return std::malloc(n);
}
void* CountRealloc(void* p, size_t n, void* u, size_t) {
  static_cast<Counter*>(u)->calls++;
  return std::realloc(p, n);
}
void CountFree(void* p, void* u) {
  if (p) static_cast<Counter*>(u)->calls++;
  std::free(p);
}

TEST(TextAllocationTest, SteadyTextFramesAllocateNothing) {
  Counter counter;
  hob_allocator a{CountAlloc, CountRealloc, CountFree, &counter};
  hob_ctx* ctx = hob_ctx_create_ex(0, 0, &a);
  hob_load_embedded_fonts(ctx);
  Recorder rec;
  rec.vertices.reserve(4096);
  hob_glyph_sink sink{SinkReserve, SinkVertex, &rec};
  hob_text_set_glyph_sink(ctx, &sink);
  hob_texture_ops ops{&rec, TexCreate, TexUpdate, TexDestroy};
  hob_set_texture_ops(ctx, &ops);
  hob_text_span spans[16];
  auto frame = [&] {
    rec.vertices.clear();
    hob_begin_frame(ctx, 0.016f);
    hob_text_draw(ctx, 0, 13, 0, 0, 0xFFFFFFFF, "Rows 1,024 \xC3\xA9t\xC3\xA9", -1, 1);
    hob_text_draw(ctx, 3, 12, 0, 20, 0xFFFFFFFF, "SELECT * FROM t;", -1, 0);
    hob_text_draw_ellipsis(ctx, 1, 13, 0, 40, 50, 0xFFFFFFFF, "a long label that is cut", -1);
    (void)hob_text_wrap(ctx, 0, 13, "wrap this text into lines", -1, 60, spans, 16);
    (void)hob_text_measure(ctx, 0, 13, "measure", -1);
    hob_end_frame(ctx);
  };
  for (int i = 0; i < 5; ++i) frame();
  int64_t before = counter.calls;
  for (int i = 0; i < 1000; ++i) frame();
  EXPECT_EQ(counter.calls, before);
  hob_set_texture_ops(ctx, nullptr);
  hob_ctx_destroy(ctx);
}

int g_atlas_resets = 0;

TEST_F(AtlasTest, TheShrinkPassReturnsAnIdleGrownAtlasTo1024) {
  InstallTextures();
  g_atlas_resets = 0;
  hob_set_renderer_event(ctx, [](hob_ctx*, int32_t code) {
    if (code == HOB_RENDERER_EVENT_ATLAS_RESET) g_atlas_resets++;
  });
  Begin();
  std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (float size = 40; size < 200 && ctx->text.atlas.width == 1024; size += 7) {
    hob_text_draw(ctx, 0, size, 0, 0, 0xFFFFFFFF, text.data(), -1, 0);
  }
  hob_end_frame(ctx);
  ASSERT_EQ(ctx->text.atlas.width, 2048);
  // The grown atlas holds little more than 1024² of glyphs, under half of it: the pass at frame
  // 3,600 returns it to 1024 and tells the renderer.
  while (hob_frame_index(ctx) + 1 < HOB_ATLAS_SHRINK_EVERY) Frame("a");
  EXPECT_EQ(ctx->text.atlas.width, 2048);
  EXPECT_EQ(g_atlas_resets, 0);
  Frame("a");
  EXPECT_EQ(hob_frame_index(ctx), HOB_ATLAS_SHRINK_EVERY);
  EXPECT_EQ(ctx->text.atlas.width, 1024);
  EXPECT_EQ(g_atlas_resets, 1);
  // The next upload creates a texture of the new size.
  EXPECT_EQ(ctx->text.atlas.texture_width, 1024);
  Frame("a");
  EXPECT_GT(hob_text_of(ctx)->entry_count, 0);
}

// A full 4096 atlas is cleared and refilled within the frame: no quad of that frame samples a
// rectangle that no longer holds its glyph.
TEST_F(AtlasTest, AFull4096AtlasIsRefilledInTheSameFrame) {
  InstallTextures();
  hob_text_impl* t = hob_text_of(ctx);
  std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  bool refilled = false;
  for (float size = 120; size < 2000 && !refilled; size += 37) {
    rec.vertices.clear();
    int64_t before = t->atlas_refills;
    Begin();
    hob_text_draw(ctx, 0, 60, 0, 0, 0xFFFFFFFF, "glyphs drawn before the refill", -1, 0);
    hob_text_draw(ctx, 0, size, 0, 0, 0xFFFFFFFF, text.data(), -1, 0);
    refilled = t->atlas_refills > before;
    if (refilled) {
      ASSERT_EQ(ctx->text.atlas.width, 4096);
      ASSERT_FALSE(rec.vertices.empty());
      for (size_t q = 0; q + 3 < rec.vertices.size(); q += 4) {
        const hob_vertex* v = &rec.vertices[q];
        int32_t x = static_cast<int32_t>(std::lround(v[0].u * 4096));
        int32_t y = static_cast<int32_t>(std::lround(v[0].v * 4096));
        int32_t w = static_cast<int32_t>(std::lround((v[1].u - v[0].u) * 4096));
        bool live = false;
        for (int32_t i = 0; i < t->entry_count && !live; ++i) {
          const hob_glyph_entry& e = t->entries[i];
          live = e.x == x && e.y == y && e.w == w && e.w > 0;
        }
        EXPECT_TRUE(live) << "quad " << q / 4;
      }
    }
    hob_end_frame(ctx);
  }
  EXPECT_TRUE(refilled);
}

}  // namespace
}  // namespace hob_test
