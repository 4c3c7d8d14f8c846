// Completion on a SQL Server connection (the TDS fixture peer): the dialect's keyword and
// function lists repeat some common entries, and each is offered once.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "dbclient/catalog/sql_completion.h"
#include "dbclient/core/workspace.h"
#include "fixtures/tds_peer.h"

namespace vantel::db {
namespace {

TEST(CompletionSqlServer, RepeatedWordsAreOfferedOnce) {
  fixtures::TdsPeer peer;
  peer.Start();
  Workspace w;
  Request c;
  c.Action = "connect";
  c.Path = fmt::format("sqlserver://sa:secret@127.0.0.1:{}/?encrypt=disable", peer.port());
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, c).Error, "");
  struct Case {
    std::string typed, label;
  };
  for (const Case& k :
       {Case{"OFFS", "OFFSET"}, Case{"ROW", "ROWS"}, Case{"VARCH", "VARCHAR"},
        Case{"CURRENT_T", "CURRENT_TIMESTAMP"}, Case{"coal", "coalesce(value, ...)"},
        Case{"upp", "upper(text)"}, Case{"@@ROW", "@@ROWCOUNT"}}) {
    const std::string sql = "SELECT " + k.typed;
    auto r = CompleteSQL(w, Context::Background(), sql, static_cast<long>(sql.size()), {});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(std::count_if(r->Items.begin(), r->Items.end(),
                            [&](const SQLSuggestion& s) { return s.Label == k.label; }),
              1)
        << k.typed;
  }
  (void)w.Close();
}

}  // namespace
}  // namespace vantel::db
