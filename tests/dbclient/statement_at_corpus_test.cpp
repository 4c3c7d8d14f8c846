// The statement a run picks at the caret, over the corpus the scratchpad's band is tested with.
#include <gtest/gtest.h>

#include "dbclient/sql/statement_check.h"
#include "support/statement_corpus.h"

namespace {

TEST(StatementAtCorpus, RunPicksTheListedStatement) {
  std::string error;
  auto cases = vantel::testing::LoadStatementCorpus(&error);
  ASSERT_FALSE(cases.empty()) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE("case \"" + c.name + "\" at line " + std::to_string(c.line));
    auto got = vantel::db::SQLAtExecution(c.text, c.dialect, c.caret, c.caret);
    if (c.runs == "error") {
      EXPECT_FALSE(got.has_value()) << got->sql;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->sql, c.runs);
    EXPECT_EQ(c.text.compare(got->offset, got->sql.size(), got->sql), 0);
  }
}

}  // namespace
