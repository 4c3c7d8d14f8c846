// The scratchpad's completion popup and formatting requests headless, with the driver's answers
// given through the setters: the automatic trigger, the order of the list, its keys and
// acceptance, the recent labels, dropped answers and the window of a long draft.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_completion.h"
#include "gui_fixture.h"

namespace {

using vantel::testing::kCtrl;
using vantel::testing::kShift;

class Completion : public vantel::testing::GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    gui_request_finish();
    (void)gui_take_action();
    gui_conn_set_database("main");
    c_ = g_gui.target;
    ASSERT_TRUE(gui_draft_create(0, "", 0));
    gui_focus_panel(ctx_, GUI_PANEL_SQL);
    gui_test_tap_install(ctx_);
    Frames(3);
  }
  void Build() {
    gui_test_tap_clear();
    gui_shortcuts_handle(ctx_);
    gui_editor_panel(ctx_);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Build();
      Step();
    }
  }
  void Type(const char* text) {
    gui_test_text(ctx_, text);
    Frames(1);
  }
  // One key press; the modifiers are let go after a chord.
  void Key(int key, int mods = 0) {
    Press(key, mods);
    if (mods) gui_test_key(ctx_, key, 0, 0);
    Frames(1);
  }
  // Replaces the draft through the panel's own request and forgets any request under way.
  void SetDraft(const std::string& text) {
    c_->drafts.replace_text = gui_strdup(text.c_str());
    c_->drafts.replace_request = 1;
    Frames(1);
    c_->drafts.editor.caret = c_->drafts.editor.anchor = static_cast<int>(text.size());
    c_->drafts.restore_selection = 1;
    Frames(1);
    c_->completion.open = 0;
    c_->completion.last_auto_position = 0;
    (void)gui_take_action();
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    const gui_completion_state& s = c_->completion;
    for (int i = 0; i < s.filtered_count; ++i) out.push_back(s.suggestions[s.filtered[i]].label);
    return out;
  }
  // An automatic popup over "select * from " answered with these labels (insert = label).
  void AutoPopup(const std::vector<std::string>& labels) {
    Type("select * from ");
    ASSERT_EQ(gui_take_action(), 17);
    gui_sql_completions(14, 14, "");
    for (const std::string& l : labels) gui_sql_suggestion(l.c_str(), "table", l.c_str());
    Frames(1);
  }
  gui_conn* c_ = nullptr;
};

TEST_F(Completion, TypingTheBlankAfterFromAsksAutomaticallyWithAnEmptyWord) {
  Type("select * from ");
  EXPECT_EQ(gui_take_action(), 17);
  EXPECT_EQ(gui_sql_auto(), 1);
  EXPECT_STREQ(gui_sql_source(), "select * from ");
  EXPECT_EQ(gui_sql_cursor(), 14);
  EXPECT_EQ(c_->completion.word_start, c_->completion.word_end);
}

TEST_F(Completion, WhatTypingTriggers) {
  struct Case {
    const char* before;  // the draft before the typing, caret at its end
    const char* typed;
    bool triggers;
  } cases[] = {
      {"", "fr", true},        {"", "f", false},           {"", "users.", true},
      {"", "1.", false},       {"'", "ab", false},         {":", "ab", false},
      {"@", "ab", false},      {"select 1\n", "fr", true}, {"update ", "t", true},
      {"x join\n", " ", true}, {"x where ", "a", false},   {"\"t\"", ".", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.before) + "|" + k.typed);
    SetDraft(k.before);
    Type(k.typed);
    EXPECT_EQ(gui_take_action(), k.triggers ? 17 : 0);
  }
  // Nothing triggers while busy or with an action pending.
  SetDraft("");
  c_->busy = 1;
  Type("from ");
  EXPECT_EQ(gui_take_action(), 0);
  c_->busy = 0;
  SetDraft("");
  c_->action = 3;
  Type("from ");
  EXPECT_EQ(gui_take_action(), 3);
}

TEST_F(Completion, CtrlSpaceShowsThePopupInTheSameFrame) {
  Type("select su");
  (void)gui_take_action();
  c_->completion.open = 0;
  Key(HOB_KEY_SPACE, kCtrl);
  EXPECT_TRUE(TapHas("Preparing editor action..."));
  EXPECT_EQ(gui_take_action(), 17);
  EXPECT_EQ(gui_sql_auto(), 0);
  EXPECT_STREQ(gui_query(), "select su");  // Ctrl+Space typed nothing
}

