// The editor widget through real frames and input: the first frame's view, the gutter digits,
// vim normal mode, centring on a set selection, the statement callback and band, Esc and Tab,
// Ctrl+Enter, and a read-only viewer.
#include <gtest/gtest.h>

#include <string>

#include "editor_widget_fixture.h"

namespace {

using hob_test::EditorWidgetTest;

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; i++) s += "select " + std::to_string(i) + ";\n";
  s.pop_back();
  return s;
}

TEST_F(EditorWidgetTest, AFirstFrameAssumes480WideAndAsksForASecond) {
  std::string line(200, 'x');
  SetText(line);
  hob_editor_set_selection(ctx, "query", 150, 150);
  Frame();
  EXPECT_TRUE(hob_wants_redraw(ctx));
  const hob_editor_paint_data* d = Paint();
  ASSERT_NE(d, nullptr);
  ASSERT_GT(d->char_width, 0.0f);
  // The caret at column 150 was centred in a text width of 480 - gutter - 8.
  float text_width = 480.0f - d->gutter - 8.0f;
  EXPECT_NEAR(State()->scroll_x, 150 * d->char_width - text_width / 2.0f, 0.01f);
  EXPECT_EQ(result.focused, 1);
  Frame();
  EXPECT_TRUE(hob_rect_of(ctx, AreaId()).known);
  EXPECT_NEAR(hob_rect_of(ctx, AreaId()).rect.w, width, 1.0f);  // the real width from then on
}

TEST_F(EditorWidgetTest, GutterHoldsTheDigitsOfTheLineCount) {
  for (int lines : {99, 100}) {
    SetText(Lines(lines));
    Frames(2);
    const hob_editor_paint_data* d = Paint();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(result.line_count, lines);
    ASSERT_GT(d->char_width, 0.0f);
    int digits = lines < 100 ? 2 : 3;
    EXPECT_FLOAT_EQ(d->gutter, digits * d->char_width + 26.0f) << lines;
  }
  opts.no_line_numbers = 1;
  Frame();
  EXPECT_FLOAT_EQ(Paint()->gutter, 8.0f);
}

TEST_F(EditorWidgetTest, VimNormalModeIgnoresLettersAndIEntersInsertMode) {
  opts.vim_mode = 1;
  SetText("select 1");
  Frames(2);
  Focus();
  EXPECT_EQ(result.insert_mode, 0);
  Key(Letter('X'));
  Type("xyz");
  EXPECT_EQ(Text(), "select 1");
  Key(Letter('W'));  // w: the next word start
  EXPECT_EQ(result.caret, 7);
  hob_input_key(ctx, Letter('I'), 1, 0);
  hob_input_key(ctx, Letter('I'), 0, 0);
  hob_input_text(ctx, "i");
  Frame();
  EXPECT_EQ(result.insert_mode, 1);
  EXPECT_EQ(Text(), "select 1");
  Type("42");
  EXPECT_EQ(Text(), "select 421");
  Key(HOB_KEY_ESCAPE);
  EXPECT_EQ(result.insert_mode, 0);
  Key(Letter('G'), HOB_MOD_SHIFT);
  Key(Letter('G'));
  Key(Letter('G'));  // g g: the text start
  EXPECT_EQ(result.caret, 0);
}

TEST_F(EditorWidgetTest, SetSelectionCentresTheCaretLine) {
  SetText(Lines(400));
  Frames(2);
  const hob_editor_paint_data* d = Paint();
  float h = d->line_height;
  int32_t line = 300;
  // Offset of line 300: every line before it is "select N;" plus its break.
  int32_t offset = 0;
  for (int i = 1; i <= line; i++)
    offset += static_cast<int32_t>(("select " + std::to_string(i) + ";\n").size());
  hob_editor_set_selection(ctx, "query", offset, offset);
  Frame();
  EXPECT_EQ(result.line, line + 1);
  EXPECT_EQ(hob_focused_id(ctx), AreaId());
  double top = line * h - State()->scroll_y;  // the line's top inside the visible text
  float visible = hob_rect_of(ctx, AreaId()).rect.h - 12.0f;
  EXPECT_NEAR(top + h / 2.0, visible / 2.0, h);
}

