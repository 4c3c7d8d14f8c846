// The Schema ER diagram and SQL Snippets dialogs seen from the driver: handing a diagram and a
// snippet list to the screens, and the two edits of a snippet list (save the active draft under
// a name, delete a personal snippet). UI thread only; the edits return a new list and write
// nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/loop/explorer_calls.h"
#include "base/error.h"
#include "dbclient/catalog/er_diagram.h"
#include "stores/snippets.h"

namespace vantel::app {

// Empties the diagram dialog and shows `error` (when failed) or the nodes and edges: node
// labels and edge columns made printable, node keys as the catalog holds them.
void erDiagramToC(const std::vector<db::ERNode>& nodes, const std::vector<db::EREdge>& edges,
                  bool truncated, const Status& error);

// Fills the snippets dialog with `list`, each snippet with its :name parameters for `dialect`,
// and its status line with the error, or without one, `message`.
void snippetsToC(const std::vector<store::snippets::Snippet>& list, std::string_view dialect,
                 std::string_view message, const Status& error);

// `list` without the personal snippet `id`; a shared one is refused.
[[nodiscard]] Result<snippetEdit> deletePersonalSnippet(
    const std::vector<store::snippets::Snippet>& list, std::string_view id);

}  // namespace vantel::app
