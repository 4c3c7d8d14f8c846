// A wide PostgreSQL result in the real window: whatever moves the grid sideways (Shift+Right to
// the last column, back to the first, the wheel, a column resize), every drawn cell sits under the
// header of its own column, read back from the drawn text.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "hob/core/hob.h"
#include "sdl_pointer.h"
#include "support/display_lock.h"
#include "support/test_env.h"

namespace {

constexpr int kColumns = 30;

std::string Name(const char* prefix, int k) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%02d", prefix, k);
  return b;
}

// SELECT 'v01' AS c01, ... for three rows.
std::string WideQuery() {
  std::string q = "SELECT ";
  for (int k = 1; k <= kColumns; ++k) {
    if (k > 1) q += ", ";
    q += "'" + Name("v", k) + "' || g AS \"" + Name("c", k) + "\"";
  }
  return q + " FROM generate_series(1, 3) AS g;";
}

struct Drawn {
  std::string text;
  float x, y, w;
};

// The texts drawn inside the results grid (its rectangle of the frame before).
std::vector<Drawn> Taps(hob_ctx* ui) {
  std::vector<Drawn> out;
  const gui_conn* c = g_gui.shown;
  if (!c || !c->results.store.grid_id) return out;
  hob_prev_rect g = hob_rect_of(ui, c->results.store.grid_id);
  if (!g.known) return out;
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    hob_tap_item t = gui_test_tap_get(i);
    if (t.x >= g.rect.x && t.x < g.rect.x + g.rect.w && t.y >= g.rect.y &&
        t.y < g.rect.y + g.rect.h)
      out.push_back({t.text, t.x, t.y, t.w});
  }
  return out;
}

// The headers and the first row's cells of the wide result as drawn.
struct Screen {
  std::vector<Drawn> headers, cells;
};

Screen Read(const std::vector<Drawn>& taps) {
  Screen s;
  for (const auto& t : taps) {
    if (t.text.size() == 3 && t.text[0] == 'c' && isdigit(t.text[1])) s.headers.push_back(t);
    if (t.text.size() == 4 && t.text[0] == 'v' && t.text[3] == '1') s.cells.push_back(t);
  }
  return s;
}

// Every drawn cell's nearest header (by left edge) is its own column's, and at least
// `min_columns` columns are drawn; the failures as text.
std::string Misplaced(const Screen& s, size_t min_columns) {
  std::string out;
  if (s.cells.size() < min_columns)
    out += "only " + std::to_string(s.cells.size()) + " cells drawn; ";
  for (const auto& cell : s.cells) {
    const Drawn* best = nullptr;
    for (const auto& h : s.headers)
      if (!best || std::fabs(h.x - cell.x) < std::fabs(best->x - cell.x)) best = &h;
    std::string want = "c" + cell.text.substr(1, 2);
    if (!best || best->text != want || std::fabs(best->x - cell.x) > 16.0f)
      out += cell.text + " under " + (best ? best->text : "no header") + "; ";
  }
  return out;
}

using vantel::testing::PushButton;
using vantel::testing::PushMotion;

bool HasText(const Screen& s, const std::string& cell) {
  for (const auto& c : s.cells)
    if (c.text == cell) return true;
  return false;
}

