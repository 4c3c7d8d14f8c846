// The editing engine: words, bounded insertion, the undo stack, keys, mouse selection,
// clipboard, Esc and Enter, and buffers without a terminator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text_field_fixture.h"

namespace {

using hob_test::FieldTest;

// Positions are byte offsets. In "foo  bar" the word starts at 5, so going back skips both spaces
// to 0 and going forward ends at 8. In "x, y" going forward from 1 passes the comma and space and
// stops after the "y", at 4. The accented row takes up seven bytes, its accented letters counting
// as part of the word. At -2 going back returns the position unchanged, while going forward finds
// the end of the first word, 3.
TEST(TextWords, PrevAndNextWordStopAtWordEdges) {
  struct Case {
    const char* text;
    int32_t pos, prev, next;
  } cases[] = {
      {"foo bar", 7, 4, 7},
      {"foo bar", 0, 0, 3},
      {"foo bar", 4, 0, 7},
      {"foo  bar", 5, 0, 8},
      {"a_b1 c", 6, 5, 6},
      {"x, y", 1, 0, 4},
      {"\xc3\xa9t\xc3\xa9 x", 5, 0, 7},
      {"foo bar", -2, -2, 3},
  };
  for (const Case& c : cases) {
    int32_t len = static_cast<int32_t>(std::strlen(c.text));
    EXPECT_EQ(hob_prev_word(c.text, c.pos), c.prev) << c.text << " @" << c.pos;
    EXPECT_EQ(hob_next_word(c.text, len, c.pos), c.next) << c.text << " @" << c.pos;
  }
}

// The capacity includes the terminator, so 3 leaves room for two bytes. The euro sign needs three,
// and insertion stops at the first character that does not fit: "€x" inserts nothing instead of
// skipping ahead to the "x". The returned count is what was written after filtering, so "a\r\nb"
// gives 3, not 4.
TEST(TextInsert, CutsAtCharactersDropsCarriageReturnsAndFlattensSingleLines) {
  struct Case {
    const char* before;
    int32_t capacity, pos;
    const char* src;
    int32_t multi;
    const char* after;
    int32_t inserted;
  } cases[] = {
      {"", 16, 0, "a\r\nb", 0, "a b", 3},     {"", 16, 0, "a\r\nb", 1, "a\nb", 3},
      {"", 16, 0, "a\tb", 0, "a b", 3},       {"", 16, 0, "a\tb", 1, "a\tb", 3},
      {"", 3, 0, "\xe2\x82\xacx", 0, "", 0},   // "€x" with room for 2 bytes
      {"", 3, 0, "x\xe2\x82\xac", 0, "x", 1},  // "x€" with room for 2 bytes
      {"ac", 8, 1, "b", 0, "abc", 1},         {"abc", 4, 1, "z", 0, "abc", 0},  // full
      {"ab", 8, 2, "\r\r", 1, "ab", 0},                                         // nothing but CR
  };
  for (const Case& c : cases) {
    // Larger than every capacity in the table, so the limit comes from the capacity argument and
    // not from the array.
    char buf[32] = {};
    std::strcpy(buf, c.before);
    int32_t len = static_cast<int32_t>(std::strlen(buf));
    int32_t n = hob_text_insert(buf, &len, c.capacity, c.pos, c.src,
                                static_cast<int32_t>(std::strlen(c.src)), c.multi);
    EXPECT_EQ(n, c.inserted) << c.before << " + " << c.src;
    EXPECT_STREQ(buf, c.after);
    // The length is passed by pointer and updated in place; it has to agree with the terminator
    // even when nothing was inserted.
    EXPECT_EQ(len, static_cast<int32_t>(std::strlen(buf)));
  }
}

// Drives the undo stack directly on a state that no field owns, so the fixture has to release the
// snapshots itself.
class Undo : public FieldTest {
 protected:
  // A derived destructor runs before its base's, so the snapshots are released while the context
  // that FieldTest destroys is still alive.
  ~Undo() override { hob_undo_clear(ctx, &st); }
  hob_text_field_state st = {};
};

// The stack holds 48 snapshots. After pushing "1" to "49" the first is gone, "2" has moved to
// index 0 and "49" sits at index 47. The undo position equals the count because no step has been
// undone.
TEST_F(Undo, TheFortyNinthPushDropsTheOldest) {
  for (int i = 1; i <= 49; i++) {
    std::string t = std::to_string(i);
    hob_undo_push(ctx, &st, t.c_str(), HOB_UNDO_OTHER);
  }
  EXPECT_EQ(st.snap_count, HOB_UNDO_MAX);
  EXPECT_EQ(st.undo_pos, HOB_UNDO_MAX);
  EXPECT_STREQ(st.snap_texts[0], "2");
  EXPECT_STREQ(st.snap_texts[47], "49");
}

// 1 + 40 MiB fits. Adding 30 makes 71, and dropping only the 1 MiB step would still leave 70,
// which is over the budget, so the 40 MiB step goes too. The newest step is kept whatever its
// size, or a very large text could not be undone at all.
TEST_F(Undo, TheByteBudgetDropsOldStepsButKeepsOneLargerStep) {
  std::string mib(1 << 20, 'x');
  std::string big40(40u << 20, 'a'), big30(30u << 20, 'b'), big70(70u << 20, 'c');
  hob_undo_push(ctx, &st, mib.c_str(), HOB_UNDO_OTHER);
  hob_undo_push(ctx, &st, big40.c_str(), HOB_UNDO_OTHER);
  EXPECT_EQ(st.snap_count, 2);
  hob_undo_push(ctx, &st, big30.c_str(), HOB_UNDO_OTHER);  // 71 MiB: the two old ones go
  EXPECT_EQ(st.snap_count, 1);
  // The byte count is the text alone, without a terminator.
  EXPECT_EQ(st.snap_bytes, big30.size());
  hob_undo_push(ctx, &st, big70.c_str(), HOB_UNDO_OTHER);  // alone over the budget: kept
  EXPECT_EQ(st.snap_count, 1);
  EXPECT_EQ(st.snap_lengths[0], big70.size());
  EXPECT_LE(st.snap_bytes, HOB_UNDO_BYTES_MAX + (6u << 20));
}

// The snapshot is five bytes and the buffer takes four plus a terminator. A plain cut after four
// bytes would leave part of the euro sign behind, so the cut moves back to 2.
TEST_F(Undo, RestoringALongerSnapshotCutsAtACharacterBoundary) {
  hob_undo_push(ctx, &st, "ab\xe2\x82\xac", HOB_UNDO_OTHER);  // "ab€"
  char buf[5] = "x";                                          // room for 4 bytes
  st.caret = 1;
  // Direction -1 undoes and 1 redoes. The undo also stores the current "x", which is what the redo
  // below brings back; the return value is 0 when there is no step in that direction.
  ASSERT_EQ(hob_undo_apply(ctx, &st, buf, sizeof(buf), -1), 1);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(st.caret, 0);  // the snapshot's caret (0), within the restored text
  ASSERT_EQ(hob_undo_apply(ctx, &st, buf, sizeof(buf), 1), 1);  // back to the saved "x"
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(hob_undo_apply(ctx, &st, buf, sizeof(buf), 1), 0);  // nothing newer
}

// A field named "f" with its buffer; Frame() builds it, results accumulate in `bits`.
class Engine : public FieldTest {
 public:
  // The parameter hides the member of the same name, so Run passes the member in explicitly.
  uint32_t Build(bool multi = false, const hob_text_field_opts* o = nullptr) {
    uint32_t r =
        multi ? hob_text_area(ctx, "f", buf, cap, o) : hob_text_field(ctx, "f", buf, cap, o);
    bits |= r;
    return r;
  }
  void Run(float dt = 1.0f / 60.0f) {
    // Cleared before each frame, so after Run the bits describe that one frame and a test can tell
    // an event from a lasting state.
    bits = 0;
    Frame([&] { Build(multi); }, dt);
  }
  // The first frame creates the field and its state. Focus is then set between frames, and the
  // second frame is the one in which the field notices it, so st() can be used afterwards.
  void Focus() {
    Run();
    hob_set_focus(ctx, id());
    Run();
  }
  // The whole string arrives as one input in a single frame; separate calls are needed to imitate
  // separate keystrokes.
  void Type(const char* s, float dt = 1.0f / 60.0f) {
    hob_input_text(ctx, s);
    Run(dt);
  }
  // Hides the mouse Press() of FieldTest, which is why the mouse tests below name the base class.
  // The modifiers must stay held while the frame runs and are let go only afterwards, so they do
  // not leak into the next key.
  void Press(int32_t key, uint32_t mods = 0, float dt = 1.0f / 60.0f) {
    Key(key, mods);
    Run(dt);
    Mods(0);
  }
  uint32_t id() { return hob_id(ctx, "f"); }
  // Null until the field has been built once.
  hob_text_field_state* st() { return State(id()); }