struct StatementLog {
  std::vector<int32_t> starts;
  int32_t band_start = -1, band_end = -1;
};

void Statement(void* user, const char*, int32_t, int32_t, int32_t, int32_t changed_start, int32_t,
               int32_t* out_start, int32_t* out_end) {
  auto* log = static_cast<StatementLog*>(user);
  log->starts.push_back(changed_start);
  *out_start = log->band_start;
  *out_end = log->band_end;
}

TEST_F(EditorWidgetTest, StatementCallbackGetsTheSmallestChangeOnceAndDrawsItsBand) {
  StatementLog log;
  opts.statement = Statement;
  opts.statement_user = &log;
  opts.language = "sql";
  SetText("select 1;\nselect 2;\nselect 3;");
  Frames(2);
  hob_editor_set_selection(ctx, "query", 25, 25);
  Frame();
  log.starts.clear();
  Type("x");
  Frame();
  EXPECT_EQ(log.starts, (std::vector<int32_t>{25, -1}));
  // Edits while nobody listens pile up: the next call gets the smallest start.
  opts.statement = nullptr;
  hob_editor_set_selection(ctx, "query", 12, 12);
  Frame();
  Type("y");
  hob_editor_set_selection(ctx, "query", 2, 2);
  Frame();
  Type("b");
  opts.statement = Statement;
  log.starts.clear();
  log.band_start = 12;
  log.band_end = 30;  // from line 2 into line 3 (the text is 32 bytes now)
  Frame();
  Frame();
  EXPECT_EQ(log.starts, (std::vector<int32_t>{2, -1}));
  const hob_editor_paint_data* d = Paint();
  EXPECT_EQ(d->band_first, 1);
  EXPECT_EQ(d->band_last, 2);
  log.band_start = 5;
  log.band_end = 5;  // empty: no band
  Frame();
  EXPECT_EQ(Paint()->band_first, -1);
}

TEST_F(EditorWidgetTest, EscCollapsesThenReleasesTabAndCtrlEnterIsLeftAlone) {
  SetText("select 1");
  Frames(2);
  hob_editor_set_selection(ctx, "query", 0, 6);
  Frame();
  Key(HOB_KEY_ESCAPE);
  EXPECT_EQ(result.anchor, result.caret);
  Key(HOB_KEY_ENTER, HOB_MOD_CTRL);
  EXPECT_EQ(Text(), "select 1");
  EXPECT_EQ(hob_key_press_count(ctx, HOB_KEY_ENTER), 0);  // input cleared at the frame's end
  Key(HOB_KEY_ESCAPE);
  EXPECT_EQ(State()->tab_released, 1);
  Key(HOB_KEY_TAB);
  EXPECT_EQ(Text(), "select 1");  // Tab moved on instead of indenting
  hob_set_focus(ctx, AreaId());
  Frame();
  Type("x");
  Key(HOB_KEY_TAB);
  EXPECT_EQ(Text(), "selectx  1");  // to the next tab stop
}

TEST_F(EditorWidgetTest, ReadOnlyViewerSelectsAndCopiesButNeverEdits) {
  opts.read_only = 1;
  SetText("select 1");
  Frames(2);
  Focus();
  Key(Letter('A'), HOB_MOD_CTRL);
  Key(Letter('C'), HOB_MOD_CTRL);
  EXPECT_EQ(clipboard, "select 1");
  Type("zz");
  Key(HOB_KEY_BACKSPACE);
  Key(Letter('X'), HOB_MOD_CTRL);
  EXPECT_EQ(Text(), "select 1");
  EXPECT_EQ(result.insert_mode, 0);
}

