// The one path of every catalog read: a pooled catalog connection, a read-only transaction that
// is always rolled back (SQLite reads outside one), a 15-second limit, and results bounded to
// 1,000 rows and 1 MiB of text. The object lists, descriptions and the client's table list all
// read through it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Client;

// Rows a catalog read keeps, and the text it keeps across all rows of one result.
inline constexpr size_t kCatalogRowLimit = 1'000;
inline constexpr size_t kCatalogTextBudget = 1'048'576;

// What a read function runs its statements on: the catalog connection itself (SQLite) or the
// read's transaction on it. Valid only inside the read function.
class querier {
 public:
  virtual ~querier() = default;
  [[nodiscard]] virtual Result<std::unique_ptr<driverRows>> QueryContext(
      const Context& ctx, std::string_view sql, const std::vector<Arg>& args) = 0;
};

using catalogReadFunc = std::function<Status(const Context&, querier&)>;

// Runs `read` on a catalog connection of `client` within 15 s of `ctx`: on SQLite outside a
// transaction (after configureLimits on a local file), elsewhere inside a read-only
// transaction that is rolled back whatever happens. The connection goes back to the pool on
// every path. The result is `read`'s error, or that of taking the connection, the limits or the
// begin; a read cut by the time limit or a cancel gives the statement-ended error.
[[nodiscard]] Status catalogRead(Client& client, const Context& ctx, const catalogReadFunc& read);
// The same within `timeout` instead of 15 s (the database list takes the query timeout).
[[nodiscard]] Status catalogRead(Client& client, const Context& ctx, Duration timeout,
                                 const catalogReadFunc& read);

// A nullable text: NULL is !valid with an empty text.
struct catalogText {
  std::string text;
  bool valid = false;
  friend bool operator==(const catalogText&, const catalogText&) = default;
};
using catalogRow = std::vector<catalogText>;

struct catalogResult {
  std::vector<std::string> columns;
  std::vector<catalogRow> rows;
  // The result was cut at the row limit or the text budget (no error).
  bool limited = false;
};

// Every value of the result as text, at most `limit` rows and about kCatalogTextBudget bytes:
// the row that would pass either bound is left out and the result is limited.
[[nodiscard]] Result<catalogResult> catalogRows(const Context& ctx, querier& q, size_t limit,
                                                std::string_view sql, const std::vector<Arg>& args);

// `text` with each run of invalid UTF-8 and each NUL as U+FFFD, cut to `limit` bytes on a
// character boundary (no marker).
[[nodiscard]] std::string objectText(std::string_view text, size_t limit);

}  // namespace vantel::db
