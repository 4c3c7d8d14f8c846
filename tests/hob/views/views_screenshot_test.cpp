// Headless screenshots of the data views, dark and light: a 20-column striped grid with sort
// marks, check boxes, the cursor marker, a cell range and a resize grip, and every dot-matrix
// pattern at 32 px. The PNGs go to a temporary folder (or VANTEL_SCREENSHOT_DIR when set, for a
// look by eye); the test checks the pixels that show each feature.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "hob/core/hob_int_id.h"
#include "hob/core/hob_internal.h"
#include "hob/host/hob_app.h"
#include "hob/views/hob_grid.h"
#include "test_env.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr int32_t kW = 1200, kH = 640;

struct Scene {
  std::vector<std::string> names;
  std::vector<hob_grid_column> cols;
  std::vector<uint8_t> selected;
  std::vector<std::string> cells;
  hob_grid_sort sort{2, 1};
  int32_t cursor = 4, column = 3, arow = 6, acol = 1;
  float widths[20] = {};
  int32_t frame = 0;

  Scene() : selected(200, 0) {
    for (int32_t c = 0; c < 20; c++) {
      names.push_back("Column " + std::to_string(c + 1));
      hob_grid_column col{};
      col.width = 110.0f;
      col.sortable = c % 2 == 0;
      col.align = c == 1 ? uint32_t{HOB_TEXT_ALIGN_RIGHT} : 0u;
      cols.push_back(col);
    }
    for (size_t c = 0; c < cols.size(); c++) cols[c].title = names[c].c_str();
    for (int32_t r = 0; r < 200; r++) cells.push_back("r" + std::to_string(r));
    selected[1] = selected[2] = 1;
  }

  static void Build(hob_ctx* ctx, void* user) { static_cast<Scene*>(user)->Frame(ctx); }

  void Grid(hob_ctx* ctx) {
    hob_grid_opts o{};
    o.width = {HOB_SIZE_FIXED, 1180.0f};
    o.height = {HOB_SIZE_FIXED, 440.0f};
    o.row_height = 32.0f;
    o.selected = selected.data();
    o.sort = &sort;
    o.striped = 1;
    o.cursor_row = &cursor;
    o.cursor_column = &column;
    o.anchor_row = &arow;
    o.anchor_column = &acol;
    o.widths = widths;
    int32_t first = 0, end = 0;
    hob_grid_begin(ctx, "shot", cols.data(), 20, 200, &first, &end, &o);
    for (int32_t r = first; r < end; r++) {
      hob_grid_row(ctx, r);
      for (int32_t c = 0; c < 20; c++) hob_grid_text_cell(ctx, cells[r].c_str());
    }
    hob_grid_end(ctx);
  }

  void Frame(hob_ctx* ctx) {
    frame++;
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->direction = HOB_DIR_COLUMN;
    n->width = {HOB_SIZE_FIXED, static_cast<float>(kW)};
    n->height = {HOB_SIZE_FIXED, static_cast<float>(kH)};
    n->pad_left = n->pad_top = 10.0f;
    n->gap = 20.0f;
    n->background = hob_theme_color(ctx, HOB_COL_BACKGROUND);
    hob_push_parent(ctx, root);
    Grid(ctx);
    int32_t row = hob_node_new(ctx);
    hob_node_at(ctx, row)->direction = HOB_DIR_ROW;
    hob_node_at(ctx, row)->gap = 16.0f;
    hob_push_parent(ctx, row);
    for (uint32_t kind = 0; kind <= 14; kind++) {
      hob_dot_matrix_opts d{};
      d.kind = kind;
      hob_dot_matrix(ctx, 32.0f, &d);
    }
    hob_close(ctx);
    hob_close(ctx);
  }
};

