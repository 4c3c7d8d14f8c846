// The connection strip and the close confirmation in the headless app.
#include <cstdlib>
#include <string>

#include "connect_fixture.h"
#include "marker_pixels.h"

namespace vantel::testing {
namespace {

class ConnStrip : public ConnUi {
 protected:
  void SetUp() override {
    ConnUi::SetUp();
    g_gui.shown->modal[GUI_MODAL_OPEN_CONN] = 0;
    Frames(2);
  }
  // Opens slots until there are n, each open with a label.
  void Tabs(int n) {
    gui_conn_set(0, "tab 1", 0, 1, "");
    for (int i = 1; i < n; ++i) {
      int slot = gui_conn_new();
      gui_conn_set(slot, ("tab " + std::to_string(i + 1)).c_str(), 0, 1, "");
    }
  }
  int Take(int* value) {
    *value = -1;
    return gui_conn_take(value);
  }
  // One frame of the strip alone, drawn: the red span of the accent line (the first row of the
  // strip's lower part holding red) and the horizontal centre of each drawn label.
  struct StripShot {
    std::pair<int, int> accent{-1, -1};
    int accentY = -1;
    float centre1 = -1, centre2 = -1;
  };
  StripShot Shoot() {
    gui_test_tap_clear();
    gui_conn_strip(ctx_);
    std::vector<uint8_t> px = DrawnPixels(app_);
    StripShot shot;

    for (int y = 26; y < 34 && shot.accentY < 0; ++y) {  // below the labels
      shot.accent = RedSpan(px, y);
      if (shot.accent.first >= 0) shot.accentY = y;
    }
    hob_tap_item t{};
    if (Find("tab 1", &t)) shot.centre1 = t.x + t.w / 2;
    if (Find("tab 2", &t)) shot.centre2 = t.x + t.w / 2;
    return shot;
  }
  static bool Under(const StripShot& s, float centre) {
    return centre >= static_cast<float>(s.accent.first) &&
           centre <= static_cast<float>(s.accent.second);
  }
};

// The shown tab carries the marker: a raised box with an accent line in its status colour near
// the strip's bottom, 8 units in from each side of the tab. Switching to another tab makes the
// marker glide there.
TEST_F(ConnStrip, TheShownTabCarriesTheMarkerAndItGlidesToTheNext) {
  Tabs(2);
  hob_get_theme(ctx_)->colors[15] = kMarkerRed;  // the status colour of an open tab
  Frames(2);
  StripShot shot = Shoot();
  ASSERT_GE(shot.accentY, 0) << "no accent line";
  EXPECT_EQ(shot.accentY, 3 + (34 - 6) - 2);  // 2 units above the box's bottom edge
  EXPECT_NEAR(shot.accent.second - shot.accent.first + 1, g_connect.glide_w - 16, 1.0f);
  EXPECT_TRUE(Under(shot, shot.centre1));
  EXPECT_FALSE(Under(shot, shot.centre2));

  ASSERT_TRUE(Click("tab 2"));
  int slot = -1;
  ASSERT_EQ(Take(&slot), 1);
  gui_conn_show(ctx_, slot);  // what the driver does with the request
  for (int i = 0; i < 2000 && !(Under(shot, shot.centre2) && !Under(shot, shot.centre1)); ++i)
    shot = Shoot();
  EXPECT_TRUE(Under(shot, shot.centre2));
  EXPECT_FALSE(Under(shot, shot.centre1));
}

// The marker glides only from tab to tab: when the shown tab itself changes width (a longer
// label, the layout settling at start-up) the marker keeps to the tab as measured, frame by frame.
TEST_F(ConnStrip, TheMarkerFollowsItsOwnTabAtOnce) {
  Tabs(1);
  hob_get_theme(ctx_)->colors[15] = kMarkerRed;
  hob_get_theme(ctx_)->motion = 1;
  Frames(2);
  // The marker's width in a shot against the tab's width it was drawn for.
  auto keeps = [](const StripShot& s, float w) {
    return s.accentY >= 0 && std::abs(s.accent.second - s.accent.first + 1 - (w - 16)) <= 1;
  };
  float measured = g_connect.glide_w;
  StripShot shot = Shoot();
  for (int i = 0; i < 2000 && !keeps(shot, measured); ++i) {  // from an earlier test's tab
    measured = g_connect.glide_w;
    shot = Shoot();
  }
  ASSERT_TRUE(keeps(shot, measured));
  for (int i = 0; i < 60; ++i) Shoot();  // at rest
  gui_conn_set(0, "a much longer label", 0, 1, "");
  for (int i = 0; i < 30; ++i) {
    measured = g_connect.glide_w;  // what the strip measured in the frame before
    shot = Shoot();
    EXPECT_TRUE(keeps(shot, measured)) << "frame " << i << ": " << shot.accent.first << ".."
                                       << shot.accent.second << " for " << measured;
  }
  EXPECT_GT(g_connect.glide_w, 100);
}

TEST(ConnTabLabel, LongLabelsAreCutAtACharacterBoundary) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string(28, 'a'), std::string(28, 'a')},        // up to 28 bytes stay whole
      {std::string(30, 'a'), std::string(26, 'a') + "…"},  // 26 bytes and the ellipsis
      // "é" takes bytes 26 and 27: the cut backs off to 25 bytes.
      {std::string(25, 'a') + "\xc3\xa9" + "tail", std::string(25, 'a') + "…"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[48];
    gui_conn_tab_label(c.in.c_str(), out, sizeof(out));
    EXPECT_EQ(out, c.out) << c.in;
  }
  char tip[256];
  gui_conn_tab_tooltip("pg main", 8, tip, sizeof(tip));
  EXPECT_STREQ(tip, "pg main (Alt+9)");
  gui_conn_tab_tooltip("pg main", 9, tip, sizeof(tip));  // the tenth tab
  EXPECT_STREQ(tip, "pg main");
  gui_conn_tab_tooltip("", 0, tip, sizeof(tip));
  EXPECT_STREQ(tip, "Switch to this connection (Alt+1)");
}

