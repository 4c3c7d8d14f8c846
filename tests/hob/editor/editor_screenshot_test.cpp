// A SQL draft in the code editor drawn headless with the embedded fonts in the dark and the light
// theme and saved as a screenshot: gutter, statement band, an error mark, find matches, bracket
// boxes at "(" and ")", and a second editor with a selection over a line break.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hob/core/hob_internal.h"
#include "hob/editor/editor_internal.h"
#include "hob/host/hob_app.h"
#include "shot_pixels.h"
#include "test_env.h"

namespace {

const char kDraft[] =
    "-- monthly revenue per customer\n"
    "select c.id, c.name, sum(o.total) as revenue\n"
    "from customers c\n"
    "join orders o on o.customer_id = c.id\n"
    "where o.created_at >= '2024-01-01'\n"
    "group by c.id, c.name\n"
    "order by revenue desc;\n"
    "\n"
    "select count(*) from orders where status = 'open';\n";

struct Scene {
  char draft[4096];
  char notes[256] = "first line of notes\nsecond line of notes\nthird";
  hob_editor_mark marks[1];
  int turn = 0;
};

void Band(void*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t* start,
          int32_t* end) {
  const char* text = kDraft;
  *start = static_cast<int32_t>(std::strstr(text, "select c.id") - text);
  *end = static_cast<int32_t>(std::strstr(text, "desc;") - text) + 5;
}

void Build(hob_ctx* ctx, Scene* s) {
  if (s->turn++ == 0) {
    // The caret right after "sum(o.total)", the find bar open on "id", and a selection from the
    // first line of the notes into the second.
    int32_t after = static_cast<int32_t>(std::strstr(s->draft, "total)") - s->draft) + 6;
    hob_editor_set_selection(ctx, "query", after, after);
    hob_editor_command(ctx, "query", HOB_EDITOR_CMD_FIND);
    std::strcpy(hob_editor_touch(ctx, "query")->query, "id");
    hob_editor_state* notes = hob_editor_touch(ctx, "notes");
    notes->core.anchor = 6;
    notes->core.caret = 27;
  }
  int32_t root = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, root);
  n->width = {HOB_SIZE_GROW, 1};
  n->height = {HOB_SIZE_GROW, 1};
  n->direction = HOB_DIR_COLUMN;
  n->pad_left = n->pad_top = n->pad_right = n->pad_bottom = 16;
  n->gap = 12;
  n->background = hob_theme_color(ctx, HOB_COL_BACKGROUND);
  hob_push_parent(ctx, root);
  hob_editor_opts o = {};
  o.language = "sql";
  o.height = 330;
  o.statement = Band;
  const char* err = std::strstr(s->draft, "status");
  s->marks[0] = {static_cast<int32_t>(err - s->draft), static_cast<int32_t>(err - s->draft) + 6, 7};
  o.marks = s->marks;
  o.mark_count = 1;
  hob_editor(ctx, "query", s->draft, sizeof(s->draft), &o);
  hob_editor_opts p = {};
  p.height = 120;
  hob_editor(ctx, "notes", s->notes, sizeof(s->notes), &p);
  hob_close(ctx);
}

using vantel::testing::Distance;
using vantel::testing::Pixel;

TEST(EditorScreenshot, ADraftDrawsItsLayersInBothThemes) {
  vantel::testing::TempDir dir;
  for (int dark : {1, 0}) {
    const char* keep = getenv("VANTEL_SCREENSHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir.path().string()) +
                       (dark ? "/editor_dark.png" : "/editor_light.png");
    vantel::testing::EnvGuard shot("HOB_SCREENSHOT", path);
    vantel::testing::EnvGuard frames("HOB_SCREENSHOT_FRAMES", "6");
    hob_app_config c = {};
    c.headless = 1;
    c.width = 720;
    c.height = 520;
    c.dark = dark;
    c.accent = HOB_ACCENT_BLUE;
    hob_app* app = hob_app_create(&c);
    ASSERT_NE(app, nullptr);
    hob_ctx* ctx = hob_app_ui(app);
    Scene scene;
    std::memset(scene.draft, 0, sizeof scene.draft);
    std::memcpy(scene.draft, kDraft, sizeof kDraft);
    testing::internal::CaptureStderr();
    int turns = 0;
    while (hob_app_frame(app) && turns < 12) {
      Build(ctx, &scene);
      ++turns;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED) << path;
    hob_app_diag d = {};
    ASSERT_EQ(hob_app_info(app, &d), 1);
    std::vector<uint8_t> px(static_cast<size_t>(d.frame_width) * d.frame_height * 4);
    ASSERT_EQ(hob_app_read_pixels(app, px.data(), d.frame_width, d.frame_height), 1);

    // The band's bar sits one unit right of the gutter on lines 2 to 7 only.
    uint32_t id = hob_id(ctx, "query");
    hob_rect area = hob_rect_of(ctx, id ^ HOB_EDITOR_AREA_SALT).rect;
    hob_editor_metrics m = hob_editor_measure(ctx, 0, 10, 1);
    hob_editor_state* st = hob_editor_touch(ctx, "query");
    float scale = static_cast<float>(d.frame_width) / c.width;
    auto line_mid = [&](int line) {
      return (area.y + 6.0f + (line + 0.5f) * m.line_height - static_cast<float>(st->scroll_y)) *
             scale;
    };
    float bar_x = (area.x + m.gutter + 2.0f) * scale;
    uint32_t band = Pixel(px, d.frame_width, bar_x, line_mid(3));
    uint32_t plain = Pixel(px, d.frame_width, bar_x, line_mid(8));
    EXPECT_GT(Distance(band, plain), 60) << (dark ? "dark" : "light");
    // The error mark tints "status" toward the danger colour.
    float mark_x = (area.x + m.gutter + 8.0f + 35.5f * m.char_width) * scale;
    uint32_t marked = Pixel(px, d.frame_width, mark_x, line_mid(8));
    uint32_t danger = hob_theme_color(ctx, HOB_COL_DANGER);
    EXPECT_LT(Distance(marked, danger), Distance(plain, danger)) << (dark ? "dark" : "light");
    EXPECT_EQ(st->bar_mode, 1);
    hob_app_destroy(app);
  }
}

}  // namespace
