// What the workspace asks of the catalog code: the SQL of a table page, the references of a
// result's columns, the statements of the catalog views and the statement of a cell
// exploration. The catalog code (src/dbclient/catalog) provides these functions.
#pragma once

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Client;
class Workspace;

// A table page's statement with its SQL completed (order, seek, row window) and the page it
// describes.
struct PageStatement {
  Statement statement;
  db::TablePage page;
};

// `statement` is the table statement of the request's table with the request's filter in it.
[[nodiscard]] Result<PageStatement> tablePageStatement(Workspace& workspace, const Context& ctx,
                                                       const Request& request,
                                                       const Statement& statement);

// The references from `columns` of a result (of `table`, or of a query when empty) to other
// tables' keys. Never fails: an unreadable catalog gives none.
[[nodiscard]] std::vector<Reference> references(Workspace& workspace, const Context& ctx,
                                                std::string_view table,
                                                const std::vector<Column>& columns);

// The catalog view statement of a table: `view` "indexes", "ddl", or any other word for the keys
// and constraints. An empty SQL means the view has no statement here.
[[nodiscard]] Result<Statement> metadataStatement(const Client& client, std::string_view table,
                                                  std::string_view view);

// The statement of an exploration over the whole-table statement `base`; only SQL is set.
[[nodiscard]] Result<Statement> BuildExploration(std::string_view dialect, const Statement& base,
                                                 const Exploration& exploration);

}  // namespace vantel::db
