// The stand-ins for the catalog code's functions (see catalog_seam.h). The catalog code
// replaces this file.
#include <fmt/format.h>

#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/client.h"

namespace vantel::db {

Result<PageStatement> tablePageStatement(Workspace&, const Context&, const Request& request,
                                         const Statement& statement) {
  if (request.Page < 0) return Fail("table page is outside the supported range");
  PageStatement out;
  out.statement = statement;
  out.statement.SQL += fmt::format(" LIMIT {} OFFSET {}", kTablePageRead,
                                   static_cast<int64_t>(request.Page) * kTablePageRows);
  out.page.Page = request.Page;
  out.page.Filter = request.Filter;
  out.page.OrderColumn = request.OrderColumn;
  out.page.OrderDescending = request.OrderDescending;
  return out;
}

std::vector<Reference> references(Workspace&, const Context&, std::string_view,
                                  const std::vector<Column>&) {
  return {};
}

}  // namespace vantel::db