// The tab's label sits on the same centre line as its status dot and its close cross.
TEST_F(ConnStrip, TheLabelIsCentredWithTheDotAndTheCross) {
  Tabs(1);
  Frames(2);
  hob_tap_item label{}, dot{}, cross{};
  ASSERT_TRUE(Find("tab 1", &label));
  ASSERT_TRUE(Find("\xee\x81\xb6", &dot));
  ASSERT_TRUE(Find("\xee\x86\xb2", &cross));
  float centre = label.y + label.h / 2;
  EXPECT_NEAR(centre, dot.y + dot.h / 2, 1.0f);
  EXPECT_NEAR(centre, cross.y + cross.h / 2, 1.0f);
}

TEST_F(ConnStrip, DrawsCutLabelsStatusChipsAndEdits) {
  gui_conn_set(0, std::string(30, 'x').c_str(), 0, 1, "");
  int s = gui_conn_new();
  gui_conn_set(s, "", 0, 3, "");
  g_gui.slots[0]->edits.new_rows = 1;
  g_gui.slots[0]->tx_open = 1;
  Frames(2);
  EXPECT_TRUE(Has(std::string(26, 'x') + "…"));
  EXPECT_TRUE(Has("Connecting..."));
  EXPECT_TRUE(Has("Connecting"));
  EXPECT_TRUE(Has("1 edit"));
  EXPECT_TRUE(Has("Transaction"));
}