TEST_F(Completion, ExactWordsThenRecentThenPrefixThenFuzzy) {
  gui_completion_accepted("sum_orders");
  gui_completion_accepted("avg");
  ASSERT_STREQ(gui_completion_recent(1), "sum_orders");
  Type("select sum");
  (void)gui_take_action();
  c_->completion.open = 0;
  Key(HOB_KEY_SPACE, kCtrl);
  gui_sql_completions(7, 10, "");
  for (const char* l : {"summary_total", "SUM(", "sum_orders", "checksum", "sumary"})
    gui_sql_suggestion(l, "", l);
  Frames(1);
  // "checksum" only holds the prefix inside, which the typo-tolerant group does not look for.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"SUM(", "sum_orders", "summary_total", "sumary"}));
  EXPECT_TRUE(TapHas("1 / 4 matches"));
  EXPECT_TRUE(TapHas("Up/Down selects / Tab or Enter accepts / Esc dismisses"));
  // Four typed bytes allow one edit: what begins with "summ" first, then the near misses.
  Type("m");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"summary_total", "SUM(", "sum_orders", "sumary"}));
}

TEST_F(Completion, EnterInAnUntouchedAutomaticPopupIsALineFeed) {
  AutoPopup({"users", "usage"});
  EXPECT_TRUE(TapHas("Tab accepts / Up/Down selects / Esc dismisses"));
  Key(HOB_KEY_ENTER);
  EXPECT_STREQ(gui_query(), "select * from \n");
  EXPECT_EQ(Listed(), std::vector<std::string>{});
}

TEST_F(Completion, AcceptingIsOneUndoStepAndMovesTheLabelToTheFront) {
  gui_completion_accepted("usage");
  gui_completion_accepted("orders");
  AutoPopup({"users", "usage"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"usage", "users"}));  // the recent one first
  Key(HOB_KEY_TAB);
  EXPECT_STREQ(gui_query(), "select * from usage");
  EXPECT_STREQ(gui_completion_recent(0), "usage");
  EXPECT_STREQ(gui_completion_recent(1), "orders");
  EXPECT_EQ(gui_completion_recent(2), nullptr);  // moved, not duplicated
  Key(GUI_KEY_LETTER('Z'), kCtrl);
  EXPECT_STREQ(gui_query(), "select * from ");
  // After one Down, Enter accepts.
  SetDraft("");
  AutoPopup({"usage", "users"});
  Key(HOB_KEY_DOWN);
  EXPECT_TRUE(TapHas("2 / 2 matches"));
  Key(HOB_KEY_ENTER);
  EXPECT_STREQ(gui_query(), "select * from users");
  EXPECT_STREQ(gui_completion_recent(0), "users");
}

// Characters and Tab typed within one frame over the popup: Tab accepts what the whole word
// selects, and what was typed after it follows the accepted word.
TEST_F(Completion, TabOfOneFrameAcceptsForTheWordTypedBeforeIt) {
  struct Case {
    std::vector<std::string> labels;
    const char* before;
    const char* after;
    const char* want;
  } cases[] = {
      {{"users", "usage"}, "use", "", "select * from users"},
      {{"usage", "users"}, "usa", " x", "select * from usage x"},
  };
  for (const Case& k : cases) {
    SetDraft("");
    ASSERT_NO_FATAL_FAILURE(AutoPopup(k.labels));
    TypeKeys(k.before);
    Press(HOB_KEY_TAB, 0);
    TypeKeys(k.after);
    Frames(3);
    EXPECT_STREQ(gui_query(), k.want) << k.before;
  }
}

TEST_F(Completion, ADotTypedInTheWordClosesThePopup) {
  AutoPopup({"users", "usage"});
  Type("us");
  EXPECT_TRUE(TapHas("1 / 2 matches"));
  Type(".");
  // The list for the table name is gone; what follows the dot is asked for afresh.
  EXPECT_FALSE(TapHas("1 / 2 matches"));
  EXPECT_EQ(c_->completion.received, 0);
  EXPECT_EQ(gui_take_action(), 17);
  EXPECT_STREQ(gui_sql_source(), "select * from us.");
}

TEST_F(Completion, EscapeEndsThePopupAndALaterAnswerDoesNotReopenIt) {
  AutoPopup({"users"});
  EXPECT_TRUE(TapHas("1 / 1 matches"));
  Key(HOB_KEY_ESCAPE);
  EXPECT_FALSE(c_->completion.open);
  gui_sql_completions(14, 14, "");
  gui_sql_suggestion("users", "", "users");
  Frames(1);
  EXPECT_FALSE(TapHas("1 / 1 matches"));
}

