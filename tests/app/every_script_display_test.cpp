// Hebrew, Arabic, CJK and emoji values in the real window, with the system's fallback fonts as
// start-up finds them: in the results grid and in the SQL editor every glyph quad of the drawn
// list is a real glyph with ink (no notdef box), the Hebrew word's letters stand right to left
// and the Arabic word is joined. The last frame checked is written as a screenshot.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "hob/core/hob.h"
#include "hob/core/hob_text.h"
#include "hob/core/text_internal.h"
#include "support/display_lock.h"
#include "support/glyph_quads.h"
#include "support/test_env.h"

namespace {

const std::string kHebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";          // שלום
const std::string kArabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // مرحبا
const std::string kCjk = "\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93";         // 数据库
const std::string kEmoji = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89";           // 😀🎉
const std::string kWords[] = {kHebrew, kArabic, kCjk, kEmoji};

std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
    uint32_t cp = 0;
    i += hob_utf8_decode(s.data() + i, static_cast<int32_t>(s.size()) - i, &cp);
    out.push_back(cp);
  }
  return out;
}

using Quad = vantel::testing::GlyphQuad;
using vantel::testing::GlyphQuads;

struct Drawn {
  std::string text;
  float x, y, w, h;
  bool inGrid;
};

std::vector<Drawn> Taps(hob_ctx* ui) {
  std::vector<Drawn> out;
  hob_prev_rect g{};
  if (const gui_conn* c = g_gui.shown; c && c->results.store.grid_id)
    g = hob_rect_of(ui, c->results.store.grid_id);
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    hob_tap_item t = gui_test_tap_get(i);
    bool grid = g.known && t.x >= g.rect.x && t.x < g.rect.x + g.rect.w && t.y >= g.rect.y &&
                t.y < g.rect.y + g.rect.h;
    out.push_back({t.text, t.x, t.y, t.w, t.h, grid});
  }
  return out;
}

// The quads whose centre lies in the drawn text's box, left to right.
std::vector<Quad> QuadsOf(const std::vector<Quad>& quads, const Drawn& d) {
  std::vector<Quad> in;
  for (const Quad& q : quads) {
    float cx = q.x + q.w * 0.5f, cy = q.y + q.h * 0.5f;
    if (cx >= d.x - 1 && cx <= d.x + d.w + 1 && cy >= d.y - 1 && cy <= d.y + d.h + 1)
      in.push_back(q);
  }
  std::sort(in.begin(), in.end(), [](const Quad& a, const Quad& b) { return a.x < b.x; });
  return in;
}

// Each word's drawn text in the grid (the cell) or elsewhere (the editor's string literal), in
// the words' order; fewer when one is not drawn.
std::vector<const Drawn*> Find(const std::vector<Drawn>& taps, bool grid) {
  std::vector<const Drawn*> out;
  for (const auto& w : kWords) {
    for (const Drawn& d : taps) {
      if (d.inGrid != grid) continue;
      if (grid ? d.text == w : d.text == "'" + w + "'") {
        out.push_back(&d);
        break;
      }
    }
  }
  return out;
}

// What is wrong with one drawn text holding `word`, or empty.
std::string Check(hob_ctx* ui, const std::vector<Quad>& quads, const Drawn& d,
                  const std::string& word) {
  std::vector<Quad> in = QuadsOf(quads, d);
  std::string where = (d.inGrid ? "grid \"" : "editor \"") + d.text + "\": ";
  std::string bad;
  for (const Quad& q : in) {
    if (q.glyph == 0) bad += "notdef box; ";
    if (!q.ink) bad += "glyph " + std::to_string(q.glyph) + " without ink; ";
  }
  std::vector<uint32_t> cps = CodePoints(word);
  // The word's own letters among the quads, as logical indices in visual order.
  std::vector<int> order;
  int letters = 0;
  for (const Quad& q : in) {
    for (size_t k = 0; k < cps.size(); ++k) {
      uint32_t g = 0;
      if (hob_font_pick(ui, q.font, cps[k], &g) == q.font && g != 0 && g == q.glyph) {
        order.push_back(static_cast<int>(k));
        break;
      }
    }
    uint32_t quote = 0;  // the editor draws a string literal with its quotes
    if (!(hob_font_pick(ui, q.font, '\'', &quote) == q.font && quote == q.glyph)) ++letters;
  }
  if (word == kHebrew) {
    if (order != std::vector<int>{3, 2, 1, 0}) bad += "Hebrew letters not right to left; ";
  } else if (word == kArabic) {
    // Joined letters take contextual forms: not every quad is the glyph its code point maps to.
    if (letters < 5 || order.size() == static_cast<size_t>(letters))
      bad += "Arabic letters not joined; ";
  } else if (static_cast<size_t>(letters) < cps.size()) {
    bad += "only " + std::to_string(letters) + " glyphs drawn; ";
  }
  return bad.empty() ? "" : where + bad;
}

TEST(EveryScriptDisplay, GridAndEditorDrawEveryScriptWithRealGlyphs) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  const std::string db = (tmp / "words.sqlite").string();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  std::string fill = "CREATE TABLE words(id INTEGER PRIMARY KEY, word TEXT);";
  for (const auto& w : kWords) fill += "INSERT INTO words(word) VALUES ('" + w + "');";
  ASSERT_EQ(sqlite3_exec(handle, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(handle);
  setenv("HOB_RENDERER", "software", 1);
  setenv("HOB_SCALE", "1", 1);
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);

  std::string query = "SELECT word FROM words WHERE word IN (";
  for (const auto& w : kWords) query += std::string(&w == &kWords[0] ? "" : ", ") + "'" + w + "'";
  query += ") ORDER BY id;";

  vantel::app::runOptions o;
  o.args = {db};
  bool ran = false, ready = false, checked = false;
  int frames = 0;
  std::vector<std::string> failures;
  const std::string shot = (tmp / "scripts.png").string();
  o.onReady = [](hob_app*, hob_ctx* ui) { gui_test_tap_install(ui); };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    if (checked || ++frames > 3000) return false;
    std::vector<Drawn> taps = Taps(ui);
    gui_test_tap_clear();
    hob_request_wakeup(ui, 0.02f);
    if (!ran) {
      if (gui_debug_conn_open_count() > 0 && !gui_debug_busy()) {
        ran = gui_draft_open_text(query.c_str(), "");
        gui_command_run(ui, 1);  // Run query
      }
      return true;
    }
    ready = !gui_debug_busy() && Find(taps, true).size() == 4 && Find(taps, false).size() == 4;
    return true;
  };
  // Once the last frame showed every word, this frame is drawn into the screenshot, and its
  // draw list and texts are checked.
  o.onPostFrame = [&](hob_app* app, hob_ctx* ui) {
    if (!ready || checked) return;
    gui_test_tap_clear();
    checked = gui_save_screenshot(app, shot.c_str()) == 1;
    std::vector<Drawn> taps = Taps(ui);
    std::vector<const Drawn*> cells = Find(taps, true), code = Find(taps, false);
    if (cells.size() != 4 || code.size() != 4) {
      failures.push_back("the words left the screen");
      return;
    }
    std::vector<Quad> quads = GlyphQuads(ui);
    for (size_t k = 0; k < 4; ++k) {
      for (const Drawn* d : {cells[k], code[k]}) {
        std::string bad = Check(ui, quads, *d, kWords[k]);
        if (!bad.empty()) failures.push_back(bad);
      }
    }
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(checked) << "the words never stood in both the grid and the editor";
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
