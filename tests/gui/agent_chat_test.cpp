// The agent chat's item store: its limits, streamed text clipping, attachment checks and the
// end of a turn.
#include <gtest/gtest.h>

#include <string>

#include "gui/agent/agent_internal.h"
#include "gui/gui.h"
#include "gui_fixture.h"

namespace {

// Gives the tests short access to the item store of the current target. Last() needs at least one
// item, because an empty chat would make it ask for index -1.
class AgentChat : public vantel::testing::GuiApp {
 protected:
  gui_agent_record* A() { return &g_gui.target->agent; }
  const gui_agent_item* Item(int i) { return gui_agent_item_get(i); }
  const gui_agent_item* Last() { return Item(gui_agent_item_count() - 1); }
};

TEST_F(AgentChat, FullChatDropsStepsOnceNoticedAndStopsAtSixHundred) {
  for (int i = 0; i < 512; ++i) gui_agent_add(i % 2 ? 2 : 0, i, 1, "run_query", "SELECT 1", "q");
  ASSERT_EQ(gui_agent_item_count(), 512);
  const char* full =
      "This chat is full: later tool steps are not shown. Start a new chat to see them.";
  // The 513th item is a tool step, so the notice is stored in its place, with kind 4 and index -1
  // instead of the 600 passed in.
  gui_agent_add(2, 600, 1, "run_query", "SELECT 2", "step");
  EXPECT_EQ(gui_agent_item_count(), 513);
  EXPECT_EQ(Last()->kind, 4);
  EXPECT_EQ(Last()->index, -1);
  EXPECT_STREQ(Last()->text, full);
  // Further steps and thinking text vanish without a second notice.
  for (int kind : {2, 5, 6, 7, 8}) gui_agent_add(kind, 1, 1, "x", "t", "dropped");
  gui_agent_thinking("dropped too");
  EXPECT_EQ(gui_agent_item_count(), 513);
  // Kinds 0 and 3 are still accepted past the notice. 87 of these 100 fit, from 513 up to 600, and
  // the other 13 are refused.
  for (int i = 0; i < 100; ++i) gui_agent_add(i % 2 ? 3 : 0, -1, 1, "", "", "still here");
  EXPECT_EQ(gui_agent_item_count(), 600);
  gui_agent_add(0, -1, 1, "", "", "one too many");
  // The last stored item has kind 0, so this text would need a new answer item, and there is no
  // place left for one.
  gui_agent_delta("no room");
  EXPECT_EQ(gui_agent_item_count(), 600);
  int notices = 0;
  for (int i = 0; i < 600; ++i) notices += std::string(Item(i)->text) == full;
  EXPECT_EQ(notices, 1);
}

TEST_F(AgentChat, StreamedAnswerKeepsExactly32KiBThenTheClipNote) {
  gui_agent_add(0, -1, 1, "", "", "question");
  gui_agent_add(1, -1, 1, "", "", "Working...");
  std::string chunk(100, 'a');
  // The limit falls inside a chunk: 327 chunks make 32,700 bytes, and only 68 bytes of the next
  // one are kept.
  for (int i = 0; i < 410; ++i) gui_agent_delta(chunk.c_str());  // 41,000 bytes
  ASSERT_EQ(gui_agent_item_count(), 2);  // the working notice gave way to the answer
  const gui_agent_item* it = Last();
  EXPECT_EQ(it->kind, 3);
  std::string note = "\n\n[Clipped here: this item reached its 32 KiB limit.]";
  std::string text(it->text, (size_t)it->length);
  EXPECT_EQ(text, std::string(32768, 'a') + note);
  EXPECT_TRUE(it->clipped);
  // The bound is the 32,768 bytes of text, the 53 bytes of the note and one terminating byte.
  EXPECT_LE(it->capacity, 32822);
  gui_agent_delta("more");
  EXPECT_EQ(std::string(Last()->text), text);
}

TEST_F(AgentChat, ChartChecks) {
  struct Case {
    const char* name;
    int kind, x, series, edges;
    bool taken;
  } cases[] = {
      {"graph without edges", 6, 5, 0, 0, false},
      {"bar chart with edges", 0, 5, 1, 2, false},
      {"heatmap of 401 days", 5, 401, 1, 0, false},
      {"heatmap of 400 days", 5, 400, 1, 0, true},
      {"7 series", 1, 10, 7, 0, false},
      {"6 series", 1, 10, 6, 0, true},
      {"line of 65 points", 1, 65, 1, 0, false},
      {"graph of 128 nodes", 6, 128, 0, 64, true},
      {"graph of 65 edges", 6, 10, 0, 65, false},
      {"kind 7", 7, 3, 1, 0, false},
      {"no points", 0, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    // Starting over with a new item keeps a chart accepted in one case from blocking the next.
    gui_agent_reset();
    gui_agent_add(2, 0, 1, "render_chart", "SELECT 1", "chart");
    gui_agent_chart(c.kind, c.x, c.series, c.edges, "T", "caption", 1);
    // A refused chart leaves x_count at zero, which serves here as the sign of refusal.
    EXPECT_EQ(Last()->chart.x_count > 0, c.taken) << c.name;
  }
  // A second chart on the same item is ignored.
  gui_agent_chart(6, 3, 0, 1, "graph", "", 1);
  // The last case of the loop was refused, so its item was still free to take the graph; this bar
  // chart is the second one.
  gui_agent_chart(0, 3, 1, 0, "again", "", 1);
  EXPECT_EQ(Last()->chart.kind, 6);
}

TEST_F(AgentChat, PointsSeriesEdgesAndCells) {
  gui_agent_add(2, 3, 1, "run_query", "SELECT d, n FROM t", "2 rows");
  gui_agent_table(2, 2, 10, 1);
  gui_agent_cell(0, 0, "d");
  // Row 0 comes before the two data rows, so row 2 is valid and row 3 is not. Cells are stored row
  // by row: row 2, column 1 lands at 2 * 2 + 1 = 5.
  gui_agent_cell(2, 1, "7");
  gui_agent_cell(3, 0, "out of range");
  // With two columns, an unchecked column 2 of row 1 would land at index 4, which belongs to row
  // 2.
  gui_agent_cell(1, 2, "out of range");
  gui_agent_chart(1, 2, 2, 0, "Orders", "per day", 1);
  gui_agent_series(0, "n");
  gui_agent_series(2, "ignored");
  // Series -1 sets the label and leaves the value 99 unused; the next call then stores 5 for the
  // same point.
  gui_agent_point(0, "Mon", -1, 99);  // label only
  gui_agent_point(0, "Tue", 0, 5);    // the label stays the first one
  gui_agent_point(1, "Wed", 1, 8);
  gui_agent_point(2, "Thu", 0, 1);  // outside the x count
  const gui_agent_item* it = Last();
  EXPECT_STREQ(it->table.cells[0], "d");
  EXPECT_STREQ(it->table.cells[2 * 2 + 1], "7");
  EXPECT_EQ(it->table.loaded, 10);
  EXPECT_TRUE(it->show_result);
  EXPECT_STREQ(it->chart.names[0], "n");
  EXPECT_STREQ(it->chart.x_labels[0], "Mon");
  EXPECT_STREQ(it->chart.x_labels[1], "Wed");
  EXPECT_EQ(it->chart.values[0], 5.0f);
  // Values are stored point by point, so point 1 of series 1 is at 1 * 2 + 1 = 3. Its series 0 was
  // never set and stays zero.
  EXPECT_EQ(it->chart.values[1 * 2 + 1], 8.0f);
  EXPECT_EQ(it->chart.values[1 * 2 + 0], 0.0f);
  EXPECT_EQ(it->chart.view, 0);
  // Tables past 64 rows or 16 columns are refused.
  gui_agent_add(2, 4, 1, "run_query", "SELECT 2", "");
  gui_agent_table(65, 2, 65, 0);
  gui_agent_table(2, 17, 2, 0);
  gui_agent_table(2, 0, 2, 0);
  EXPECT_EQ(Last()->table.cols, 0);
  gui_agent_add(2, 5, 1, "graph", "", "");
  gui_agent_chart(6, 3, 0, 2, "", "", 1);
  // Each edge takes two slots, so edge 0 fills slots 0 and 1, and edge 1 would fill 2 and 3. The
  // refused edge leaves slot 3 at zero.
  gui_agent_edge(0, 0, 2);
  gui_agent_edge(1, 1, 3);  // 3 is no node
  EXPECT_EQ(Last()->chart.edge_ends[1], 2u);
  EXPECT_EQ(Last()->chart.edge_ends[3], 0u);
}

TEST_F(AgentChat, RunningStepsAndTheEndOfATurn) {
  // No agent runs in this test, so the flag is set by hand; gui_agent_finish must clear it again.
  g_gui.target->agent_running = 1;
  gui_agent_add(0, -1, 1, "", "", "How many orders?");
  gui_agent_add(9, -1, 1, "run_query", "SELECT count(*) FROM orders", "");
  gui_agent_add(2, 0, 1, "run_query", "SELECT count(*) FROM orders", "1 row");
  ASSERT_EQ(gui_agent_item_count(), 2);
  EXPECT_EQ(Item(1)->kind, 2);  // in place of the running step
  gui_agent_add(9, -1, 1, "explain", "SELECT 1", "");
  gui_agent_delta("There are 42.");
  gui_agent_add(1, -1, 1, "", "", "Working...");  // ignored after an answer while running
  EXPECT_EQ(gui_agent_item_count(), 4);
  gui_agent_add(9, -1, 1, "run_query", "SELECT 2", "");
  gui_agent_add(1, -1, 1, "", "", "Working...");
  A()->pending = 1;
  std::string message(3000, 'm');
  gui_agent_finish(message.c_str());
  // The question, the finished step and the answer remain. Both steps still running (kind 9) and
  // any working notice are removed.
  ASSERT_EQ(gui_agent_item_count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(Item(i)->kind, 9);
  EXPECT_EQ(g_gui.target->agent_running, 0);
  EXPECT_EQ(A()->pending, 0);
  // The final message is cut to 2,047 bytes, one short of 2 KiB.
  EXPECT_EQ(std::string(gui_agent_final_message()), std::string(2047, 'm'));
  gui_agent_reset();
  EXPECT_EQ(gui_agent_item_count(), 0);
  EXPECT_STREQ(gui_agent_final_message(), "");
}

}  // namespace