TEST_F(Completion, RecentListAndSuggestionLimits) {
  for (int i = 0; i < 17; ++i) gui_completion_accepted(("label" + std::to_string(i)).c_str());
  EXPECT_STREQ(gui_completion_recent(0), "label16");
  EXPECT_STREQ(gui_completion_recent(15), "label1");  // label0 dropped
  EXPECT_EQ(gui_completion_recent(16), nullptr);
  gui_completion_accepted(std::string(128, 'a').c_str());
  gui_completion_accepted("");
  EXPECT_STREQ(gui_completion_recent(0), "label16");
  gui_completion_accepted(std::string(127, 'b').c_str());
  EXPECT_EQ(strlen(gui_completion_recent(0)), 127u);

  Type("select ");
  Key(HOB_KEY_SPACE, kCtrl);
  gui_sql_completions(7, 7, "");
  for (int i = 0; i < 1001; ++i) gui_sql_suggestion(("s" + std::to_string(i)).c_str(), "", "x");
  EXPECT_EQ(c_->completion.count, 1000);
  EXPECT_STREQ(c_->completion.suggestions[999].label, "s999");
}

TEST_F(Completion, LongNotesAndPrefixesAreCutOnWholeCharacters) {
  struct Case {
    std::string word;  // the typed word before the caret
    size_t prefix;     // bytes of the listed prefix kept
  } cases[] = {{std::string(300, 'a'), 255},
               {"a" + std::string(127 * 2, 'x'), 255},
               {"ab" +
                    [] {
                      std::string s;
                      for (int i = 0; i < 130; ++i) s += "\xc3\xa9";
                      return s;
                    }(),
                254}};
  for (const Case& k : cases) {
    SetDraft(k.word);
    Key(HOB_KEY_SPACE, kCtrl);
    (void)gui_take_action();
    std::string note;
    for (int i = 0; i < 1100; ++i) note += "\xc3\xa9";  // 2,200 bytes
    gui_sql_completions(0, static_cast<int>(k.word.size()), note.c_str());
    EXPECT_EQ(strlen(c_->completion.listed_prefix), k.prefix);
    EXPECT_EQ(strlen(c_->completion.note), 2046u);  // 1,023 whole characters
    Key(HOB_KEY_ESCAPE);
  }
}

TEST_F(Completion, AReplaceRangeOutsideTheSourceIsClamped) {
  Type("select us");
  Key(HOB_KEY_SPACE, kCtrl);
  gui_sql_completions(-5, 1000000, "");
  EXPECT_EQ(c_->completion.replace_start, 0);
  EXPECT_EQ(c_->completion.replace_end, 9);
  EXPECT_STREQ(c_->completion.listed_prefix, "select us");
  gui_sql_completions(50, 3, "");
  EXPECT_EQ(c_->completion.replace_start, 9);
  EXPECT_EQ(c_->completion.replace_end, 9);
  EXPECT_STREQ(c_->completion.listed_prefix, "");
  gui_sql_suggestion("users", "", "users");
  Frames(2);  // filtering and the keys read only inside the copy
}

TEST_F(Completion, FormattingAnswers) {
  Type("select 1");
  (void)gui_take_action();
  // Typing while the request is pending drops its answer.
  Key(GUI_KEY_LETTER('F'), kCtrl | kShift);
  EXPECT_EQ(gui_take_action(), 18);
  Type(";");
  ASSERT_STREQ(gui_query(), "select 1;");
  gui_sql_formatted("SELECT 1", 0, 0, "");
  Frames(1);
  EXPECT_STREQ(gui_query(), "select 1;");
  // An applied answer replaces the draft; one Ctrl+Z restores it.
  Key(GUI_KEY_LETTER('F'), kCtrl | kShift);
  EXPECT_EQ(gui_take_action(), 18);
  gui_sql_formatted("SELECT\n  1;", 2, 2, "");
  Frames(1);
  EXPECT_STREQ(gui_query(), "SELECT\n  1;");
  EXPECT_EQ(gui_editor_cursor(), 2);
  Key(GUI_KEY_LETTER('Z'), kCtrl);
  EXPECT_STREQ(gui_query(), "select 1;");
  // A note is the message line and leaves the draft alone.
  Key(GUI_KEY_LETTER('F'), kCtrl | kShift);
  EXPECT_EQ(gui_take_action(), 18);
  gui_sql_formatted("", 0, 0, "Formatting is not available for this engine.");
  Frames(1);
  EXPECT_STREQ(gui_message(), "Formatting is not available for this engine.");
  EXPECT_STREQ(gui_query(), "select 1;");
}