TEST(GridColumnsDisplay, CellsStayUnderTheirHeadersWhateverScrolls) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  vantel::testing::DisplayLock lock(display);
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  setenv("HOB_RENDERER", "software", 1);
  setenv("HOB_SCALE", "1", 1);
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);

  // Each step feeds input on one frame and checks the drawn text a few frames later.
  struct Step {
    std::string name;
    std::function<void(hob_ctx*, const Screen&)> act;
    std::function<bool(const Screen&)> shown;
  };
  hob_ctx* ui_seen = nullptr;
  float resize_x = 0, resize_y = 0, moved_x = 0;
  std::string moved;  // the header right of the dragged border
  std::vector<Step> steps;
  auto key = [](hob_ctx* ui, int k, int mods) {
    gui_test_key(ui, k, 1, mods);
    gui_test_key(ui, k, 0, mods);
  };
  steps.push_back({"click the first cell",
                   [](hob_ctx*, const Screen& s) {
                     for (const auto& c : s.cells)
                       if (c.text == "v011") {
                         PushMotion(c.x + 4, c.y + 4);
                         PushButton(c.x + 4, c.y + 4, true);
                         PushButton(c.x + 4, c.y + 4, false);
                       }
                   },
                   [&ui_seen](const Screen&) {
                     const gui_conn* c = g_gui.shown;
                     return c && hob_focused_id(ui_seen) == c->results.store.grid_id &&
                            c->results.cur_col == 0;
                   }});
  for (int k = 1; k < kColumns; ++k)
    steps.push_back({"Shift+Right " + std::to_string(k),
                     [key](hob_ctx* ui, const Screen&) { key(ui, HOB_KEY_RIGHT, HOB_MOD_SHIFT); },
                     nullptr});
  steps.back().shown = [](const Screen& s) { return HasText(s, "v301"); };
  // Home goes to the first row; "0" is the grid's key for the first column.
  steps.push_back({"0", [key](hob_ctx* ui, const Screen&) { key(ui, HOB_KEY_0, 0); },
                   [](const Screen& s) { return HasText(s, "v011"); }});
  steps.push_back({"hover the grid",
                   [](hob_ctx*, const Screen& s) {
                     if (!s.cells.empty()) PushMotion(s.cells[0].x, s.cells[0].y);
                   },
                   nullptr});
  // Wheel notches to the right, through the window system's event queue as a mouse sends them.
  steps.push_back({"wheel",
                   [](hob_ctx*, const Screen&) {
                     for (int i = 0; i < 12; ++i) {
                       SDL_Event e{};
                       e.type = SDL_MOUSEWHEEL;
                       e.wheel.x = 1;
                       e.wheel.preciseX = 1.0f;
                       e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
                       (void)SDL_PushEvent(&e);
                     }
                   },
                   [](const Screen& s) { return !HasText(s, "v011"); }});
  steps.push_back({"press a resize handle",
                   [&](hob_ctx*, const Screen& s) {
                     // The handle straddles the border left of the second drawn header.
                     if (s.headers.size() < 3) return;
                     const Drawn& h = s.headers[1];
                     moved = h.text;
                     moved_x = h.x;
                     resize_x = h.x - 12.0f;
                     resize_y = h.y + 4.0f;
                     PushMotion(resize_x, resize_y);
                     PushButton(resize_x, resize_y, true);
                   },
                   nullptr});
  steps.push_back(
      {"drag it wider",
       [&resize_x, &resize_y](hob_ctx*, const Screen&) { PushMotion(resize_x + 140.0f, resize_y); },
       nullptr});
  steps.push_back({"release it",
                   [&](hob_ctx*, const Screen&) { PushButton(resize_x + 140.0f, resize_y, false); },
                   [&moved, &moved_x](const Screen& s) {
                     for (const auto& h : s.headers)
                       if (h.text == moved) return h.x > moved_x + 100.0f;
                     return false;
                   }});

  vantel::app::runOptions o;
  o.args = {url};
  bool ran = false;
  size_t at = 0;
  int frames = 0;
  Screen last;
  bool checked = true;
  std::vector<std::string> failures;
  o.onReady = [&ui_seen](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    ui_seen = ui;
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    Screen s = Read(Taps(ui));
    gui_test_tap_clear();
    // A smooth scroll moves the grid over several frames: a step is checked once it stands still.
    bool still = s.headers.size() == last.headers.size();
    for (size_t k = 0; still && k < s.headers.size(); ++k)
      still = s.headers[k].text == last.headers[k].text && s.headers[k].x == last.headers[k].x;
    last = s;
    hob_request_wakeup(ui, 0.02f);  // frames keep coming while the steps wait for their state
    if (!ran) {
      if (gui_debug_conn_open_count() > 0 && !gui_debug_busy()) {
        ran = gui_draft_open_text(WideQuery().c_str(), "");
        gui_command_run(ui, 1);  // Run query
      }
      return true;
    }
    if (gui_debug_busy() || s.headers.empty()) return true;
    if (at > 0 && !checked) {
      const Step& done = steps[at - 1];
      if (++frames < 3 || !still || (done.shown && !done.shown(s))) {
        if (frames < 600) return true;
        failures.push_back(done.name + ": never shown");
        return false;
      }
      std::string bad = Misplaced(s, 3);
      if (!bad.empty()) failures.push_back("after " + done.name + ": " + bad);
      checked = true;
    }
    if (at == steps.size()) return false;
    steps[at].act(ui, s);
    ++at;
    frames = 0;  // the input's frame, the frame that draws it, and one more
    checked = false;
    return true;
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(at, steps.size());
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
