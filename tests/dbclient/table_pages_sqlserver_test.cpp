// Table pages on a SQL Server connection (the TDS fixture peer answers the key reads): every
// page ends in OFFSET ... FETCH after an order that is stable whenever the table has a key, its
// primary key or else its unique key, and (SELECT NULL) orders only a table with neither.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "dbclient/catalog/table_pages.h"
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/client.h"
#include "dbclient/core/workspace.h"
#include "fixtures/tds_peer.h"

namespace vantel::db {
namespace {

using fixtures::TdsReply;
using fixtures::TdsRequest;
using fixtures::TdsRow;
using fixtures::TdsType;

// The peer's catalog: orders (primary key id), coded (no primary key, unique code NOT NULL) and
// heap (neither), each with a total column.
std::optional<TdsReply> catalog(const TdsRequest& r) {
  auto table = [&]() -> std::string {
    for (const auto& p : r.params)
      if (p.name == "@p2" && p.value) return *p.value;
    return "";
  };
  if (r.sql.starts_with("SELECT c.name, COALESCE(ic.key_ordinal, 0)")) {
    const std::string t = table();
    std::vector<TdsRow> rows = {{t == "heap"    ? "x"
                                 : t == "coded" ? "code"
                                                : "id",
                                 t == "orders" ? "1" : "0"},
                                {"total", "0"}};
    return TdsReply::Rows({{"name", TdsType::kNVarChar}, {"pos", TdsType::kInt}}, rows);
  }
  if (r.sql.starts_with("SELECT i.name, c.name, CASE WHEN c.is_nullable")) {
    std::vector<TdsRow> rows;
    if (table() == "coded") rows = {{"coded_code", "code", "1"}};
    return TdsReply::Rows(
        {{"i", TdsType::kNVarChar}, {"c", TdsType::kNVarChar}, {"n", TdsType::kInt}}, rows);
  }
  return std::nullopt;
}

TEST(TablePagesSqlServer, PagesUseOffsetFetchAfterAStableOrder) {
  fixtures::TdsPeer peer;
  peer.SetHandler(catalog);
  peer.Start();
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = fmt::format("sqlserver://sa:secret@127.0.0.1:{}/?encrypt=disable", peer.port());
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  struct Case {
    std::string table;
    int page;
    std::string order;
    bool desc;
    std::string sql;
  };
  const Case cases[] = {
      {"orders", 0, "", false,
       "SELECT * FROM [dbo].[orders] ORDER BY [id] ASC OFFSET 0 ROWS FETCH NEXT 201 ROWS ONLY"},
      {"orders", 1, "total", true,
       "SELECT * FROM [dbo].[orders] ORDER BY [total] DESC, [id] ASC OFFSET 200 ROWS FETCH NEXT "
       "201 ROWS ONLY"},
      {"coded", 0, "", false,
       "SELECT * FROM [dbo].[coded] ORDER BY [code] ASC OFFSET 0 ROWS FETCH NEXT 201 ROWS ONLY"},
      {"coded", 1, "total", true,
       "SELECT * FROM [dbo].[coded] ORDER BY [total] DESC, [code] ASC OFFSET 200 ROWS FETCH NEXT "
       "201 ROWS ONLY"},
      {"coded", 2, "code", true,
       "SELECT * FROM [dbo].[coded] ORDER BY [code] DESC OFFSET 400 ROWS FETCH NEXT 201 ROWS "
       "ONLY"},
      {"heap", 0, "", false,
       "SELECT * FROM [dbo].[heap] ORDER BY (SELECT NULL) OFFSET 0 ROWS FETCH NEXT 201 ROWS ONLY"},
      {"heap", 1, "total", false,
       "SELECT * FROM [dbo].[heap] ORDER BY [total] ASC OFFSET 200 ROWS FETCH NEXT 201 ROWS ONLY"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table + " page " + std::to_string(k.page));
    const std::string key = "[dbo].[" + k.table + "]";
    Request r;
    r.Action = "browse";
    r.Table = key;
    r.Page = k.page;
    r.OrderColumn = k.order;
    r.OrderDescending = k.desc;
    auto base = w.client()->TableStatement(key, false, "");
    ASSERT_TRUE(base.has_value()) << base.error().message();
    auto page = tablePageStatement(w, Context::Background(), r, *base);
    ASSERT_TRUE(page.has_value()) << page.error().message();
    EXPECT_EQ(page->statement.SQL, k.sql);
    EXPECT_EQ(page->page.Key.empty(), k.table == "heap");
  }
  (void)w.Close();
}

}  // namespace
}  // namespace vantel::db
