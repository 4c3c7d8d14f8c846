#include "dbclient/core/shared_origins.h"

#include <memory>

#include "dbclient/core/client.h"
#include "dbclient/core/column_origins.h"
#include "dbclient/core/workspace.h"

namespace vantel::db {

void NameSharedOrigins(Workspace& w, const Context& ctx, uint64_t sessionID,
                       std::vector<Column>& columns) {
  const std::shared_ptr<Client> client = w.client();
  const std::shared_ptr<Session> session = w.session();
  // Table numbers of another connection may name other tables here.
  if (!client || !session || sessionID != w.id()) return LeaveOriginsUnknown(columns);
  // The read-only session reads through the writer while the user's transaction is open, and a
  // failed read there would end the transaction on PostgreSQL.
  if (client->Dialect() == "postgres" && w.Transaction().first) return LeaveOriginsUnknown(columns);
  if (!NameColumnOrigins(ctx, *session, client->Dialect(), columns)) LeaveOriginsUnknown(columns);
}

void LeaveOriginsUnknown(std::vector<Column>& columns) {
  // One known only by number is nameless already; one the engine named may be a view.
  for (Column& c : columns)
    if (!c.Origin.Table.empty()) c.Origin.Derived = true;
}

}  // namespace vantel::db
