// The stand-ins for the catalog code's functions (see catalog_seam.h). The catalog code
// replaces this file.
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/client.h"

namespace vantel::db {

std::vector<Reference> references(Workspace&, const Context&, std::string_view,
                                  const std::vector<Column>&) {
  return {};
}

}  // namespace vantel::db
