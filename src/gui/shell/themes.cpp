// The twelve colour themes: a neutral Light and Dark pair and ten named palettes, applied by the
// toolkit's theme callback after every theme build.
#include <stdlib.h>
#include <string.h>

#include "base/assert.h"
#include "gui/conn_record.h"
#include "hob/widgets/hob_floating.h"

namespace {

// Each theme: light or dark, then its fifteen colours as RRGGBB (background, surface, text,
// secondary, muted, border, accent, red, orange, yellow, green, cyan, blue, purple, pink), or "-"
// for the neutral pair's own colours, then its name. The order is the themes' index.
const char kThemeTable[] = R"(
light - Light
dark  - Dark
dark  1A1B26 1F2335 C0CAF5 A9B1D6 646E9C 292E42 7AA2F7 F7768E FF9E64 E0AF68 9ECE6A 7DCFFF 7AA2F7 BB9AF7 C0A2F7 Tokyo Night
dark  1E1E2E 262637 CDD6F4 BAC2DE 7F849C 313244 CBA6F7 F38BA8 FAB387 F9E2AF A6E3A1 89DCEB 89B4FA CBA6F7 F5C2E7 Catppuccin
light EFF1F5 E6E9EF 4C4F69 5C5F77 8C8FA1 CCD0DA 8839EF D20F39 FE640B DF8E1D 40A02B 04A5E5 1E66F5 8839EF EA76CB Catppuccin Latte
dark  282828 32302F EBDBB2 D5C4A1 928374 3C3836 83A598 FB4934 FE8019 FABD2F B8BB26 8EC07C 83A598 D3869B D3869B Gruvbox
dark  2E3440 3B4252 ECEFF4 D8DEE9 8892A6 434C5E 88C0D0 E07C86 D08770 EBCB8B A3BE8C 8FBCBB 81A1C1 B48EAD C895BF Nord
dark  2D353B 343F44 D3C6AA B8AF96 859289 3D484D A7C080 E67E80 E69875 DBBC7F A7C080 83C092 7FBBB3 D699B6 D699B6 Everforest
dark  1F1F28 2A2A37 DCD7BA C8C093 7A796F 363646 7E9CD8 E46876 FFA066 E6C384 98BB6C 7FB4CA 7E9CD8 957FB8 D27E99 Kanagawa
dark  191724 1F1D2E E0DEF4 B9B5D2 6E6A86 26233A C4A7E7 EB6F92 EA9A97 F6C177 9CCFD8 7FB3C9 5FA8C4 C4A7E7 EBBCBA Rose Pine
dark  121212 1A1A1A D4D4D4 9A9A9A 6B6B6B 262626 E68E0D EF5350 E68E0D FFC107 8FBF6F 8AA6A6 8AA1C4 B19CD9 C78FBF Matte Black
dark  111C18 17251F C1C497 9AA08A 5F7A69 23372B 2DD5B7 FF5345 E6A04D E5C736 63B07A 2DD5B7 6FB5D0 A98EC6 D2689C Osaka Jade
)";

// The neutral Light and Dark builds: slot, then the dark build's and the light build's colour as
// AARRGGBB.
const char kNeutralTable[] = R"(
 1 FF0A0A0A FFFFFFFF
 2 FF0A0A0A FFFFFFFF
 3 FF171717 FFFFFFFF
 4 FF171717 FFFAFAFA
14 FF171717 FFFAFAFA
 5 FFFAFAFA FF0A0A0A
 6 FFA3A3A3 FF737373
 7 FF737373 FF8A8A8A
 8 FF262626 FFE5E5E5
 9 FF1C1C1C FFF0F0F0
10 FF404040 FFD4D4D4
11 FFFAFAFA FF171717
12 FF60A5FA FF1D4ED8
13 333B82F6 1A2563EB
15 FF4ADE80 FF16A34A
16 FFFACC15 FFCA8A04
17 FFEF4444 FFDC2626
18 FF22D3EE FF0891B2
25 0DFAFAFA 0D0A0A0A
26 14FAFAFA 140A0A0A
28 FF737373 FFA3A3A3
35 FF3B82F6 FF2563EB
)";

// Parses two text tables into colour themes and writes the active one into the toolkit's colour
// slots. gui_theme_install registers gui_theme_style, which runs on theme builds and reads
// g_theme.applied, so gui_theme_apply stores the new index before it asks for a rebuild.
// g_theme.selected is the committed choice, while applied may run ahead of it as a preview. The
// picker applies the highlighted row while it is open, commits a pick through gui_theme_select,
// and goes back to the selected theme when closed without one.
constexpr int kPaletteSize = 15;
constexpr int kNeutralMax = 32;

