// The twelve colour themes: a neutral Light and Dark pair and ten named palettes, applied by the
// toolkit's theme callback after every theme build.
#include <string.h>

#include "gui/conn_record.h"
#include "hob/widgets/hob_floating.h"

namespace {

struct ThemeRow {
  const char* name;
  int dark;
  uint32_t c[15];  // 0xRRGGBB: background, surface, text, secondary, muted, border, accent, red,
                   // orange, yellow, green, cyan, blue, purple, pink
};

const ThemeRow kThemes[GUI_THEME_COUNT] = {
    {"Light", 0, {}},
    {"Dark", 1, {}},
    {"Tokyo Night",
     1,
     {0x1A1B26, 0x1F2335, 0xC0CAF5, 0xA9B1D6, 0x646E9C, 0x292E42, 0x7AA2F7, 0xF7768E, 0xFF9E64,
      0xE0AF68, 0x9ECE6A, 0x7DCFFF, 0x7AA2F7, 0xBB9AF7, 0xC0A2F7}},
    {"Catppuccin",
     1,
     {0x1E1E2E, 0x262637, 0xCDD6F4, 0xBAC2DE, 0x7F849C, 0x313244, 0xCBA6F7, 0xF38BA8, 0xFAB387,
      0xF9E2AF, 0xA6E3A1, 0x89DCEB, 0x89B4FA, 0xCBA6F7, 0xF5C2E7}},
    {"Catppuccin Latte",
     0,
     {0xEFF1F5, 0xE6E9EF, 0x4C4F69, 0x5C5F77, 0x8C8FA1, 0xCCD0DA, 0x8839EF, 0xD20F39, 0xFE640B,
      0xDF8E1D, 0x40A02B, 0x04A5E5, 0x1E66F5, 0x8839EF, 0xEA76CB}},
    {"Gruvbox",
     1,
     {0x282828, 0x32302F, 0xEBDBB2, 0xD5C4A1, 0x928374, 0x3C3836, 0x83A598, 0xFB4934, 0xFE8019,
      0xFABD2F, 0xB8BB26, 0x8EC07C, 0x83A598, 0xD3869B, 0xD3869B}},
    {"Nord",
     1,
     {0x2E3440, 0x3B4252, 0xECEFF4, 0xD8DEE9, 0x8892A6, 0x434C5E, 0x88C0D0, 0xE07C86, 0xD08770,
      0xEBCB8B, 0xA3BE8C, 0x8FBCBB, 0x81A1C1, 0xB48EAD, 0xC895BF}},
    {"Everforest",
     1,
     {0x2D353B, 0x343F44, 0xD3C6AA, 0xB8AF96, 0x859289, 0x3D484D, 0xA7C080, 0xE67E80, 0xE69875,
      0xDBBC7F, 0xA7C080, 0x83C092, 0x7FBBB3, 0xD699B6, 0xD699B6}},
    {"Kanagawa",
     1,
     {0x1F1F28, 0x2A2A37, 0xDCD7BA, 0xC8C093, 0x7A796F, 0x363646, 0x7E9CD8, 0xE46876, 0xFFA066,
      0xE6C384, 0x98BB6C, 0x7FB4CA, 0x7E9CD8, 0x957FB8, 0xD27E99}},
    {"Rose Pine",
     1,
     {0x191724, 0x1F1D2E, 0xE0DEF4, 0xB9B5D2, 0x6E6A86, 0x26233A, 0xC4A7E7, 0xEB6F92, 0xEA9A97,
      0xF6C177, 0x9CCFD8, 0x7FB3C9, 0x5FA8C4, 0xC4A7E7, 0xEBBCBA}},
    {"Matte Black",
     1,
     {0x121212, 0x1A1A1A, 0xD4D4D4, 0x9A9A9A, 0x6B6B6B, 0x262626, 0xE68E0D, 0xEF5350, 0xE68E0D,
      0xFFC107, 0x8FBF6F, 0x8AA6A6, 0x8AA1C4, 0xB19CD9, 0xC78FBF}},
    {"Osaka Jade",
     1,
     {0x111C18, 0x17251F, 0xC1C497, 0x9AA08A, 0x5F7A69, 0x23372B, 0x2DD5B7, 0xFF5345, 0xE6A04D,
      0xE5C736, 0x63B07A, 0x2DD5B7, 0x6FB5D0, 0xA98EC6, 0xD2689C}},
};

struct ThemeState {
  int selected, applied;
  uint8_t picker_was_open;
  int32_t picker_highlight;
};
ThemeState g_theme = {};

uint32_t Rgb(int r, int g, int b, int a = 255) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Slot, then the dark build's and the light build's value.
struct Neutral {
  int slot;
  uint32_t dark, light;
};
const Neutral kNeutral[] = {
    {1, Rgb(10, 10, 10), Rgb(255, 255, 255)},
    {2, Rgb(10, 10, 10), Rgb(255, 255, 255)},
    {3, Rgb(23, 23, 23), Rgb(255, 255, 255)},
    {4, Rgb(23, 23, 23), Rgb(250, 250, 250)},
    {14, Rgb(23, 23, 23), Rgb(250, 250, 250)},
    {5, Rgb(250, 250, 250), Rgb(10, 10, 10)},
    {6, Rgb(163, 163, 163), Rgb(115, 115, 115)},
    {7, Rgb(115, 115, 115), Rgb(138, 138, 138)},
    {8, Rgb(38, 38, 38), Rgb(229, 229, 229)},
    {9, Rgb(28, 28, 28), Rgb(240, 240, 240)},
    {10, Rgb(64, 64, 64), Rgb(212, 212, 212)},
    {11, Rgb(250, 250, 250), Rgb(23, 23, 23)},
    {12, Rgb(96, 165, 250), Rgb(29, 78, 216)},
    {13, Rgb(59, 130, 246, 51), Rgb(37, 99, 235, 26)},
    {15, Rgb(74, 222, 128), Rgb(22, 163, 74)},
    {16, Rgb(250, 204, 21), Rgb(202, 138, 4)},
    {17, Rgb(239, 68, 68), Rgb(220, 38, 38)},
    {18, Rgb(34, 211, 238), Rgb(8, 145, 178)},
    {25, Rgb(250, 250, 250, 13), Rgb(10, 10, 10, 13)},
    {26, Rgb(250, 250, 250, 20), Rgb(10, 10, 10, 20)},
    {28, Rgb(115, 115, 115), Rgb(163, 163, 163)},
    {35, Rgb(59, 130, 246), Rgb(37, 99, 235)},
};

void ApplyNeutral(hob_theme* t, bool dark) {
  for (const Neutral& n : kNeutral) t->colors[n.slot] = dark ? n.dark : n.light;
}

void ApplyPalette(hob_theme* t, const ThemeRow& row) {
  uint32_t c[15];
  for (int i = 0; i < 15; ++i) c[i] = 0xFF000000u | row.c[i];
  uint32_t* s = t->colors;
  bool dark = row.dark != 0;
  s[1] = s[2] = c[0];
  s[3] = dark ? c[1] : c[0];
  s[4] = c[1];
  s[5] = c[2];
  s[6] = c[3];
  s[7] = c[4];
  s[8] = c[5];
  s[9] = hob_color_mix(c[5], c[0], 0.45f);
  s[10] = s[22] = hob_color_mix(c[5], c[2], 0.25f);
  s[11] = c[6];
  s[12] = c[12];
  s[13] = hob_color_alpha(c[6], dark ? 0.22f : 0.14f);
  s[14] = s[20] = s[24] = c[0];
  s[15] = c[10];
  s[16] = c[9];
  s[17] = c[7];
  s[18] = c[11];
  s[19] = c[6];
  s[21] = c[5];
  s[25] = hob_color_alpha(c[2], 0.06f);
  s[26] = hob_color_alpha(c[2], 0.10f);
  s[28] = hob_color_mix(c[6], c[0], 0.35f);
  const int chart[6] = {12, 8, 11, 13, 9, 14};
  for (int i = 0; i < 6; ++i) s[29 + i] = c[chart[i]];
  s[35] = c[6];
  const int hues[7] = {12, 11, 10, 9, 7, 14, 13};
  for (int i = 0; i < 7; ++i) s[36 + i] = c[hues[i]];
  const int extra[7] = {13, 11, 10, 8, 12, 14, 8};
  for (int i = 0; i < 7; ++i) s[43 + i] = c[extra[i]];
}

int Clamp(int index) { return index >= 0 && index < GUI_THEME_COUNT ? index : 1; }

}  // namespace

