// The exchange of the Results sync around one view's grid: the shared row taken by a side with
// fewer rows, and what that side's grid hands back.
#include "results_bars_fixture.h"

namespace vantel::testing {
namespace {

class ResultsSync : public TableShell {};

TEST_F(ResultsSync, ASharedRowPastTheRowsIsTheLastRow) {
  Load(2, 100);
  gui_sync_state* s = &c_->sync;
  s->synced = 1;
  struct Case {
    int row, anchor, cur, kept_anchor;
  } cases[] = {{150, -1, 99, -1}, {40, 120, 40, -1}, {10, 5, 10, 5}};
  for (const Case& k : cases) {
    s->row = k.row;
    s->anchor = k.anchor;
    s->view[0].applied_key = -1;
    int applied = 0;
    gui_sync_before_grid(c_, &applied);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(c_->results.cur_row, k.cur) << k.row;
    EXPECT_EQ(c_->results.anchor_row, k.kept_anchor) << k.row;
  }
  c_->results.cur_row = 7;  // the user moves on this side: the shared row follows
  c_->results.anchor_row = -1;
  gui_sync_after_grid(nullptr, c_, 0);
  EXPECT_EQ(s->row, 7);
}

}  // namespace
}  // namespace vantel::testing