// A neutral row leaves c at zero, since its colours come from the neutral table instead.
struct ThemeRow {
  const char* name;
  int dark;
  bool neutral;
  uint32_t c[kPaletteSize];  // 0xRRGGBB in the table's order
};

struct Neutral {
  int slot;
  uint32_t dark, light;
};

// Words of one table line, cut in place.
int SplitWords(char* line, char** words, int cap, char** rest) {
  int n = 0;
  char* next = line;
  // Stops after cap words and hands back the uncut remainder, which is how a name with a space,
  // such as "Tokyo Night", survives in one piece.
  while (n < cap) {
    char* w = strtok_r(n == 0 ? line : nullptr, " ", &next);
    if (!w) break;
    words[n++] = w;
  }
  *rest = next;
  return n;
}

uint32_t Hex(const char* word) { return static_cast<uint32_t>(strtoul(word, nullptr, 16)); }

// The two tables read once; theme names point into the tables' own copy.
struct Tables {
  char themes_text[sizeof kThemeTable];
  char neutral_text[sizeof kNeutralTable];
  ThemeRow themes[GUI_THEME_COUNT] = {};
  Neutral neutral[kNeutralMax] = {};
  int neutral_count = 0;
  Tables() {
    // sizeof counts the closing zero, so the copies are complete strings. Copies are needed
    // because strtok_r writes into the text it cuts and the tables are const.
    memcpy(themes_text, kThemeTable, sizeof kThemeTable);
    memcpy(neutral_text, kNeutralTable, sizeof kNeutralTable);
    ReadThemes();
    ReadNeutral();
  }
  void ReadThemes() {
    int count = 0;
    // The line loop keeps its own position, separate from the one in SplitWords; sharing one would
    // lose the remaining lines as soon as a line is cut into words. strtok_r also skips the empty
    // line at the start of the table.
    char* next = nullptr;
    for (char* line = strtok_r(themes_text, "\n", &next); line;
         line = strtok_r(nullptr, "\n", &next)) {
      VANTEL_ASSERT(count < GUI_THEME_COUNT, "the theme table holds GUI_THEME_COUNT rows");
      ThemeRow& row = themes[count++];
      char* w[2] = {};
      char* rest = nullptr;
      SplitWords(line, w, 2, &rest);
      row.dark = strcmp(w[0], "dark") == 0;
      row.neutral = strcmp(w[1], "-") == 0;
      if (!row.neutral) {
        // The first colour was already cut off as the test for "-", so the other fourteen are read
        // here and land in c[1] to c[14].
        row.c[0] = Hex(w[1]);
        char* hex[kPaletteSize - 1] = {};
        SplitWords(rest, hex, kPaletteSize - 1, &rest);
        for (int i = 1; i < kPaletteSize; ++i) row.c[i] = Hex(hex[i - 1]);
      }
      row.name = rest;
    }
    VANTEL_ASSERT(count == GUI_THEME_COUNT, "the theme table holds GUI_THEME_COUNT rows");
  }
  void ReadNeutral() {
    char* next = nullptr;
    for (char* line = strtok_r(neutral_text, "\n", &next); line;
         line = strtok_r(nullptr, "\n", &next)) {
      VANTEL_ASSERT(neutral_count < kNeutralMax, "the neutral table fits its rows");
      char* w[3] = {};
      char* rest = nullptr;
      SplitWords(line, w, 3, &rest);
      neutral[neutral_count++] = Neutral{atoi(w[0]), Hex(w[1]), Hex(w[2])};
    }
  }
};

const Tables& Read() {
  // Built on the first call and kept for the whole run. Theme names point into this object's own
  // text, so it must stay in place and not be copied.
  static const Tables tables;
  return tables;
}

const ThemeRow& Theme(int index) { return Read().themes[index]; }

// selected is the committed theme and applied the one being drawn; they differ while the picker
// previews. picker_was_open holds the previous call's state, so opening and closing can be told
// from staying open.
struct ThemeState {
  int selected, applied;
  uint8_t picker_was_open;
  int32_t picker_highlight;
};
ThemeState g_theme = {};

// Writes just the slots listed in the table; the others keep the colours the toolkit's own build
// gave them.
void ApplyNeutral(hob_theme* t, bool dark) {
  const Tables& tables = Read();
  for (int i = 0; i < tables.neutral_count; ++i) {
    const Neutral& n = tables.neutral[i];
    t->colors[n.slot] = dark ? n.dark : n.light;
  }
}

