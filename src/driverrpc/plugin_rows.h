// The rows of one plug-in query as the database core reads them: a thread of its own runs the
// query on the plug-in connection and passes its replies through a small queue, so the core can
// pull row by row while the plug-in streams. Only the first result set is read; a later one
// stops the query.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/driver.h"
#include "driverrpc/plugin_conn.h"

namespace vantel::rpc {

// Starts `sql` on `conn` and waits for its first result set (or its end); the rows' columns are
// those of the first result set, none when the statement returned no rows. `ctx` stays the
// query's context for as long as the rows live: ending it stops the query, and the rows then
// fail with db::errInterrupted, as they do while `interrupted` is set. The rows keep `conn`
// alive. Fails with the query's own error when it ends before any result set.
[[nodiscard]] Result<std::unique_ptr<db::driverRows>> StartPluginRows(
    const Context& ctx, std::shared_ptr<PluginConn> conn,
    std::shared_ptr<const std::atomic<bool>> interrupted, std::string_view sql,
    std::vector<Cell> args, const db::readOptions& options);

// A plug-in's cell as the core keeps it: clipped to the preview size on a preview read (a
// clipped cell counts into `clipped`), or checked against the full-read limits (adding to
// `rowBytes`) on a full read.
[[nodiscard]] Status ToCoreCell(Cell&& in, db::Cell& out, const db::readOptions& options,
                                int64_t& rowBytes, int64_t& clipped);

// The core's column record of a plug-in's column.
[[nodiscard]] db::Column ToCoreColumn(Column&& column);

}  // namespace vantel::rpc
