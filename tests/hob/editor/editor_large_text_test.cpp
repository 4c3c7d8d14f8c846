// A 32 MiB script edited through real editor frames at its start, middle and end: after every
// insert, cross-line delete and undo the caret's line and column and the line count agree with a
// recount of the text (the longest line too), and the undo history holds the edits rather than
// copies of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor_widget_fixture.h"
#include "hob/editor/editor_store.h"

namespace {

using hob_test::EditorWidgetTest;

// Lines of 1 to 120 bytes, about 32 MiB in all.
std::string Script() {
  std::string s;
  s.reserve(33u << 20);
  for (uint32_t i = 0; s.size() < (32u << 20); i++) {
    s.append("select ").append(std::to_string(i)).append(";");
    s.append((i * 2654435761u) % 110, ' ');
    s += '\n';
  }
  return s;
}

class LargeTextEditor : public EditorWidgetTest {
 protected:
  void Expect(const char* step) {
    SCOPED_TRACE(step);
    std::string text(buffer.data());
    // Compared by hand: a failure names the first difference instead of printing 32 MiB.
    auto diff = std::mismatch(text.begin(), text.end(), model.begin(), model.end());
    ASSERT_TRUE(text.size() == model.size() && diff.first == text.end())
        << "sizes " << text.size() << " and " << model.size() << ", first difference at "
        << (diff.first - text.begin()) << ": " << text.substr(size_t(diff.first - text.begin()), 20)
        << " | " << model.substr(size_t(diff.second - model.begin()), 20);
    int32_t caret = result.caret;
    auto lines = std::count(text.begin(), text.begin() + caret, '\n');
    size_t line_start = caret == 0 ? std::string::npos : text.rfind('\n', caret - 1);
    int32_t column = caret - (line_start == std::string::npos ? 0 : int32_t(line_start) + 1);
    EXPECT_EQ(result.line, lines + 1);
    EXPECT_EQ(result.column, column + 1);
    EXPECT_EQ(result.line_count, std::count(text.begin(), text.end(), '\n') + 1);
    EXPECT_EQ(result.length, int32_t(text.size()));
    size_t longest = 0;
    for (size_t at = 0, nl; at <= text.size(); at = nl + 1) {
      nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      longest = std::max(longest, nl - at);
    }
    EXPECT_EQ(hob_editor_store_of(State())->longest, int32_t(longest));
  }
  // Typed text leaves line breaks out: multi-line text comes in through the clipboard.
  void Paste(const char* text) {
    clipboard = text;
    Key(Letter('V'), HOB_MOD_CTRL);
  }
  void Select(int32_t anchor, int32_t caret) {
    hob_editor_set_selection(ctx, "query", anchor, caret);
    Frame();
  }
  std::string model;
};

TEST_F(LargeTextEditor, EditsAtStartMiddleAndEndKeepLineAndColumnTrue) {
  model = Script();
  buffer.assign(model.size() + (1u << 20), 0);
  std::copy(model.begin(), model.end(), buffer.begin());
  Frames(2);
  Focus();
  Expect("opened");
  int32_t size = int32_t(model.size());
  for (int32_t at : {0, size / 2, size - 40, size}) {
    SCOPED_TRACE(at);
    Select(at, at);
    Paste("ab\ncd\n\nef");
    model.insert(size_t(at), "ab\ncd\n\nef");
    Expect("typed");
    // Delete from inside the typed text across the following lines.
    int32_t from = at + 4, to = std::min(at + 200, int32_t(model.size()));
    std::string gone = model.substr(size_t(from), size_t(to - from));
    Select(from, to);
    Key(HOB_KEY_DELETE);
    model.erase(size_t(from), size_t(to - from));
    Expect("deleted across lines");
    Key(Letter('Z'), HOB_MOD_CTRL);
    model.insert(size_t(from), gone);
    Expect("delete undone");
    Key(Letter('Z'), HOB_MOD_CTRL);
    model.erase(size_t(at), 9);
    Expect("typing undone");
    EXPECT_LT(hob_editor_store_of(State())->bytes, 4096u);
  }
  // Redo brings the last typing back in one step.
  Key(Letter('Z'), HOB_MOD_CTRL | HOB_MOD_SHIFT);
  model.insert(size_t(size), "ab\ncd\n\nef");
  Expect("redone");
}

}  // namespace
