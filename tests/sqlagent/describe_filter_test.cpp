// Describing a filter in words: the request the model receives, the checks on its answer, and
// the answer's rules through the grid's WHERE builder.
#include "sqlagent/describe_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

// Answers every turn with one text and keeps what it was asked.
class scriptedProvider final : public Provider {
 public:
  std::string answer;
  std::string system;
  std::vector<Message> messages;
  // True when a toolbox is passed but gives nothing: its w is null and its access is kAccessNone.
  bool hadToolbox = false;
  // Lets a test check that a refusal came before the model was asked.
  int turns = 0;

  Result<std::string> Turn(const Context&, std::string_view sys, const std::vector<Message>& msgs,
                           Toolbox* toolbox, const UpdateFunc&) override {
    ++turns;
    system = std::string(sys);
    messages = msgs;
    hadToolbox = toolbox != nullptr && toolbox->w == nullptr && toolbox->access == kAccessNone;
    return answer;
  }
};

// Makes c0, c1 and so on. None is called status, the column the scripted rules use, and those
// rules are accepted all the same: DescribeFilter does not compare column names.
std::vector<db::Column> Columns(int n) {
  std::vector<db::Column> out;
  for (int i = 0; i < n; ++i) {
    db::Column c;
    c.Name = "c" + std::to_string(i);
    c.DatabaseType = "TEXT";
    out.push_back(std::move(c));
  }
  return out;
}

// The operator goes into the JSON as it is, so it must not contain a quote or a backslash. With n
// = 0 the rules list is empty, not missing.
std::string Rules(int n, const std::string& op = "=") {
  std::string out = R"({"rules":[)";
  for (int i = 0; i < n; ++i) {
    out +=
        std::string(i > 0 ? "," : "") + R"({"column":"status","op":")" + op + R"(","value":"v"})";
  }
  return out + "]}";
}

TEST(DescribeFilter, AnswersAreCheckedBeforeTheGridGetsThem) {
  const std::string prose =
      "Here is the filter:\n```json\n"
      R"({"join":"or","rules":[{"column":"status","op":"=","value":"shipped"},)"
      R"({"column":"total_cents","op":">","value":"100"}]})"
      "\n```\nDone.";
  struct Case {
    std::string answer;
    std::string error;  // empty: accepted
    size_t rules = 0;
    // The limits lie at 12 rows, 40 bytes of a quoted operator and 240 bytes of the agent's own
    // error; longer text is cut there and marked with three dots, so 41 letters show 40. An error
    // wins over rules in the same answer, and the first row shows that the JSON is found within
    // prose and a code fence.
    bool orJoin = false;
  } cases[] = {
      {prose, "", 2, true},
      {Rules(1), "", 1, false},
      {Rules(12, "IS EMPTY"), "", 12, false},
      {Rules(0), "the agent answered with 0 filter rows; describe at most 12 conditions"},
      {Rules(13), "the agent answered with 13 filter rows; describe at most 12 conditions"},
      {Rules(1, "is null"), R"(the agent used an unknown operator "is null")"},
      {Rules(1, std::string(41, 'o')),
       "the agent used an unknown operator \"" + std::string(40, 'o') + "...\""},
      {R"({"error":"no such rows","rules":[{"column":"status","op":"=","value":"x"}]})",
       "no such rows"},
      {R"({"error":")" + std::string(300, 'e') + R"("})", std::string(240, 'e') + "..."},
      {"I cannot help with that.",
       "the agent did not answer with filter rows; try describing the rows another way"},
      {"} no object {",
       "the agent did not answer with filter rows; try describing the rows another way"},
      {"{not json}",
       "the agent did not answer with filter rows; try describing the rows another way"},
  };
  for (const Case& c : cases) {
    scriptedProvider model;
    model.answer = c.answer;
    auto got = DescribeFilter(Context::Background(), model, kAccessSchema, "orders", "sqlite",
                              Columns(2), " shipped or large ");
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value()) << c.answer;
      EXPECT_EQ(got.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.answer << ": " << got.error().message();
    EXPECT_EQ(got->Rules.size(), c.rules) << c.answer;
    EXPECT_EQ(got->Or, c.orJoin) << c.answer;
  }
}