TEST_F(EditorWidgetTest, MouseClicksPlaceTheCaretAndDoubleClickSelectsAWord) {
  SetText("select name from users");
  Frames(2);
  const hob_editor_paint_data* d = Paint();
  hob_rect area = hob_rect_of(ctx, AreaId()).rect;
  float y = area.y + 6.0f + d->line_height / 2.0f;
  float x = area.x + d->gutter + 8.0f + 9.2f * d->char_width;  // inside "name"
  hob_input_mouse_move(ctx, x, y);
  Frame();
  hob_input_mouse_button(ctx, 0, 1);
  Frame();
  hob_input_mouse_button(ctx, 0, 0);
  Frame();
  EXPECT_EQ(result.caret, 9);
  EXPECT_EQ(hob_focused_id(ctx), AreaId());
  // The invisible caret box tells callers where the caret is on screen.
  hob_prev_rect caret = hob_rect_of(ctx, static_cast<uint32_t>(result.caret_node_id));
  ASSERT_TRUE(caret.known);
  EXPECT_NEAR(caret.rect.x, area.x + d->gutter + 8.0f + 9 * d->char_width, 0.5f);
  EXPECT_NEAR(caret.rect.y, area.y + 6.0f, 0.5f);
  hob_input_mouse_button(ctx, 0, 1);
  Frame();
  hob_input_mouse_button(ctx, 0, 0);
  Frame();
  EXPECT_EQ(std::min(result.caret, result.anchor), 7);
  EXPECT_EQ(std::max(result.caret, result.anchor), 11);
}

TEST_F(EditorWidgetTest, AFocusedIdleEditorWakesOnlyAtBlinkEdges) {
  SetText("select 1");
  Frames(2);
  Focus();
  for (int i = 0; i < 60; i++) Frame(0.05f);  // animations settle
  EXPECT_FALSE(hob_wants_redraw(ctx));
  float delay = hob_wakeup_delay(ctx);
  EXPECT_GT(delay, 0.0f);
  EXPECT_LE(delay, 0.53f);
  hob_set_focus(ctx, 0);
  for (int i = 0; i < 60; i++) Frame(0.05f);
  EXPECT_FALSE(hob_wants_redraw(ctx));
  EXPECT_LT(hob_wakeup_delay(ctx), 0.0f);
}

TEST_F(EditorWidgetTest, TheWheelScrollsThreeLinesAndQueuedCommandsRunNextFrame) {
  SetText(Lines(200));
  Frames(2);
  hob_rect area = hob_rect_of(ctx, AreaId()).rect;
  hob_input_mouse_move(ctx, area.x + area.w / 2, area.y + area.h / 2);
  Frame();
  hob_input_scroll(ctx, 0, -2);
  Frame();
  float h = Paint()->line_height;
  EXPECT_DOUBLE_EQ(State()->scroll_y, 6.0 * h);
  hob_input_scroll(ctx, 0, 5);
  Frame();
  EXPECT_DOUBLE_EQ(State()->scroll_y, 0.0);
  // A duplicate queued from outside runs in the editor's next frame, which takes the focus.
  hob_editor_command(ctx, "query", HOB_EDITOR_CMD_DUPLICATE);
  Frame();
  EXPECT_EQ(Text().rfind("select 1;\nselect 1;\nselect 2;", 0), 0u);
  EXPECT_EQ(hob_focused_id(ctx), AreaId());
}

TEST_F(EditorWidgetTest, AnOpenBlockCommentCarriesDownFromTheCachedLine) {
  opts.language = "sql";
  SetText("/* opened, never closed\n" + Lines(3000));
  Frames(2);
  const double h = Paint()->line_height;
  State()->scroll_y = 2000 * h;
  Frame();
  const hob_editor_paint_data* d = Paint();
  EXPECT_EQ(d->comment_state, 1);
  EXPECT_EQ(State()->comment_line, d->first_line);
  int32_t cached = d->first_line;
  int32_t revision = State()->revision;
  State()->scroll_y = 2100 * h;
  Frame();
  EXPECT_EQ(Paint()->comment_state, 1);
  EXPECT_EQ(State()->comment_line, cached + 100);  // carried on from the cached line
  EXPECT_EQ(State()->revision, revision);
}