  char buf[64] = {};
  int32_t cap = 64;
  bool multi = false;
  uint32_t bits = 0;
};

TEST_F(Engine, PastingCrLfGivesASpaceInAFieldAndANewlineInATextArea) {
  for (bool area : {false, true}) {
    // Both passes use the id "f" and so share one editing state; only the text is reset here.
    std::memset(buf, 0, sizeof(buf));
    multi = area;
    Focus();
    plat.clipboard = "a\r\nb";
    plat.has_clip = true;
    Press(Letter('V'), HOB_MOD_CTRL);
    EXPECT_STREQ(buf, area ? "a\nb" : "a b");
    EXPECT_TRUE(bits & HOB_TEXT_CHANGED);
  }
}

// "foo bar" has its last word at 4..7. From 0, Ctrl+Right stops at the end of "foo", 3, and not at
// the next word's start, so Ctrl+Backspace from there removes exactly "foo" and leaves the space.
TEST_F(Engine, CtrlLeftFromTheEndStopsBeforeTheLastWord) {
  std::strcpy(buf, "foo bar");
  Focus();
  Press(HOB_KEY_END);
  Press(HOB_KEY_LEFT, HOB_MOD_CTRL);
  EXPECT_EQ(st()->caret, 4);
  Press(HOB_KEY_HOME);
  Press(HOB_KEY_RIGHT, HOB_MOD_CTRL);
  EXPECT_EQ(st()->caret, 3);
  Press(HOB_KEY_BACKSPACE, HOB_MOD_CTRL);
  EXPECT_STREQ(buf, " bar");
}

// With 0..5 selected, Left goes to 0 and not to 4; with 0..2 selected, Right stays at 2 and not 3.
// An arrow without Shift only drops the selection and does not also step.
TEST_F(Engine, ArrowsCollapseASelectionToItsEnds) {
  std::strcpy(buf, "hello");
  Focus();
  Press(Letter('A'), HOB_MOD_CTRL);
  EXPECT_EQ(st()->anchor, 0);
  EXPECT_EQ(st()->caret, 5);
  Press(HOB_KEY_LEFT);
  EXPECT_EQ(st()->caret, 0);
  EXPECT_EQ(st()->anchor, 0);
  Press(HOB_KEY_RIGHT, HOB_MOD_SHIFT);
  Press(HOB_KEY_RIGHT, HOB_MOD_SHIFT);
  EXPECT_EQ(st()->anchor, 0);
  EXPECT_EQ(st()->caret, 2);
  Press(HOB_KEY_RIGHT);
  EXPECT_EQ(st()->caret, 2);
  EXPECT_EQ(st()->anchor, 2);
}

TEST_F(Engine, DoubleClickSelectsTheWordAndTripleClickEverything) {
  std::strcpy(buf, "hello world");
  // Two frames first, so that the layout has produced a rectangle before the mouse is aimed at it.
  Run();
  Run();
  hob_rect r = TextRect(id());
  ASSERT_GT(r.w, 0);
  float adv = 0.6f * ctx->theme.body_size;
  Move(r.x + 7.3f * adv, r.y + r.h / 2);  // over the "o" of "world"
  // Press and release each get a frame of their own. At 1/60 s a frame the three clicks follow
  // closely enough to count as a double and then a triple click.
  for (int click = 1; click <= 3; click++) {
    FieldTest::Press();
    Run();
    Release();
    Run();
    if (click == 2) {
      EXPECT_EQ(st()->anchor, 6);
      EXPECT_EQ(st()->caret, 11);
    }
  }
  EXPECT_EQ(st()->anchor, 0);
  EXPECT_EQ(st()->caret, 11);
}

// An offset of 1.4 advances rounds to boundary 1 and 3.6 rounds to 4. Focus and caret are already
// set in the frame of the press; moving with the button held then shifts only the caret, and the
// anchor stays at 1.
TEST_F(Engine, AClickPlacesTheCaretAtTheNearestBoundaryAndADragSelects) {
  std::strcpy(buf, "abcdef");
  Run();
  Run();
  hob_rect r = TextRect(id());
  float adv = 0.6f * ctx->theme.body_size;
  Move(r.x + 1.4f * adv, r.y + 2);  // nearer to the boundary after "a"
  FieldTest::Press();
  Run();
  EXPECT_EQ(ctx->focused_id, id());
  EXPECT_EQ(st()->caret, 1);
  Move(r.x + 3.6f * adv, r.y + 2);  // nearer to the boundary after "abcd"
  Run();
  Release();
  Run();
  EXPECT_EQ(st()->anchor, 1);
  EXPECT_EQ(st()->caret, 4);
}

// The first Esc is used up by the selection, so the field must still have focus after it; only an
// Esc with nothing selected gives the focus away.
TEST_F(Engine, EscClearsTheSelectionThenReleasesFocus) {
  std::strcpy(buf, "abc");
  Focus();
  Press(Letter('A'), HOB_MOD_CTRL);
  Press(HOB_KEY_ESCAPE);
  EXPECT_EQ(st()->anchor, st()->caret);
  EXPECT_EQ(ctx->focused_id, id());
  EXPECT_FALSE(bits & HOB_TEXT_FOCUS_LOST);
  Press(HOB_KEY_ESCAPE);
  EXPECT_TRUE(bits & HOB_TEXT_FOCUS_LOST);
  EXPECT_EQ(ctx->focused_id, 0u);
  Run();
  EXPECT_FALSE(bits & HOB_TEXT_FOCUS_LOST);  // reported once
}

TEST_F(Engine, EnterSubmitsAFieldWhileATextAreaTakesANewlineAndCtrlEnterSubmits) {
  std::strcpy(buf, "ab");
  Focus();
  Press(HOB_KEY_ENTER);
  EXPECT_TRUE(bits & HOB_TEXT_SUBMITTED);
  EXPECT_STREQ(buf, "ab");
  // The same name now builds a text area on the same buffer and id, so it inherits the field's
  // state; End then puts the caret after "ab" before the newline is typed.
  multi = true;
  Focus();
  Press(HOB_KEY_END);
  Press(HOB_KEY_ENTER);
  EXPECT_FALSE(bits & HOB_TEXT_SUBMITTED);
  EXPECT_STREQ(buf, "ab\n");
  Press(HOB_KEY_ENTER, HOB_MOD_CTRL);
  EXPECT_TRUE(bits & HOB_TEXT_SUBMITTED);
  EXPECT_STREQ(buf, "ab\n");
}

TEST_F(Engine, FocusGainAndLossAreReportedOnce) {
  Run();
  hob_set_focus(ctx, id());
  Run();
  EXPECT_TRUE(bits & HOB_TEXT_FOCUS_GAINED);
  Run();
  EXPECT_FALSE(bits & HOB_TEXT_FOCUS_GAINED);
  hob_set_focus(ctx, 0);
  Run();
  EXPECT_TRUE(bits & HOB_TEXT_FOCUS_LOST);
}

// Undo steps as the user makes them: each row types, then does something, and says what one
// Ctrl+Z brings back.
TEST_F(Engine, UndoStepsFollowPausesMovesPastesAndCuts) {
  struct Case {
    const char* name;
    std::function<void(Engine*)> between;  // after typing "ab", before typing "c"
    const char* after_one_undo;
  } cases[] = {
      {"quick typing", [](Engine*) {}, ""},
      {"a 1 s pause", [](Engine* e) { e->Run(1.0f); }, "ab"},
      {"a caret move",
       [](Engine* e) {
         e->Press(HOB_KEY_LEFT);
         e->Press(HOB_KEY_RIGHT);
       },
       "ab"},
  };
  // Without a pause, "a", "b" and "c" merge into one step and a single undo empties the buffer. A
  // one-second frame ends the step, and so does moving the caret, even though Left and Right bring
  // it back to 2 and "c" still lands at the end.
  for (const Case& c : cases) {
    std::memset(buf, 0, sizeof(buf));
    Focus();
    // The rows share one field state, so steps left by the previous row would otherwise be undone
    // here.
    hob_undo_clear(ctx, st());
    Type("a");
    Type("b");
    c.between(this);
    Type("c");
    ASSERT_STREQ(buf, "abc") << c.name;
    Press(Letter('Z'), HOB_MOD_CTRL);
    EXPECT_STREQ(buf, c.after_one_undo) << c.name;
    EXPECT_TRUE(bits & HOB_TEXT_CHANGED);
    Press(Letter('Y'), HOB_MOD_CTRL);
    EXPECT_STREQ(buf, "abc") << c.name << " redo";
  }
}

// The texts run "", "ab", "abXY", "abXYc", and each undo goes back one of them: neither the typing
// before the paste nor the typing after it merges with it. The cut later behaves the same way,
// with "d" as a separate step on top of it.
TEST_F(Engine, PasteAndCutStartStepsOfTheirOwn) {
  Focus();
  Type("ab");
  plat.clipboard = "XY";
  plat.has_clip = true;
  Press(Letter('V'), HOB_MOD_CTRL);
  Type("c");
  ASSERT_STREQ(buf, "abXYc");
  Press(Letter('Z'), HOB_MOD_CTRL);
  EXPECT_STREQ(buf, "abXY");
  Press(Letter('Z'), HOB_MOD_CTRL);
  EXPECT_STREQ(buf, "ab");
  // Fixes the caret at 2 whatever position the undo restored, so that Shift+Left selects the "b".
  Press(HOB_KEY_END);
  Press(HOB_KEY_LEFT, HOB_MOD_SHIFT);
  Press(Letter('X'), HOB_MOD_CTRL);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(plat.clipboard, "b");
  Type("d");
  Press(Letter('Z'), HOB_MOD_CTRL);
  EXPECT_STREQ(buf, "a");
  Press(Letter('Z'), HOB_MOD_CTRL);
  EXPECT_STREQ(buf, "ab");
}

// Three typed letters make one step and two backspaces another, so the first undo brings back both
// deleted letters at once and the second removes all the typing.
TEST_F(Engine, BackspaceRunsMergeWithEachOtherButNotWithTyping) {
  Focus();
  Type("a");
  Type("b");
  Type("c");
  Press(HOB_KEY_BACKSPACE);
  Press(HOB_KEY_BACKSPACE);
  ASSERT_STREQ(buf, "a");
  Press(Letter('Z'), HOB_MOD_CTRL);
  EXPECT_STREQ(buf, "abc");
  Press(Letter('Z'), HOB_MOD_CTRL);
  EXPECT_STREQ(buf, "");
  Press(Letter('Z'), HOB_MOD_CTRL);  // at the oldest step: nothing
  EXPECT_STREQ(buf, "");
}

// The field must not search for a terminator past the capacity. It writes one into the last byte,
// index 7, which costs the eighth "x" and leaves a full buffer of seven. A null buffer yields no
// result bits.
TEST_F(Engine, ABufferWithoutTerminatorIsCutInsideItsCapacity) {
  char raw[8];
  std::memset(raw, 'x', sizeof(raw));
  Frame([&] { hob_text_field(ctx, "raw", raw, sizeof(raw), nullptr); });
  EXPECT_EQ(raw[7], 0);
  EXPECT_EQ(std::strlen(raw), 7u);
  hob_set_focus(ctx, hob_id(ctx, "raw"));
  hob_input_text(ctx, "y");
  Frame([&] { hob_text_field(ctx, "raw", raw, sizeof(raw), nullptr); });
  EXPECT_EQ(std::strlen(raw), 7u);  // full: nothing fits
  EXPECT_EQ(hob_text_field(ctx, "none", nullptr, 8, nullptr), 0u);
}

TEST_F(Engine, ReadOnlyFieldsCopyButNeverChange) {
  std::strcpy(buf, "keep");
  hob_text_field_opts o = {};
  o.read_only = 1;
  // Run passes no options, so this test needs its own frame function. It does not clear the bits,
  // hence the reset before the last frame.
  auto run = [&] { Frame([&] { bits |= hob_text_field(ctx, "f", buf, cap, &o); }); };
  run();
  hob_set_focus(ctx, id());
  run();
  Key(Letter('A'), HOB_MOD_CTRL);
  run();
  Key(Letter('C'), HOB_MOD_CTRL);
  run();
  EXPECT_EQ(plat.clipboard, "keep");
  // Cut, Backspace and the typed "z" all reach the field in the same frame. Mods(0) comes before
  // Backspace, which would otherwise arrive as Ctrl+Backspace.
  Key(Letter('X'), HOB_MOD_CTRL);
  Mods(0);
  Key(HOB_KEY_BACKSPACE);
  hob_input_text(ctx, "z");
  bits = 0;
  run();
  EXPECT_STREQ(buf, "keep");
  EXPECT_FALSE(bits & HOB_TEXT_CHANGED);
}

TEST_F(Engine, TheImeHookHearsWhereTheCaretIs) {
  std::strcpy(buf, "abc");
  Focus();
  Press(HOB_KEY_END);
  hob_rect r = TextRect(id());
  EXPECT_GT(plat.ime_calls, 0);
  // The caret is after three bytes, so the reported x is the text's left edge plus three advances;
  // y and height are those of the text box.
  EXPECT_FLOAT_EQ(plat.ime[0], r.x + 3 * 0.6f * ctx->theme.body_size);
  EXPECT_FLOAT_EQ(plat.ime[1], r.y);
  EXPECT_FLOAT_EQ(plat.ime[3], r.h);
}

// The lines start at 0, 4 and 8 and the text ends at 13. Up on the first line leaves the caret
// where it is. From 0 the first two Downs reach 4 and 8, and the third, already on the last line,
// goes to the end of the text.
TEST_F(Engine, TheTextAreaMovesByLinesAndWrapsAtItsWidth) {
  multi = true;
  std::strcpy(buf, "one\ntwo\nthree");
  Focus();
  Press(HOB_KEY_END, HOB_MOD_CTRL);
  Press(HOB_KEY_UP);
  EXPECT_EQ(st()->caret, 7);  // end of "two", kept at x of column 3... then clamped to its end
  Press(HOB_KEY_HOME);
  EXPECT_EQ(st()->caret, 4);
  Press(HOB_KEY_UP);
  EXPECT_EQ(st()->caret, 0);
  Press(HOB_KEY_UP);
  EXPECT_EQ(st()->caret, 0);
  Press(HOB_KEY_DOWN);
  Press(HOB_KEY_DOWN);
  Press(HOB_KEY_DOWN);
  EXPECT_EQ(st()->caret, 13);
}

TEST_F(Engine, AFocusedIdleFieldWakesOnlyAtBlinkEdges) {
  Focus();
  Type("a");
  // One frame without input lets the typing settle; after it no redraw may be pending, only a
  // timed wakeup at most 0.53 s away, with a little slack for rounding.
  Run();
  EXPECT_FALSE(ctx->redraw);
  float w = hob_wakeup_delay(ctx);
  EXPECT_GT(w, 0.0f);
  EXPECT_LE(w, 0.53f + 1e-4f);
}

}  // namespace