void ApplyPalette(hob_theme* t, const ThemeRow& row) {
  uint32_t c[15];
  // The table has no alpha, so each colour is made opaque here: 1A1B26 becomes FF1A1B26.
  for (int i = 0; i < 15; ++i) c[i] = 0xFF000000u | row.c[i];
  uint32_t* s = t->colors;
  bool dark = row.dark != 0;
  s[1] = s[2] = c[0];
  // Dark palettes lift this slot to the surface colour, while light ones keep it equal to the
  // background.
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
  // Positions in the palette, filling slots 29 to 34 with blue, orange, cyan, purple, yellow and
  // pink.
  const int chart[6] = {12, 8, 11, 13, 9, 14};
  for (int i = 0; i < 6; ++i) s[29 + i] = c[chart[i]];
  s[35] = c[6];
  // Slots 36 to 42 in order: blue, cyan, green, yellow, red, pink, purple.
  const int hues[7] = {12, 11, 10, 9, 7, 14, 13};
  for (int i = 0; i < 7; ++i) s[36 + i] = c[hues[i]];
  // Slots 43 to 49 in order: purple, cyan, green, orange, blue, pink, and orange again.
  const int extra[7] = {13, 11, 10, 8, 12, 14, 8};
  for (int i = 0; i < 7; ++i) s[43 + i] = c[extra[i]];
}

// An index out of range becomes 1, the neutral Dark theme, not the nearest end: both -1 and 40
// give 1.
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
  const ThemeRow& row = Theme(Clamp(g_theme.applied));
  bool build_dark = dark == 1;
  // A palette is used just for a build of its own brightness. With Nord applied, a light build
  // gets the neutral light colours, so dark palette colours do not end up in a light theme.
  if (!row.neutral && (row.dark != 0) == build_dark)
    ApplyPalette(t, row);
  else
    ApplyNeutral(t, build_dark);
}

void gui_theme_install(hob_app* app) {
  hob_ctx* ctx = hob_app_ui(app);
  // Starts on the neutral theme that matches the toolkit's current mode, 0 for Light and 1 for
  // Dark; without a context it starts on Light.
  int start = ctx && hob_get_theme(ctx)->dark ? 1 : 0;
  g_theme.selected = g_theme.applied = start;
  hob_set_theme_callback(app, gui_theme_style, nullptr);
}

void gui_theme_apply(hob_app* app, int index) {
  index = Clamp(index);
  bool changed = index != g_theme.applied;
  // Stored before the toolkit is asked to rebuild, because gui_theme_style reads it during that
  // rebuild.
  g_theme.applied = index;
  hob_ctx* ctx = hob_app_ui(app);
  if (!ctx) return;
  uint8_t dark = static_cast<uint8_t>(Theme(index).dark);
  // Going from Light to Nord flips the mode, and that rebuild already paints the palette. Going
  // from Nord to Gruvbox stays dark, so it needs the explicit refresh. Applying the same theme
  // again in the same mode does neither.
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
  return index >= 0 && index < GUI_THEME_COUNT ? Theme(index).name : "";
}

void gui_theme_picker_open(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // Remembered before the focus is cleared, so that gui_theme_picker can give it back on closing.
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  c->modal[GUI_MODAL_THEME] = 1;
  if (ctx) hob_set_focus(ctx, 0);
}

void gui_theme_picker(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx) return;
  uint8_t* open = &c->modal[GUI_MODAL_THEME];
  bool was_open = g_theme.picker_was_open != 0;
  // Done just on the opening frame; repeating it would pull the highlight back to the selected row
  // on every frame.
  if (*open && !was_open) g_theme.picker_highlight = g_theme.selected;
  hob_palette_item items[GUI_THEME_COUNT];
  for (int i = 0; i < GUI_THEME_COUNT; ++i) {
    items[i] = hob_palette_item{Theme(i).name, Theme(i).dark ? "\xee\x84\x9e" : "\xee\x85\xb8",
                                nullptr, i == g_theme.selected ? "Current" : nullptr};
  }
  // Called while closed too, so the widget animates out and starts fresh on the next opening.
  int picked = hob_command_palette(ctx, open, items, GUI_THEME_COUNT, "Pick a theme",
                                   &g_theme.picker_highlight);
  // Closed now and on the last call: leaving here keeps the code below from reverting the theme
  // and moving the focus on each idle frame.
  if (!*open && !was_open) return;
  if (picked >= 0) {
    gui_theme_select(nullptr, picked);
  } else if (*open) {
    // Previews the highlighted row without touching selected, so closing the picker can still
    // return to the old theme.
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