TEST_F(EditorWidgetTest, DraggingTheThumbScrollsAndAGutterDragSelectsWholeLines) {
  SetText(Lines(400));
  Frames(2);
  hob_rect area = hob_rect_of(ctx, AreaId()).rect;
  const hob_editor_paint_data* d = Paint();
  double max = d->max_scroll_y;
  float h = d->line_height, gutter = d->gutter;
  ASSERT_GT(max, 0.0);
  // Grab the thumb at the top of the track and pull it to the bottom.
  hob_input_mouse_move(ctx, area.x + area.w - 4, area.y + 10);
  Frame();
  hob_input_mouse_button(ctx, 0, 1);
  Frame();
  hob_input_mouse_move(ctx, area.x + area.w - 4, area.y + area.h + 50);
  Frame();
  EXPECT_DOUBLE_EQ(State()->scroll_y, max);
  hob_input_mouse_button(ctx, 0, 0);
  Frame();
  EXPECT_EQ(State()->bar_drag, 0);
  EXPECT_EQ(Text(), Lines(400));  // a scrollbar press never moves the caret into the text
  // From line 3 to line 5 in the gutter: lines 3 to 5 with their breaks.
  State()->scroll_y = 0;
  Frame();
  auto line_y = [&](int line) { return area.y + 6.0f + (line + 0.5f) * h; };
  hob_input_mouse_move(ctx, area.x + gutter / 2, line_y(2));
  Frame();
  hob_input_mouse_button(ctx, 0, 1);
  Frame();
  hob_input_mouse_move(ctx, area.x + gutter / 2, line_y(4));
  Frame();
  hob_input_mouse_button(ctx, 0, 0);
  Frame();
  std::string all = Lines(400);
  int32_t lo = std::min(result.caret, result.anchor), hi = std::max(result.caret, result.anchor);
  EXPECT_EQ(all.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)),
            "select 3;\nselect 4;\nselect 5;\n");
}

TEST_F(EditorWidgetTest, MarksAreTakenFromUpTo4096BytesBeforeTheView) {
  SetText(Lines(3000));
  Frames(2);
  State()->scroll_y = 1000 * Paint()->line_height;
  Frame();
  int32_t first = Paint()->first_byte;
  hob_editor_mark marks[] = {{first - 5000, first + 20, 7},  // starts too far above: left out
                             {first - 4000, first + 20, 1},  // reaches into the view: drawn
                             {first - 3000, first - 10, 2},  // ends above the view: left out
                             {first + 5, first + 9, 12}};    // colour clamped to 7
  opts.marks = marks;
  opts.mark_count = 4;
  Frame();
  const hob_editor_paint_data* d = Paint();
  ASSERT_EQ(d->mark_count, 2);
  EXPECT_EQ(d->marks[0].start, first - 4000);
  EXPECT_EQ(d->marks[1].color, 7);
}

// The visible columns come from the area's previous rectangle; a frame right after the area
// grew (a dock panel's first layout) still draws its lines whole.
TEST_F(EditorWidgetTest, AnAreaThatGrewDrawsWholeLinesInItsFirstWideFrame) {
  SetText("SELECT name FROM customers");
  width = 60;
  Frames(2);
  width = 600;
  Frame();
  std::string all;
  for (const std::string& text : drawn) all += text + "|";
  EXPECT_NE(all.find("customers"), std::string::npos) << all;
}

}  // namespace

namespace {

// An edit inside the view keeps the comment state cached above it; one above the cached line
// (here closing the comment on line 1) recounts it.
TEST_F(EditorWidgetTest, EditsBelowTheCachedCommentLineKeepItAndEditsAboveRecountIt) {
  opts.language = "sql";
  SetText("/* opened\n" + Lines(3000));
  Frames(2);
  State()->scroll_y = 2000 * Paint()->line_height;
  Frame();
  Focus();
  int32_t first = Paint()->first_line;
  ASSERT_EQ(Paint()->comment_state, 1);
  int32_t in_view = result.length / 3 * 2;  // about line 2000
  hob_editor_set_selection(ctx, "query", in_view, in_view);
  Frame();
  Type("x");
  EXPECT_EQ(State()->comment_revision, State()->revision);  // kept, not recounted
  EXPECT_EQ(Paint()->comment_state, 1);
  hob_editor_set_selection(ctx, "query", 9, 9);  // the end of line 1
  Frame();
  Type("*/");
  ASSERT_EQ(Text().substr(0, 11), "/* opened*/");
  State()->scroll_y = first * Paint()->line_height;
  Frames(2);
  EXPECT_EQ(Paint()->comment_state, 0);
}

}  // namespace