namespace {

// An allocator that remembers block sizes and counts freed blocks still holding a marker.
struct Watch {
  // The free callback is given no size, so it is remembered here to know how much of a block to
  // search.
  std::unordered_map<void*, size_t> sizes;
  int marked_frees = 0;
};
void* WAlloc(size_t n, void* u) {
  void* p = std::malloc(n);
  static_cast<Watch*>(u)->sizes[p] = n;
  return p;
}
// The old address is forgotten before the call, because the block may move and the address may be
// handed out again.
void* WRealloc(void* p, size_t n, void* u, size_t) {
  auto* w = static_cast<Watch*>(u);
  w->sizes.erase(p);
  void* q = std::realloc(p, n);
  w->sizes[q] = n;
  return q;
}
void WFree(void* p, void* u) {
  auto* w = static_cast<Watch*>(u);
  auto it = w->sizes.find(p);
  if (it != w->sizes.end()) {
    // The view has an explicit length, so the search runs past zero bytes to the end of the block.
    // It has to happen before the block goes back to the heap.
    std::string_view block(static_cast<const char*>(p), it->second);
    if (block.find("S3CR3T") != std::string_view::npos) w->marked_frees++;
    w->sizes.erase(it);
  }
  std::free(p);
}

// 50 pushes against a limit of 48 cover both ways a snapshot is released: two are dropped by later
// pushes and the rest by the clear. The Watch is declared before the context because the allocator
// uses it until the context is destroyed.
TEST(UndoMemory, SnapshotsAreWipedBeforeTheyAreFreed) {
  Watch w;
  hob_allocator a = {WAlloc, WRealloc, WFree, &w};
  hob_ctx* ctx = hob_ctx_create_ex(0, 0, &a);
  hob_text_field_state st = {};
  for (int i = 0; i < 50; i++) hob_undo_push(ctx, &st, "S3CR3T", HOB_UNDO_OTHER);  // 2 dropped
  hob_undo_clear(ctx, &st);
  EXPECT_EQ(w.marked_frees, 0);
  hob_ctx_destroy(ctx);
}

}  // namespace