struct Pixels {
  std::vector<uint8_t> rgba;
  uint32_t At(float x, float y) const {
    size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
    return 0xFF000000u | (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
  }
};

int32_t Distance(uint32_t a, uint32_t b) {
  int32_t d = 0;
  for (int32_t s = 0; s < 24; s += 8) {
    d = std::max(
        d, std::abs(static_cast<int32_t>((a >> s) & 0xFF) - static_cast<int32_t>((b >> s) & 0xFF)));
  }
  return d;
}

class ViewsScreenshot : public ::testing::TestWithParam<int32_t> {};

TEST_P(ViewsScreenshot, GridAndPatterns) {
  int32_t dark = GetParam();
  hob_app_config c{};
  c.headless = 1;
  c.width = kW;
  c.height = kH;
  c.dark = dark;
  c.accent = HOB_ACCENT_BLUE;
  hob_app* app = hob_app_create(&c);
  ASSERT_NE(app, nullptr);
  Scene scene;
  hob_app_set_frame_callback(app, Scene::Build, &scene);
  // Hover the first resize handle so its grip shows.
  for (int32_t i = 0; i < 4; i++) {
    hob_app_live_frame(app);
    hob_ctx* ctx = hob_app_ui(app);
    uint32_t handle = hob_id_int(hob_id(ctx, "shot") ^ HOB_GRID_HANDLE_SALT, 0);
    hob_prev_rect h = hob_rect_of(ctx, handle);
    if (h.known) hob_input_mouse_move(ctx, h.rect.x + 6.0f, h.rect.y + 16.0f);
  }
  Pixels px{std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4)};
  ASSERT_EQ(hob_app_read_pixels(app, px.rgba.data(), kW, kH), 1);

  vantel::testing::TempDir tmp;
  const char* keep = getenv("VANTEL_SCREENSHOT_DIR");
  std::string path = (keep ? std::string(keep) : tmp.path().string()) +
                     (dark ? "/grid_dark.png" : "/grid_light.png");
  EXPECT_NE(stbi_write_png(path.c_str(), kW, kH, 4, px.rgba.data(), kW * 4), 0) << path;

  hob_ctx* ctx = hob_app_ui(app);
  uint32_t id = hob_id(ctx, "shot");
  hob_rect g = hob_rect_of(ctx, id).rect;
  // Header fill, cursor marker at the left edge of the cursor row, the range fill.
  EXPECT_LE(Distance(px.At(g.x + 200, g.y + 4), hob_theme_color(ctx, HOB_COL_SURFACE_3)), 6);
  hob_rect cur = hob_rect_of(ctx, hob_id_int(id ^ HOB_GRID_ROW_SALT, scene.cursor)).rect;
  EXPECT_GT(Distance(px.At(cur.x + 1, cur.y + cur.h / 2), px.At(cur.x + 20, cur.y + cur.h / 2)),
            20);
  hob_rect in_range = hob_rect_of(ctx, hob_id_int(id ^ HOB_GRID_ROW_SALT, 5)).rect;
  uint32_t range = px.At(in_range.x + 44 + 110 * 2 + 50, in_range.y + 4);
  uint32_t outside = px.At(in_range.x + 44 + 110 * 6 + 50, in_range.y + 4);
  EXPECT_NE(range, outside);
  // Selected rows' check boxes are filled with the inverse colour.
  hob_rect sel = hob_rect_of(ctx, hob_id_int(id ^ HOB_GRID_ROW_SALT, 1)).rect;
  EXPECT_LE(Distance(px.At(sel.x + 16, sel.y + sel.h / 2), hob_theme_color(ctx, 19)), 40);
  // The grip of the hovered handle.
  uint32_t handle = hob_id_int(id ^ HOB_GRID_HANDLE_SALT, 0);
  hob_rect h = hob_rect_of(ctx, handle).rect;
  EXPECT_GT(Distance(px.At(h.x + 6, h.y + 16), hob_theme_color(ctx, HOB_COL_SURFACE_3)), 20);
  // The spinner and every pattern light pixels of their own box: clusters of lit columns, the
  // 16-pixel gaps between the boxes unlit; kind 8's two streams make two clusters.
  uint32_t bg = hob_theme_color(ctx, HOB_COL_BACKGROUND);
  float y0 = g.y + g.h + 20.0f;
  int32_t clusters = 0, unlit = 1000;
  for (int32_t x = 0; x < kW; x++) {
    bool lit = false;
    for (float y = y0; y < y0 + 32.0f && !lit; y++) lit = Distance(px.At(x, y), bg) > 30;
    if (lit && unlit >= 8) clusters++;
    unlit = lit ? 0 : unlit + 1;
  }
  EXPECT_EQ(clusters, 16);
  hob_app_destroy(app);
}

INSTANTIATE_TEST_SUITE_P(Themes, ViewsScreenshot, ::testing::Values(1, 0));

}  // namespace
