// Buttons and tooltips driven through real input: clicks, keyboard activation, disabled and
// loading buttons, the tooltip delay, key caps, the warm hand-over, the cut and the copy button.
#include <gtest/gtest.h>

#include <string>

#include "widget_fixture.h"

namespace {

class Buttons : public hob_test::WidgetTest {
 protected:
  // Two buttons in a row; returns what each reported.
  std::pair<int32_t, int32_t> Row(const hob_button_opts* a = nullptr,
                                  const hob_button_opts* b = nullptr, float dt = 1.0f / 60.0f) {
    std::pair<int32_t, int32_t> r;
    Frame(
        [&] {
          hob_row_begin(ctx, nullptr);
          r.first = hob_button(ctx, "Execute", a);
          r.second = hob_button(ctx, "Halt", b);
          hob_close(ctx);
        },
        dt);
    return r;
  }
  uint32_t run = 0, stop = 0;
  void SetUp() override {
    Row();
    run = hob_id(ctx, "Execute");
    stop = hob_id(ctx, "Halt");
  }
};

TEST_F(Buttons, IdleButtonsKeepNoState) {
  Row();
  hob_state_entry* e = hob_state_find(ctx, run);
  EXPECT_TRUE(e == nullptr || e->storage == nullptr);
  Move(Rect(run));
  Row();
  e = hob_state_find(ctx, run);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->storage, nullptr);
}

TEST_F(Buttons, AClickReturnsOneOnce) {
  Move(Rect(run));
  Row();
  Down();
  EXPECT_EQ(Row().first, 0);
  Up();
  EXPECT_EQ(Row().first, 1);
  EXPECT_EQ(Row().first, 0);
  // Pressed on one button and released over the other clicks neither.
  Down();
  Row();
  Move(Rect(stop));
  Up();
  auto r = Row();
  EXPECT_EQ(r.first + r.second, 0);
}

TEST_F(Buttons, EnterAndSpaceActivateAFocusedButtonOnEveryPress) {
  hob_set_focus(ctx, run);
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Row().first, 1);
  EXPECT_EQ(Row().first, 0);
  Key(HOB_KEY_SPACE);
  EXPECT_EQ(Row().first, 1);
  hob_input_key(ctx, HOB_KEY_ENTER, 1, 0);  // held: auto-repeated presses arrive as downs
  EXPECT_EQ(Row().first, 1);
  hob_input_key(ctx, HOB_KEY_ENTER, 1, 0);
  EXPECT_EQ(Row().first, 1);
  hob_input_key(ctx, HOB_KEY_ENTER, 0, 0);
  EXPECT_EQ(Row().first, 0);
  // A mouse press hides the focus: Enter then does nothing.
  Move(Rect(run));
  Row();
  Down();
  Row();
  Up();
  Row();
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Row().first, 0);
}

TEST_F(Buttons, DisabledAndLoadingNeverReturnOne) {
  for (int32_t which = 0; which < 2; which++) {
    hob_button_opts o{};
    (which ? o.loading : o.disabled) = 1;
    Move(Rect(run));
    Row(&o);
    Down();
    Row(&o);
    Up();
    EXPECT_EQ(Row(&o).first, 0);
    hob_set_focus(ctx, run);
    Key(HOB_KEY_ENTER);
    EXPECT_EQ(Row(&o).first, 0);
  }
  hob_button_opts o{};
  o.disabled = 1;
  o.tooltip = "Needs a connection";
  Move(Rect(run));
  for (int32_t i = 0; i < 40; i++) Row(&o);
  EXPECT_TRUE(Tapped("Needs a connection"));
  hob_node* n = nullptr;
  Frame([&] {
    hob_button(ctx, "Execute", &o);
    n = hob_node_at(ctx, ctx->last_node);
    EXPECT_FLOAT_EQ(n->opacity, 0.45f);
  });
}

TEST_F(Buttons, TooltipDelayKeyCapsAndWarmHandOver) {
  hob_button_opts a{}, b{};
  a.tooltip = "Run";
  a.shortcut = "Ctrl Enter";
  b.tooltip = "Stop";
  Move(Rect(run));
  Row(&a, &b, 0.05f);                                  // hover starts in this frame
  for (int32_t i = 0; i < 9; i++) Row(&a, &b, 0.05f);  // 0.45 s
  Row(&a, &b, 0.05f);                                  // 0.5 s
  EXPECT_FALSE(Tapped("Run"));
  EXPECT_GT(hob_wakeup_delay(ctx), 0.0f);  // one timed wake-up instead of redrawing
  Row(&a, &b, 0.05f);                      // 0.55 s
  EXPECT_TRUE(Tapped("Run"));
  EXPECT_TRUE(Tapped("Ctrl"));
  EXPECT_TRUE(Tapped("Enter"));
  EXPECT_FALSE(Tapped("Run  \xC2\xB7  Ctrl Enter"));
  Move(Rect(stop));
  Row(&a, &b, 0.05f);
  Row(&a, &b, 0.05f);
  EXPECT_TRUE(Tapped("Stop"));  // within 0.4 s of the shown one: at once
  // Pressing hides it; the delay starts again after the release.
  Down();
  Row(&a, &b, 0.05f);
  Row(&a, &b, 0.05f);
  EXPECT_FALSE(Tapped("Stop"));
}

