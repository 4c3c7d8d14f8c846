// The explorer area: the object browser, browsing tasks and completions, the ER diagram and snippet
// lists, create table and the actions that need no connection. This header is what the other areas
// call in it (the object browser's resets and catalog changes, and the snippet list); its other
// headers stay its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/explorer_calls.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/catalog/er_diagram.h"
#include "stores/snippets.h"

namespace vantel::app {

// explorer/object_browser.cpp
// Voids every running answer and makes the Explorer ask for the groups of `client` again.
void resetObjectBrowser(conn& c, std::shared_ptr<db::Client> client);

// The catalog change an agent write committed, once no request runs on the tab.
void applyPendingCatalogChange(driver& d, conn& c);

// explorer/er_snippets.cpp
// Fills the snippets dialog with `list`, each snippet with its :name parameters for `dialect`,
// and its status line with the error, or without one, `message`.
void snippetsToC(const std::vector<store::snippets::Snippet>& list, std::string_view dialect,
                 std::string_view message, const Status& error);

// `list` without the personal snippet `id`; a shared one is refused.
[[nodiscard]] Result<snippetEdit> deletePersonalSnippet(
    const std::vector<store::snippets::Snippet>& list, std::string_view id);

}  // namespace vantel::app