void gui_theme_style(hob_theme* t, int32_t dark, void* user) {
  (void)user;
  if (!t) return;
  t->control_radius = 6;
  t->popup_radius = 6;
  t->dialog_radius = 8;
  t->control_height_small = 24;
  t->control_height = 32;
  t->control_height_large = 40;
  const ThemeRow& row = kThemes[Clamp(g_theme.applied)];
  bool build_dark = dark == 1;
  if (g_theme.applied > 1 && (row.dark != 0) == build_dark)
    ApplyPalette(t, row);
  else
    ApplyNeutral(t, build_dark);
}

void gui_theme_install(hob_app* app) {
  hob_ctx* ctx = hob_app_ui(app);
  int start = ctx && hob_get_theme(ctx)->dark ? 1 : 0;
  g_theme.selected = g_theme.applied = start;
  hob_set_theme_callback(app, gui_theme_style, nullptr);
}

void gui_theme_apply(hob_app* app, int index) {
  index = Clamp(index);
  bool changed = index != g_theme.applied;
  g_theme.applied = index;
  hob_ctx* ctx = hob_app_ui(app);
  if (!ctx) return;
  uint8_t dark = static_cast<uint8_t>(kThemes[index].dark);
  if ((hob_get_theme(ctx)->dark != 0) != (dark != 0))
    hob_set_dark_mode(app, dark);  // the rebuild runs the callback
  else if (changed)
    hob_theme_refresh(app);
}