TEST_F(Buttons, TooltipFadesOutAfterTheLastRequest) {
  ctx->theme.motion = 1.0f;
  hob_button_opts a{};
  a.tooltip = "Run";
  Move(Rect(run));
  for (int32_t i = 0; i < 40; i++) Row(&a);
  EXPECT_TRUE(Tapped("Run"));
  Move(700.0f, 500.0f);
  Row(&a);
  EXPECT_TRUE(Tapped("Run"));  // still fading
  for (int32_t i = 0; i < 30; i++) Row(&a);
  EXPECT_FALSE(Tapped("Run"));
}

TEST_F(Buttons, TooltipTextIsCutAtACharacterBoundary) {
  std::string text;
  for (int32_t i = 0; i < 100; i++) text += "\xE2\x82\xAC";  // 300 bytes of 3-byte characters
  hob_button_opts o{};
  o.tooltip = text.c_str();
  Move(Rect(run));
  for (int32_t i = 0; i < 40; i++) Row(&o);
  std::string shown;  // the tooltip wraps: its lines in order
  for (const auto& t : taps) {
    if (t.text.rfind("\xE2", 0) == 0) shown += t.text;
  }
  EXPECT_EQ(shown.size(), 255u);
  EXPECT_EQ(shown, text.substr(0, 255));
}

TEST_F(Buttons, IdsShownLabelsAndSizes) {
  Frame([&] {
    hob_button(ctx, "Delete##snippet", nullptr);
    hob_node* n = hob_node_at(ctx, ctx->last_node);
    EXPECT_EQ(ctx->last_id, hob_id(ctx, "Delete##snippet"));
    EXPECT_NE(ctx->last_id, hob_id(ctx, "Delete##row"));
    EXPECT_EQ(std::string(hob_node_at(ctx, n->first_child)->text,
                          hob_node_at(ctx, n->first_child)->text_len),
              "Delete");
    hob_button_opts a{}, b{};
    a.tooltip = "Copy row";
    b.tooltip = "Copy cell";
    hob_icon_button(ctx, "\xEE\x82\x9E", &a);
    uint32_t ia = ctx->last_id;
    hob_icon_button(ctx, "\xEE\x82\x9E", &b);
    EXPECT_NE(ia, ctx->last_id);
    hob_icon_button(ctx, "\xEE\x82\x9E", nullptr);
    EXPECT_EQ(ctx->last_id, hob_id(ctx, "\xEE\x82\x9E"));
    hob_button_opts small{};
    small.size = HOB_BUTTON_SMALL;
    small.variant = 9;  // behaves as secondary
    hob_icon_button(ctx, "\xEE\x82\x9E", &small);
    n = hob_node_at(ctx, ctx->last_node);
    EXPECT_FLOAT_EQ(n->width.value, 30.0f);
    EXPECT_FLOAT_EQ(n->height.value, 30.0f);
    small.fill_width = 1;
    hob_icon_button(ctx, "\xEE\x82\x9E##2", &small);
    n = hob_node_at(ctx, ctx->last_node);
    EXPECT_EQ(n->width.mode, HOB_SIZE_GROW);
    EXPECT_FLOAT_EQ(n->height.value, 30.0f);
  });
}

TEST_F(Buttons, ChangingTheLeadingIconCrossFades) {
  ctx->theme.motion = 1.0f;
  hob_button_opts o{};
  auto icons = [&](const char* glyph) {
    o.leading_icon = glyph;
    int32_t count = 0;
    Frame([&] {
      hob_button(ctx, "Run", &o);
      for (int32_t i = 0; i < hob_node_count(ctx); i++) {
        const hob_node* n = hob_node_at(ctx, i);
        count += n->font_role == HOB_FONT_ICONS && n->text_len > 0;
      }
    });
    return count;
  };
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(icons("\xEE\x84\xBD"), 1);  // the first: at once
  EXPECT_EQ(icons("\xEE\x81\xAC"), 2);  // old and new drawn together
  for (int32_t i = 0; i < 30; i++) icons("\xEE\x81\xAC");
  EXPECT_EQ(icons("\xEE\x81\xAC"), 1);
}

class CopyButton : public hob_test::WidgetTest {
 protected:
  int32_t Build(const char* text) {
    int32_t r = 0;
    Frame([&] { r = hob_copy_button(ctx, "sql", text); });
    return r;
  }
  bool ShowsCheck() { return Tapped("\xEE\x81\xAC"); }
  void Click() {
    hob_push_id(ctx, "sql");
    uint32_t id = hob_id(ctx, "#copy-button");
    hob_pop_id(ctx);
    Move(Rect(id));
    Build(text);
    Down();
    Build(text);
    Up();
    EXPECT_EQ(Build(text), 1);
  }
  const char* text = "select 1";
};

TEST_F(CopyButton, CopiedOnlyWhenTheHookStoredTheText) {
  Build(text);
  Click();  // no clipboard hook: nothing copied, so no "Copied"
  EXPECT_FALSE(ShowsCheck());
  InstallClipboard();
  clipboard.accept = 0;
  Click();
  EXPECT_EQ(clipboard.calls, 1);
  EXPECT_FALSE(ShowsCheck());
  text = nullptr;
  clipboard.accept = 1;
  Click();
  EXPECT_EQ(clipboard.calls, 1);  // no text: the hook is not called
  EXPECT_FALSE(ShowsCheck());
  text = "select 1";
  Click();
  EXPECT_EQ(clipboard.text, "select 1");
  Build(text);
  EXPECT_TRUE(ShowsCheck());
  EXPECT_GT(hob_wakeup_delay(ctx), 0.0f);
  for (int32_t i = 0; i < 100; i++) Build(text);  // 1.67 s later
  EXPECT_FALSE(ShowsCheck());
}

}  // namespace
