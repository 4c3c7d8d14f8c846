#include "dbclient/core/column_origins.h"

#include <charconv>
#include <map>
#include <utility>

#include "dbclient/core/session.h"
#include "dbclient/drivers/postgres/postgres_metadata.h"

namespace vantel::db {
namespace {

using originKey = std::pair<int64_t, int64_t>;

int64_t number(const Cell& cell) {
  int64_t out = 0;
  std::from_chars(cell.Data.data(), cell.Data.data() + cell.Data.size(), out);
  return out;
}

}  // namespace

Status NameColumnOrigins(const Context& ctx, Session& session, std::string_view dialect,
                         std::vector<Column>& columns) {
  if (dialect != "postgres") return Ok();
  Statement st;
  st.SQL = postgresOriginSQL(columns);
  if (st.SQL.empty()) return Ok();
  st.Limit = static_cast<int>(columns.size());
  std::map<originKey, ColumnOrigin> named;
  EventHandler collect = [&named](const Context&, Event& e) -> Status {
    for (const Row& row : e.Rows) {
      if (row.size() < 5) continue;
      ColumnOrigin o{row[2].Data, row[3].Data, row[4].Data, 0, 0};
      named[{number(row[0]), number(row[1])}] = std::move(o);
    }
    return Ok();
  };
  if (auto read = session.query(ctx, false, Duration::zero(), collect, st); !read) {
    return Fail(Error::WithCause(
        "could not read which table columns the result comes from: " + read.error().message(),
        read.error()));
  }
  for (Column& c : columns) {
    const auto it = named.find({c.Origin.TableID, c.Origin.ColumnNumber});
    if (it == named.end()) continue;
    c.Origin.Schema = it->second.Schema;
    c.Origin.Table = it->second.Table;
    c.Origin.Column = it->second.Column;
  }
  return Ok();
}

}  // namespace vantel::db