TEST_F(Completion, ALongDraftNamesOnlyTheStatementAroundTheCaret) {
  struct Case {
    int bytes;
    bool windowed;
  } cases[] = {{70000, true}, {60000, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    std::string text;
    const std::string stmt = "select 12345678;\n";  // 17 bytes
    while (text.size() + stmt.size() <= static_cast<size_t>(k.bytes)) text += stmt;
    text.append(static_cast<size_t>(k.bytes) - text.size(), ' ');
    SetDraft(text);
    int caret = static_cast<int>(stmt.size()) * 100 + 3;  // inside the 101st statement
    c_->drafts.editor.caret = c_->drafts.editor.anchor = caret;
    c_->drafts.restore_selection = 1;
    Frames(2);
    ASSERT_EQ(gui_editor_cursor(), caret);
    Key(HOB_KEY_SPACE, kCtrl);
    EXPECT_EQ(gui_take_action(), 17);
    if (k.windowed) {
      // From after the previous ";" to after this statement's own.
      EXPECT_EQ(gui_sql_window(0), static_cast<int>(stmt.size()) * 100 - 1);
      EXPECT_EQ(gui_sql_window(1), static_cast<int>(stmt.size()) * 100 + 16);
    } else {
      EXPECT_EQ(gui_sql_window(0), 0);
      EXPECT_EQ(gui_sql_window(1), k.bytes);
    }
    Key(HOB_KEY_ESCAPE);
  }
}

// A long draft's request copies the draft and names the statement around the caret as its
// window, and its popup still filters, stays open while typing and accepts into the right place.
TEST_F(Completion, ALongDraftsRequestNamesItsStatementAndCompletesInPlace) {
  const std::string stmt = "select 12345678;\n";
  std::string head, tail;
  while (head.size() < 40000) head += stmt;
  while (tail.size() < 40000) tail += stmt;
  SetDraft(head + "select * from us;\n" + tail);
  int caret = static_cast<int>(head.size()) + 16;  // after "us"
  c_->drafts.editor.caret = c_->drafts.editor.anchor = caret;
  c_->drafts.restore_selection = 1;
  Frames(2);
  Key(HOB_KEY_SPACE, kCtrl);
  ASSERT_EQ(gui_take_action(), 17);
  int from = gui_sql_window(0), to = gui_sql_window(1);
  EXPECT_EQ(from, static_cast<int>(head.size()) - 1);
  EXPECT_EQ(std::string(gui_sql_source()), head + "select * from us;\n" + tail);
  EXPECT_EQ(std::string(gui_sql_source()).substr(size_t(from), size_t(to - from)),
            "\nselect * from us;");
  EXPECT_EQ(gui_sql_cursor(), caret);
  // A range reaching past the caret is held to it.
  gui_sql_completions(caret + 5, caret + 9, "");
  EXPECT_EQ(c_->completion.replace_start, caret);
  gui_sql_completions(caret - 2, caret, "");
  for (const char* l : {"users", "usage", "orders"}) gui_sql_suggestion(l, "table", l);
  Frames(1);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"users", "usage"}));
  Type("e");
  EXPECT_TRUE(c_->completion.open);
  EXPECT_EQ(Listed(), std::vector<std::string>{"users"});
  Key(HOB_KEY_TAB);
  EXPECT_EQ(std::string(gui_query()), head + "select * from users;\n" + tail);
  EXPECT_FALSE(c_->completion.open);
}

}  // namespace

namespace {

// The popup at the caret with its third of twelve entries selected, in a dark and a light theme,
// as PNG files to look at (kept in VANTEL_SHOT_DIR when set).
TEST_F(Completion, ScreenshotOfThePopup) {
  for (int theme : {1, 0}) {
    SCOPED_TRACE(theme);
    gui_theme_select(app_, theme);
    SetDraft("");
    Type("select o.");
    ASSERT_EQ(gui_take_action(), 17);
    gui_sql_completions(9, 9, "");
    const char* columns[] = {"id",         "customer_id", "total",     "status",
                             "created_at", "paid_at",     "currency",  "discount",
                             "notes",      "shipped_at",  "warehouse", "weight"};
    for (const char* col : columns) gui_sql_suggestion(col, "orders column", col);
    Frames(1);
    Key(HOB_KEY_DOWN);
    Key(HOB_KEY_DOWN);
    ASSERT_TRUE(TapHas("3 / 12 matches"));
    gui_test_tap_clear();
    Build();
    const char* dir = getenv("VANTEL_SHOT_DIR");
    std::string path = std::string(dir ? dir : ::testing::TempDir().c_str()) + "/completion-" +
                       (theme ? "dark" : "light") + ".png";
    EXPECT_TRUE(gui_save_screenshot(app_, path.c_str()));
    hob_app_begin_frame(app_);
    Key(HOB_KEY_ESCAPE);
  }
}

}  // namespace
