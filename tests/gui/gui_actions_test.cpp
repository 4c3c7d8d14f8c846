// The action table's flag column over every code.
#include "gui/gui_actions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the table both ways for each code that has an entry: a code in the set must carry the
// run-to-end flag and any other must not, and flagged ones run on a worker.
TEST(GuiActionsTest, RunsToEndMarksConfirmedWritesAndFileExports) {
  const std::set<int> toEnd = {22, 23, 24, 25, 33, 34, 41, 64, 67, 69, 70, 71, 112};
  for (int code = 1; code <= GUI_ACTION_MAX; ++code) {
    const gui_action_info* a = gui_action_get(code);
    if (a == nullptr) continue;
    EXPECT_EQ(a->code, code);
    EXPECT_EQ((a->flags & GUI_ACTION_RUNS_TO_END) != 0, toEnd.contains(code)) << code;
    if (a->flags & GUI_ACTION_RUNS_TO_END) {
      EXPECT_EQ(a->runs, GUI_RUNS_WORKER) << code;
    }
  }
}

}  // namespace