TEST(DescribeFilter, TheRequestNamesTheTableAndUpTo500Columns) {
  scriptedProvider model;
  model.answer = Rules(1);
  // 600 columns meet a limit of 500: c0 to c499 are listed and one line stands for the other 100.
  // The description is 1,026 bytes with its tab and newline and still passes, so the limit of
  // 1,024 applies after trimming.
  ASSERT_TRUE(DescribeFilter(Context::Background(), model, kAccessResults, "orders", "postgres",
                             Columns(600), "\t" + std::string(1024, 'd') + "\n")
                  .has_value());
  ASSERT_EQ(model.messages.size(), 1u);
  EXPECT_EQ(model.messages[0].Role, "user");
  const std::string& text = model.messages[0].Text;
  // The date changes from day to day, so it is not compared: the words before it and the text
  // after it are checked separately.
  EXPECT_TRUE(text.starts_with("Today is ")) << text.substr(0, 80);
  EXPECT_NE(text.find(". Table orders on postgres. Columns:\n- c0 TEXT\n"), std::string::npos);
  EXPECT_NE(
      text.find("- c499 TEXT\n(more columns omitted)\n\nRows wanted: " + std::string(1024, 'd')),
      std::string::npos);
  EXPECT_EQ(text.find("c500"), std::string::npos);
  EXPECT_TRUE(text.ends_with(std::string(1024, 'd')));
  EXPECT_TRUE(model.hadToolbox);
  EXPECT_NE(model.system.find("You have no tools; never call one."), std::string::npos);

  struct Case {
    Access access;
    std::string description;
    int columns;
    std::string error;
  } refusals[] = {
      {kAccessNone, "shipped", 2,
       "the agent may not see this connection's schema; allow Schema access in the agent "
       "settings to describe filters"},
      {kAccessSchema, std::string(1025, 'd'), 2, "describe the rows in at most 1024 bytes"},
      {kAccessSchema, " \n\t ", 2, "describe the rows in at most 1024 bytes"},
      {kAccessSchema, "shipped", 0, "open the table's Data first"},
  };
  for (const Case& c : refusals) {
    scriptedProvider unused;
    auto got = DescribeFilter(Context::Background(), unused, c.access, "orders", "sqlite",
                              Columns(c.columns), c.description);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.error);
    EXPECT_EQ(unused.turns, 0);
  }
}

TEST(DescribeFilter, ACancelledRequestAppliesNothing) {
  scriptedProvider model;
  model.answer = Rules(1);
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancelled before the call, while the scripted model ignores its context and would still give a
  // valid answer; DescribeFilter itself has to notice and return the context's error.
  cancel();
  auto got = DescribeFilter(ctx, model, kAccessSchema, "orders", "sqlite", Columns(2), "shipped");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), ctx.Err().error().message());
}

TEST(DescribeFilter, RuleColumnsReachTheWhereTextOnlyAsKnownNames) {
  scriptedProvider model;
  // The column name is SQL text made up by the model. DescribeFilter lets it through, and
  // BuildFilter refuses it because it is not among the known columns, here just c0; without that
  // lookup it could end up in the WHERE text. Rows in the message count from 1.
  model.answer = R"({"rules":[{"column":"x) OR 1=1 --","op":"=","value":"1"}]})";
  auto got =
      DescribeFilter(Context::Background(), model, kAccessSchema, "t", "sqlite", Columns(1), "x");
  ASSERT_TRUE(got.has_value());
  auto where = db::BuildFilter(got->Rules, got->Or, Columns(1), "sqlite");
  ASSERT_FALSE(where.has_value());
  EXPECT_EQ(where.error().message(), R"(row 1: the table has no column "x) OR 1=1 --")");
}

}  // namespace
}  // namespace vantel::agent
