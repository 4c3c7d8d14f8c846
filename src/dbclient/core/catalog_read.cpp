/*
 * Lends a read function a catalog connection for one call and turns the rows it fetches into
 * bounded text. catalogRead leases the connection, ties it to the context through an interrupt,
 * begins a transaction except on SQLite, and passes the function a querier that refers to the
 * leased connection. After the read it stops the watch, clears the interrupt and rolls back, in
 * that order, before the lease gives the connection up. catalogRows does its work through that
 * querier, so it belongs inside such a function.
 */
#include "dbclient/core/catalog_read.h"

#include "base/text.h"
#include "dbclient/core/client.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"

namespace vantel::db {

namespace {

// Statements on the lease's connection. Inside the read's own READ ONLY transaction the
// drivers' per-statement wrapper would only add round trips, so it is asked for only where the
// read runs outside a transaction (SQLite, whose check is the statement's own read-only flag).
class connQuerier final : public querier {
 public:
  connQuerier(driverConn& conn, bool wrap) : conn_(conn), wrap_(wrap) {}
  Result<std::unique_ptr<driverRows>> QueryContext(const Context& ctx, std::string_view sql,
                                                   const std::vector<Arg>& args) override {
    // A read may run several statements; this check keeps the next one from being sent once the
    // context has ended.
    VANTEL_TRY_STATUS(ctx.Err());
    readOptions options;
    options.full = true;
    options.readOnly = wrap_;
    return conn_.query(sql, args, options);
  }

 private:
  driverConn& conn_;
  bool wrap_;
};

const char* beginWord(std::string_view dialect) {
  if (dialect == "postgres") return "BEGIN READ ONLY";
  if (dialect == "mysql") return "START TRANSACTION READ ONLY";
  // SQL Server takes a transaction with default options; the connection is read-only by role.
  if (dialect == "sqlserver") return "BEGIN TRANSACTION";
  return "BEGIN";
}

}  // namespace

Status catalogRead(Client& client, const Context& ctx, const catalogReadFunc& read) {
  return catalogRead(client, ctx, kCatalogTimeout, read);
}

Status catalogRead(Client& client, const Context& parent, Duration timeout,
                   const catalogReadFunc& read) {
  // The limit also covers the wait for a free connection, because the lease is taken with this
  // derived context.
  auto [ctx, cancel] = WithTimeout(parent, timeout);
  struct cancelOnExit {
    CancelFunc& fn;
    ~cancelOnExit() { fn(); }
  } release{cancel};
  auto lease = client.catalogConn(ctx);
  if (!lease) return Fail(std::move(lease).error());
  driverConn& conn = lease->conn();
  // A pooled connection may still carry an interrupt. Clearing it after the watch is armed could
  // erase the signal of a context that has just ended.
  conn.clearInterrupt();
  AfterCancelHandle watch = AfterCancel(ctx, [&conn] { conn.interrupt(); });
  const bool sqlite = client.Dialect() == "sqlite";
  Status result = Ok();
  if (sqlite) {
    // Only a client opened on a local file has a dsn; one that reaches a SQLite dialect through a
    // URL skips the limits.
    if (!client.dsn().empty()) result = configureLimits(&conn);
    if (result) {
      connQuerier q(conn, true);
      result = read(ctx, q);
    }
  } else if (auto begun = conn.exec(beginWord(client.Dialect()), {}); !begun) {
    result = Fail(std::move(begun).error());
  } else {
    connQuerier q(conn, false);
    result = read(ctx, q);
  }
  // Stopped before the clear below, so that a late cancel does not set the interrupt again and cut
  // off the rollback.
  watch.Stop();
  // An interrupt stays in force until cleared; the rollback must still reach the server.
  conn.clearInterrupt();
  // If the rollback fails, the transaction may still be open, so the connection is dropped rather
  // than pooled.
  if (!sqlite && !conn.exec("ROLLBACK", {})) lease->discard();
  if (!result && ctx.IsDone()) {
    return Fail(statementEnded(ctx.Err().error(),
                               std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
  }
  return result;
}

Result<catalogResult> catalogRows(const Context& ctx, querier& q, size_t limit,
                                  std::string_view sql, const std::vector<Arg>& args) {
  VANTEL_TRY(auto rows, q.QueryContext(ctx, sql, args));
  catalogResult out;
  out.columns.reserve(rows->columns().size());
  for (const Column& c : rows->columns()) out.columns.push_back(c.Name);
  Row row;
  int64_t clipped = 0;
  size_t total = 0;
  for (;;) {
    VANTEL_TRY(bool more, rows->next(row, clipped));
    if (!more) break;
    for (const Cell& cell : row) total += cell.Data.size();
    // Tested with the next row already fetched: at a limit of 1,000, exactly 1,000 rows are not
    // limited, and row 1,001 is left out and sets the flag. A first row over the text budget gives
    // no rows at all.
    if (out.rows.size() == limit || total > kCatalogTextBudget) {
      out.limited = true;
      break;
    }
    catalogRow& r = out.rows.emplace_back();
    r.reserve(row.size());
    for (Cell& cell : row) {
      const bool valid = cell.Kind != Kind::Null;
      r.push_back(catalogText{valid ? std::move(cell.Data) : std::string(), valid});
    }
  }
  return out;
}

std::string objectText(std::string_view text, size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit + 4));
  bool inBad = false;
  for (size_t i = 0; i < text.size() && out.size() <= limit;) {
    const DecodedRune d = DecodeRune(text.substr(i));
    // Size 1 marks an invalid byte; a U+FFFD really present in the text decodes to the same rune
    // with size 3 and is copied.
    if (d.rune == kRuneError && d.size == 1) {
      if (!inBad) AppendRune(out, kRuneError);
      inBad = true;
      ++i;
      continue;
    }
    inBad = false;
    if (d.rune == 0) {
      AppendRune(out, kRuneError);
    } else {
      out.append(text.substr(i, d.size));
    }
    i += d.size;
  }
  // The loop may pass the limit by one character of up to 4 bytes. With limit 4, "abcé" reaches 5
  // bytes and is cut back to "abc".
  if (out.size() > limit) out.resize(CutUTF8(out, limit).size());
  return out;
}

}  // namespace vantel::db
