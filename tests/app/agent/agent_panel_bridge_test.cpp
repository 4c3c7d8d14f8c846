// The agent panel bridge into the real app UI layer (headless): result tables cut to the panel's
// size, inferred and refused charts, the calendar's span check, clipped texts, and the write
// parameters read back with the approval.
#include "app/agent/agent_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "app/agent/agent_turn.h"
#include "driver_fixture.h"

namespace vantel::app {
namespace {

// Bytes takes its size from data before the move on the next line; swapped, it could record the
// length of an emptied string.
db::Cell cell(std::string data, db::Kind kind) {
  db::Cell c;
  c.Bytes = static_cast<int32_t>(data.size());
  c.Data = std::move(data);
  c.Kind = kind;
  return c;
}

db::Column column(std::string name) {
  db::Column c;
  c.Name = std::move(name);
  return c;
}

// Each cell holds row * 100 + column as text, so a value names its own position: row 2, column 3
// is "203". The first column is Text and the others are Int, which gives a chart labels and
// numbers to work with.
db::Response grid(int rows, int columns) {
  db::Response r;
  for (int i = 0; i < columns; ++i) r.Columns.push_back(column("c" + std::to_string(i)));
  for (int j = 0; j < rows; ++j) {
    db::Row row;
    for (int i = 0; i < columns; ++i)
      row.push_back(cell(std::to_string(j * 100 + i), i == 0 ? db::Kind::Text : db::Kind::Int));
    r.Rows.push_back(std::move(row));
  }
  return r;
}

class AgentPanelBridge : public DriverTest {
 protected:
  gui_agent_record* A() { return &g_gui.target->agent; }
  // Needs at least one item in the record: with a count of 0 the index would be -1.
  const gui_agent_item& last() { return A()->items[A()->count - 1]; }
  // The chart kind a step of `tool` with this result gets; -1 for none.
  int stepChart(const std::string& tool, const db::Response& r) {
    agent::Step s;
    s.Tool = tool;
    s.OK = true;
    s.Result = std::make_shared<db::Response>(r);
    stepToC(0, s);
    // x_count decides whether there is a chart, because 0 is itself a valid kind and so cannot
    // stand for none.
    return last().chart.x_count > 0 ? last().chart.kind : -1;
  }
};

// The grid exceeds both limits, 100 rows against 64 and 20 columns against 16, while loaded still
// reports all 100 rows.
TEST_F(AgentPanelBridge, ATableShowsAtMostSixtyFourRowsOfSixteenColumns) {
  agent::Step s;
  s.Tool = "run_query";
  s.Input = "SELECT * FROM t";
  s.Summary = "100 rows";
  s.OK = true;
  s.Result = std::make_shared<db::Response>(grid(100, 20));
  stepToC(3, s);
  const gui_agent_item& e = last();
  EXPECT_EQ(e.kind, kEntryStep);
  EXPECT_EQ(e.index, 3);
  EXPECT_STREQ(e.name, "run_query");
  EXPECT_EQ(e.table.rows, 64);
  EXPECT_EQ(e.table.cols, 16);
  EXPECT_EQ(e.table.loaded, 100);
  EXPECT_STREQ(e.table.cells[0], "c0");
  // The cells are one flat array, 16 to a row, with the column names in the first 16. Data row 63
  // therefore starts at 16 * 64 = 1024, and its last cell is 1039, holding 63 * 100 + 15.
  EXPECT_STREQ(e.table.cells[16 * 64 + 15], "6315");  // row 63, column 15
}

TEST_F(AgentPanelBridge, ChartsAreInferredOnlyWhereTheyFit) {
  db::Response timed = grid(3, 2);
  // Only the first column turns Temporal; the Int column beside it stays, and the expected kind
  // moves from 0 to 1.
  for (db::Row& row : timed.Rows) row[0] = cell("2026-03-07T09:05:00Z", db::Kind::Temporal);
  db::Response words = grid(3, 2);
  // Overwriting the one Int column leaves two Text columns, so there is nothing to plot.
  for (db::Row& row : words.Rows) row[1] = cell("x", db::Kind::Text);
  struct Case {
    const char* name;
    std::string tool;
    db::Response r;
    // The expected chart kind, or -1 for no chart. The row cases sit on both edges: 2 and 64 rows
    // chart, 1 and 65 do not.
    int want;
  } cases[] = {
      {"numbers", "run_query", grid(2, 2), 0},     {"64 rows", "run_query", grid(64, 2), 0},
      {"timestamps", "run_query", timed, 1},       {"performance", "performance", grid(5, 2), -1},
      {"65 rows", "run_query", grid(65, 2), -1},   {"one row", "run_query", grid(1, 2), -1},
      {"one column", "run_query", grid(5, 1), -1}, {"no numbers", "run_query", words, -1},
  };
  for (const Case& k : cases) EXPECT_EQ(stepChart(k.tool, k.r), k.want) << k.name;
  agent::Step explain;
  explain.Tool = "explain";
  explain.OK = true;
  explain.Result = std::make_shared<db::Response>(grid(5, 2));
  stepToC(1, explain);
  // An explain step shows no table at all, even though its result has five rows and two columns.
  EXPECT_EQ(last().table.cols, 0);
}

TEST_F(AgentPanelBridge, ACalendarChecksItsSpanBeforeMakingDays) {
  db::Response r;
  r.Columns = {column("day"), column("orders")};
  // March 2 is absent and March 3 appears twice: the chart must have three days, with 0 for the
  // gap and 5 + 1 = 6 for the repeated day.
  r.Rows = {{cell("2026-03-01", db::Kind::Text), cell("2", db::Kind::Int)},
            {cell("2026-03-03", db::Kind::Text), cell("5", db::Kind::Int)},
            {cell("2026-03-03", db::Kind::Text), cell("1", db::Kind::Int)}};
  agent::Chart calendar;
  calendar.Kind = "calendar";
  calendar.Value = 1;
  // resultToC is given no entry index, so the entry is added first and the result is then looked
  // up on the newest item.
  agentAdd(kEntryStep, 0, true, "chart", "", "");
  resultToC(&calendar, true, true, r);
  const gui_agent_chart_data& c = last().chart;
  EXPECT_EQ(c.kind, 5);
  ASSERT_EQ(c.x_count, 3);
  EXPECT_STREQ(c.x_labels[1], "2026-03-02");
  EXPECT_FLOAT_EQ(c.values[2], 6);
  EXPECT_FLOAT_EQ(c.values[1], 0);

  // One row with an empty day costs the whole chart, but the table still shows all four rows.
  r.Rows.push_back({cell("", db::Kind::Text), cell("1", db::Kind::Int)});
  agentAdd(kEntryStep, 0, true, "chart", "", "");
  resultToC(&calendar, true, true, r);
  EXPECT_EQ(last().chart.x_count, 0);
  EXPECT_EQ(last().table.rows, 4);
}

TEST_F(AgentPanelBridge, ClipDropsAHalfCharacter) {
  // The bytes are one for "a", two for the next character and three for the last. A limit of 2
  // falls inside the second character, so it is dropped whole and the dots follow "a".
  EXPECT_EQ(clip("a\xc3\xa9\xe2\x80\xa6", 2), "a...");
  // A text exactly as long as the limit comes back unchanged, without dots.
  EXPECT_EQ(clip("abc", 3), "abc");
}

TEST_F(AgentPanelBridge, TheApprovalCarriesEditedValuesOnlyWhenApproved) {
  agent::WriteApproval w;
  w.Names = {"big", "small"};
  // The 5000-character value must come back whole after its trip through the panel record; a
  // shortened copy would change what gets written.
  w.Params["big"] = db::ParamValue{std::string(5000, 'v'), false};
  w.Params["small"] = db::ParamValue{"s", false};
  writeParamsToC(0, w);
  A()->reads_turn = 0;
  A()->answer = 1;
  agent::Decision approved = agentDecision(w.Params);
  EXPECT_EQ(approved.Verdict, 1);
  EXPECT_EQ(approved.Params["big"].Text, std::string(5000, 'v'));
  EXPECT_EQ(approved.Params["small"].Text, "s");
  // With any verdict but approval, here 2, the decision carries no parameters, although the panel
  // still holds them.
  A()->answer = 2;
  EXPECT_TRUE(agentDecision(w.Params).Params.empty());
}

// On production the connection's name is the phrase, even when the review brings its own. On
// development "ALL ROWS" asks for no phrase, while "DROP" on staging is kept as it is.
TEST_F(AgentPanelBridge, AWriteApprovalAsksForTheRightPhrase) {
  struct Case {
    int env;
    const char* phrase;
    const char* want;
  } cases[] = {
      {kEnvProduction, "", "Orders Prod"},
      {kEnvProduction, "ALL ROWS", "Orders Prod"},
      {kEnvDevelopment, "ALL ROWS", ""},
      {kEnvStaging, "DROP", "DROP"},
  };
  conn& c = *d.shown;
  c.name = "Orders Prod";
  for (const Case& k : cases) {
    c.env = k.env;
    // A new approval for each case, so no phrase or parameter carries over from the one before.
    auto w = std::make_shared<agent::WriteApproval>();
    w->Reason = "tidy up";
    w->Review.Phrase = k.phrase;
    w->Masked = {"email", "phone"};
    w->Names = {"id"};
    w->Params["id"] = db::ParamValue{"7", false};
    agent::Update u;
    u.Approval =
        std::make_shared<agent::Approval>(agent::Approval{"propose_write", "DELETE", 3, 20, w});
    applyAgentUpdate(d, c, u);
    EXPECT_STREQ(A()->w.phrase, k.want) << k.env << " " << k.phrase;
    EXPECT_STREQ(A()->w.masked_column, "email, phone");
    EXPECT_EQ(c.agentWriteParams.at("id").Text, "7");
    EXPECT_STREQ(A()->tool, "propose_write");
  }
}

}  // namespace
}  // namespace vantel::app