void gui_theme_select(hob_app* app, int index) {
  index = index >= 0 && index < GUI_THEME_COUNT ? index : 1;
  g_theme.selected = index;
  gui_theme_apply(app, index);
}

int gui_theme_selected(void) { return g_theme.selected; }
int gui_theme_applied(void) { return g_theme.applied; }

const char* gui_theme_name(int index) {
  return index >= 0 && index < GUI_THEME_COUNT ? kThemes[index].name : "";
}

void gui_theme_picker_open(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  c->modal[GUI_MODAL_THEME] = 1;
  if (ctx) hob_set_focus(ctx, 0);
}

void gui_theme_picker(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx) return;
  uint8_t* open = &c->modal[GUI_MODAL_THEME];
  bool was_open = g_theme.picker_was_open != 0;
  if (*open && !was_open) g_theme.picker_highlight = g_theme.selected;
  hob_palette_item items[GUI_THEME_COUNT];
  for (int i = 0; i < GUI_THEME_COUNT; ++i) {
    items[i] = hob_palette_item{kThemes[i].name, kThemes[i].dark ? "\xee\x84\x9e" : "\xee\x85\xb8",
                                nullptr, i == g_theme.selected ? "Current" : nullptr};
  }
  // Called while closed too, so the widget animates out and starts fresh on the next opening.
  int picked = hob_command_palette(ctx, open, items, GUI_THEME_COUNT, "Pick a theme",
                                   &g_theme.picker_highlight);
  if (!*open && !was_open) return;
  if (picked >= 0) {
    gui_theme_select(nullptr, picked);
  } else if (*open) {
    int h = g_theme.picker_highlight;
    if (h >= 0 && h < GUI_THEME_COUNT && h != g_theme.applied) gui_theme_apply(nullptr, h);
  } else {
    gui_theme_apply(nullptr, g_theme.selected);  // closed without a choice
  }
  if (!*open) {
    g_theme.picker_was_open = 0;
    hob_set_focus(ctx, c->return_focus);
    return;
  }
  g_theme.picker_was_open = 1;
}