namespace {

using hob_test::FieldTest;

// A field 120 wide holding 35 bytes of text, so that it has to scroll sideways.
class Narrow : public FieldTest {
 protected:
  void Run() {
    Frame([&] {
      hob_text_field_opts o = {};
      o.width = {HOB_SIZE_FIXED, 120};
      o.autofocus = 1;
      hob_text_field(ctx, "n", buf, sizeof(buf), &o);
    });
  }
  char buf[128] = "a fairly long value that cannot fit";
};

TEST_F(Narrow, TheCaretStaysInViewAndDeletingAtTheEndScrollsBack) {
  uint32_t id = hob_id(ctx, "n");
  Run();  // autofocus on first use
  EXPECT_EQ(ctx->focused_id, id);
  Run();
  Key(HOB_KEY_END);
  Run();
  auto* st = State(id);
  float w = TextRect(id).w;
  float adv = 0.6f * ctx->theme.body_size;
  float text_w = static_cast<float>(std::strlen(buf)) * adv;
  // With the caret at the end, the text's right edge sits 2 short of the box's edge, which leaves
  // room for the caret.
  EXPECT_FLOAT_EQ(st->scroll_x, text_w - w + 2);
  // All thirty deletions are handled in one frame and leave the five bytes "a fai".
  for (int i = 0; i < 30; i++) Key(HOB_KEY_BACKSPACE);
  Run();
  EXPECT_FLOAT_EQ(st->scroll_x, 0);  // what is left fits: no empty room on the right
  hob_text_field_select_all(ctx, id);
  Run();
  EXPECT_EQ(st->anchor, 0);
  EXPECT_EQ(st->caret, static_cast<int32_t>(std::strlen(buf)));
}

}  // namespace