TEST_F(ConnStrip, AltKeysChooseTabsAndWrapAround) {
  Tabs(10);
  Frames(2);
  int v;
  Key(HOB_KEY_0 + 9, HOB_MOD_ALT);
  EXPECT_EQ(Take(&v), 1);
  EXPECT_EQ(v, 8);              // the ninth
  Key(HOB_KEY_0, HOB_MOD_ALT);  // no key reaches the tenth
  EXPECT_EQ(Take(&v), 0);
  Key(HOB_KEY_PAGE_UP, HOB_MOD_ALT);  // on the first: the last
  EXPECT_EQ(Take(&v), 1);
  EXPECT_EQ(v, 9);
  gui_conn_show(ctx_, 9);
  Key(HOB_KEY_PAGE_DOWN, HOB_MOD_ALT);
  EXPECT_EQ(Take(&v), 1);
  EXPECT_EQ(v, 0);
  // A key choice never replaces a pending request.
  g_gui.strip_kind = 3;
  g_gui.strip_value = 7;
  Key(HOB_KEY_0 + 2, HOB_MOD_ALT);
  EXPECT_EQ(Take(&v), 3);
  EXPECT_EQ(v, 7);
  // While a modal is open the keys do nothing.
  g_gui.shown->modal[GUI_MODAL_OPEN_CONN] = 1;
  Key(HOB_KEY_0 + 2, HOB_MOD_ALT);
  EXPECT_EQ(Take(&v), 0);
}

TEST_F(ConnStrip, LimitMenuCountsTabsAndSetsTheLimit) {
  Tabs(5);
  gui_conn_set(3, "c1", 0, 3, "");
  gui_conn_set(4, "c2", 0, 3, "");
  Frames(2);
  ASSERT_TRUE(Click("3 of 5 tabs open (2 connecting)"));
  ASSERT_TRUE(Click("3 tabs"));
  EXPECT_EQ(gui_conn_limit_get(), 3);
  int v;
  EXPECT_EQ(Take(&v), 5);
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(Has("3 of 3 tabs open (2 connecting)"));
}

TEST_F(ConnStrip, ClosingATabThatHoldsWorkAsksFirst) {
  Tabs(2);
  Frames(2);
  hob_tap_item first{};
  int v;
  // A tab without work closes at once.
  const std::string kCross = "\xee\x86\xb2";
  ASSERT_TRUE(Find(kCross, &first));
  ASSERT_TRUE(Click(kCross));  // the last drawn cross is the second tab's
  EXPECT_EQ(Take(&v), 2);
  EXPECT_EQ(v, 1);

  struct Case {
    int edits, tx, gateway;
    const char *title, *ending, *confirm;
  } cases[] = {
      {0, 1, 2, "Roll back the open transaction?",
       "since Begin and stops or discards pending work.", "Roll back and close"},
      {0, 1, 0, "Roll back the open transaction?", "rolls back everything since Begin.",
       "Roll back and close"},
      {1, 0, 1, "Close connection with pending edits?",
       "has 1 uncommitted edit and active work. Closing the connection discards them; nothing "
       "is written.",
       "Discard edits and close"},
      {0, 0, 1, "Close connection with active work?",
       "Closing the connection stops and discards it.", "Stop and close"},
  };
  for (const Case& c : cases) {
    gui_conn* tab = g_gui.slots[1];
    tab->edits.new_rows = c.edits;
    tab->tx_open = c.tx;
    tab->gateway_waiting = c.gateway;
    Frames(1);
    ASSERT_TRUE(Click(kCross));
    EXPECT_EQ(Take(&v), 0) << c.title;
    Frames(2);
    EXPECT_TRUE(Has(c.title));
    std::string all = AllText();
    size_t at = all.find("tab 2 has ");
    ASSERT_NE(at, std::string::npos) << c.title;
    bool ends = all.find(c.ending, at) != std::string::npos;
    EXPECT_TRUE(ends) << c.title;
    ASSERT_TRUE(Click(c.confirm));
    EXPECT_EQ(Take(&v), 2);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(g_gui.close_slot, -1);
  }
  // "Keep open" closes without a request.
  ASSERT_TRUE(Click(kCross));
  Frames(2);
  ASSERT_TRUE(Click("Keep open"));
  EXPECT_EQ(Take(&v), 0);
  EXPECT_EQ(g_gui.close_open, 0);
}

}  // namespace
}  // namespace vantel::testing
