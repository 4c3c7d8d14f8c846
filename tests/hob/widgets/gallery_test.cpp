// The widget gallery drawn by the headless application in the dark and the light theme and saved
// as PNG: button variants and sizes, chips, key caps, toggles and a striped sortable table. Set
// VANTEL_GALLERY_DIR to keep the pictures.
#include <gtest/gtest.h>
// A private copy of the PNG reader for this file (the library keeps its writer static too).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hob/host/hob_app.h"
#include "hob/host/host_internal.h"
#include "test_env.h"
#include "widget_fixture.h"

namespace {

// Draws a page of widgets in a headless application, once dark and once light, and checks the
// result through pixels, the saved PNG and the texts that were drawn. Shoot runs the frames with
// Build, reads the pixels back and then has the application write the file, which the test decodes
// and compares byte for byte. Gallery holds the values the widgets point at and the strings
// collected by Tap, so it must outlive the application that Shoot creates.
struct Gallery {
  uint8_t wrap = 1, mixed = 0, dark_switch = 1, off = 0;
  hob_sort_state sort{1, 0};
  // Emptied at the start of each pass in Shoot, so texts from earlier passes don't pile up.
  std::vector<std::string> taps;
};

void Buttons(hob_ctx* ctx) {
  hob_box_desc row{};
  row.gap = 10.0f;
  hob_row_begin(ctx, &row);
  const char* names[] = {"Secondary", "Primary", "Outline", "Ghost", "Danger", "Link"};
  // Variants count from 1 while the names count from 0: variant 6 takes names[5], "Link".
  for (uint32_t v = 1; v <= 6; v++) {
    hob_button_opts o{};
    o.variant = v;
    hob_button(ctx, names[v - 1], &o);
  }
  hob_close(ctx);
  hob_row_begin(ctx, &row);
  const char* sizes[] = {"Small", "Medium", "Large"};
  // Medium is the plain 0 that a zeroed options struct already holds; only Small and Large have
  // codes of their own.
  const int32_t size_codes[] = {HOB_BUTTON_SMALL, 0, HOB_BUTTON_LARGE};
  for (int32_t s = 1; s <= 3; s++) {
    hob_button_opts o{};
    o.size = size_codes[s - 1];
    o.variant = HOB_BUTTON_PRIMARY;
    o.leading_icon = "\xEE\x84\xBD";  // plus
    hob_button(ctx, sizes[s - 1], &o);
  }
  hob_button_opts o{};
  o.loading = 1;
  hob_button(ctx, "Loading", &o);
  // The struct is reused, so it is cleared here; otherwise the disabled button would be loading
  // too.
  o = {};
  o.disabled = 1;
  hob_button(ctx, "Disabled", &o);
  o = {};
  o.tooltip = "Copy";
  hob_icon_button(ctx, "\xEE\x82\x9E", &o);
  // Not cleared this time: only the variant and the tooltip change between the two icon buttons.
  o.variant = HOB_BUTTON_OUTLINE;
  o.tooltip = "Settings";
  hob_icon_button(ctx, "\xEE\x85\x9A", &o);
  hob_close(ctx);
}

void Chips(hob_ctx* ctx) {
  hob_box_desc row{};
  row.gap = 8.0f;
  hob_row_begin(ctx, &row);
  const char* tones[] = {"Neutral", "Info", "Success", "Warning", "Danger", "Violet"};
  for (uint32_t t = 0; t < 6; t++) {
    hob_chip_opts c{};
    c.tone = t;
    // Tones 0, 2 and 4 get a dot: Neutral, Success and Danger.
    c.dot = t % 2 == 0;
    hob_chip(ctx, tones[t], &c);
  }
  hob_chip_opts solid{};
  solid.tone = 8;
  solid.solid = 1;
  hob_chip(ctx, "Solid", &solid);
  hob_kbd(ctx, "Ctrl Shift P");
  hob_kbd(ctx, "Ctrl Enter");
  hob_close(ctx);
}

void Toggles(hob_ctx* ctx, Gallery* g) {
  hob_box_desc row{};
  row.gap = 24.0f;
  hob_row_begin(ctx, &row);
  hob_checkbox(ctx, "Wrap lines", &g->wrap, nullptr);
  hob_toggle_opts m{};
  m.mixed = 1;
  // Starts at 1 again on every build, so a toggle written here would not last beyond the frame.
  uint8_t on = 1;
  hob_checkbox(ctx, "Some tables", &on, &m);
  // Shares its flag with the Autocommit switch below, so the two show the same state and a change
  // to one would change both.
  hob_checkbox(ctx, "Read only", &g->off, nullptr);
  hob_switch(ctx, "Dark mode", &g->dark_switch, nullptr);
  hob_switch(ctx, "Autocommit", &g->off, nullptr);
  hob_close(ctx);
}

void Table(hob_ctx* ctx, Gallery* g) {
  static const hob_table_col cols[] = {
      {"Table", {}, HOB_TEXT_ALIGN_START, 1},
      {"Rows", {HOB_SIZE_FIXED, 120.0f}, HOB_TEXT_ALIGN_RIGHT, 1},
      {"Size", {HOB_SIZE_FIXED, 120.0f}, HOB_TEXT_ALIGN_RIGHT, 1},
      {"Schema", {}, HOB_TEXT_ALIGN_START, 0},
  };
  const char* rows[][4] = {{"users", "12,408", "2.1 MB", "public"},
                           {"orders", "98,112", "14.7 MB", "public"},
                           {"invoices", "4,005", "880 KB", "billing"},
                           {"sessions", "310,554", "41.0 MB", "auth"}};
  hob_table_opts o{};
  o.sort = &g->sort;
  o.striped = 1;
  hob_table_begin_cols(ctx, "tables", cols, 4, &o);
  for (int32_t r = 0; r < 4; r++) {
    hob_table_row(ctx, r == 2);
    // Cells are filled in column order; each row supplies four, matching the column count given to
    // hob_table_begin_cols.
    for (const char* cell : rows[r]) hob_table_next_cell(ctx, cell);
  }
  hob_table_end(ctx);
}

void Build(hob_ctx* ctx, Gallery* g) {
  hob_box_desc page{};
  page.width = {HOB_SIZE_GROW, 1.0f};
  page.height = {HOB_SIZE_GROW, 1.0f};
  page.padding = 24.0f;
  page.gap = 18.0f;
  page.background = HOB_TOKEN(HOB_COL_BACKGROUND);
  hob_column_begin(ctx, &page);
  hob_label(ctx, "Widgets");
  Buttons(ctx);
  Chips(ctx);
  Toggles(ctx, g);
  Table(ctx, g);
  hob_close(ctx);
}

// Copies exactly len bytes into a string of its own, so the list does not depend on a terminator
// or on how long the tapped text lives.
void Tap(void* user, const hob_text_tap_info* info) {
  static_cast<Gallery*>(user)->taps.emplace_back(info->text, static_cast<size_t>(info->len));
}

// Draws the gallery, saves it through the application's own screenshot and returns its pixels.
std::vector<uint8_t> Shoot(int32_t dark, const std::string& path, Gallery* g) {
  hob_app_config c{};
  c.headless = 1;
  c.width = 900;
  c.height = 560;
  c.dark = dark;
  c.accent = HOB_ACCENT_BLUE;
  hob_app* app = hob_app_create(&c);
  // ASSERT macros need a function returning void, so a failure is recorded here and an empty
  // vector returned, which the caller asserts against.
  EXPECT_NE(app, nullptr);
  if (!app) return {};
  hob_set_text_tap(hob_app_ui(app), Tap, g);
  for (int32_t i = 0; i < 3; i++) {
    g->taps.clear();
    hob_app_frame(app);
    Build(hob_app_ui(app), g);
  }
  hob_app_render(app);  // the last built frame
  const hob_draw_list* dl = hob_get_draw_list(hob_app_ui(app));
  // Four bytes per pixel: 900 by 560 gives 2,016,000. The cast comes first so that the whole
  // product is computed in size_t.
  std::vector<uint8_t> pixels(static_cast<size_t>(dl->width) * dl->height * 4);
  EXPECT_EQ(hob_app_read_pixels(app, pixels.data(), dl->width, dl->height), 1);
  app->screenshot_path = strdup(path.c_str());  // freed with the application
  testing::internal::CaptureStderr();
  EXPECT_EQ(hob_app_take_screenshot(app), 1);
  // The match is exact, so any other message on stderr during the save fails the test too.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hob: saved " + path + "\n");
  hob_app_destroy(app);
  return pixels;
}

TEST(Gallery, DarkAndLightScreenshots) {
  vantel::testing::TempDir dir;
  const char* keep = std::getenv("VANTEL_GALLERY_DIR");
  std::set<uint32_t> backgrounds;
  for (int32_t dark : {1, 0}) {
    Gallery g;
    std::string name = dark ? "gallery-dark.png" : "gallery-light.png";
    // An empty variable counts as unset; otherwise the path would become "/gallery-dark.png".
    std::string path = ((keep && *keep) ? std::string(keep) : dir.path().string()) + "/" + name;
    std::vector<uint8_t> pixels = Shoot(dark, path, &g);
    ASSERT_FALSE(pixels.empty());
    int32_t w = 0, h = 0, n = 0;
    // Asking for 4 channels gives RGBA whatever the file stores, the same layout as the pixels
    // read back.
    unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 560);
    EXPECT_EQ(std::vector<uint8_t>(png, png + pixels.size()), pixels);
    stbi_image_free(png);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      // Packs red, green and blue into one number and leaves alpha out: 255, 0, 128 becomes
      // 0xFF0080.
      colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    }
    EXPECT_GT(colours.size(), 50u);  // text, fills, borders: not a blank frame
    // The first pixel is the top left corner, inside the page's 24-unit padding, so it shows the
    // bare background.
    backgrounds.insert(pixels[0] << 16 | pixels[1] << 8 | pixels[2]);
    // Samples from every group of widgets. The comparison is with whole strings, so "Ctrl" is
    // found only because a key cap chord is drawn as separate texts.
    for (const char* t :
         {"Primary", "Large", "Warning", "Ctrl", "Dark mode", "Rows", "orders", "310,554"}) {
      EXPECT_NE(std::find(g.taps.begin(), g.taps.end(), t), g.taps.end()) << t;
    }
  }
  EXPECT_EQ(backgrounds.size(), 2u);  // dark and light differ
}

}  // namespace
