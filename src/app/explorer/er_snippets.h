// The Schema ER diagram and SQL Snippets dialogs seen from the driver: handing a diagram and a
// snippet list to the screens, and the two edits of a snippet list (save the active draft under
// a name, delete a personal snippet). UI thread only; the edits return a new list and write
// nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/explorer/explorer.h"
#include "app/loop/explorer_calls.h"
#include "base/error.h"
#include "dbclient/catalog/er_diagram.h"
#include "stores/snippets.h"

namespace vantel::app {

// Empties the diagram dialog and shows `error` (when failed) or the nodes and edges: node
// labels and edge columns made printable, node keys as the catalog holds them.
void erDiagramToC(const std::vector<db::ERNode>& nodes, const std::vector<db::EREdge>& edges,
                  bool truncated, const Status& error);

}  // namespace vantel::app
