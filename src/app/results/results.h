// The results area: results into the grid and views, the grid bridge, loaded-row actions and order,
// filters, references, reads ahead and query completions. This header is what the other areas call
// in it (showing datasets and views, the table list, plans, the reads ahead and the reference
// preview); its other headers stay its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/results_calls.h"
#include "base/error.h"
#include "dbclient/drivers/records.h"

namespace vantel::app {

// results/result_views.cpp
// Shows `r` in the addressed result tab; `reset` and `mode` go to gui_dataset_begin. The
// response's catalog lists are replaced by the tab's current ones first.
void showDataset(driver& d, conn& c, int action, int reset, int mode, db::Response& r);

// Shows the stored view of the active result tab and view.
void showView(driver& d, conn& c);

void tablesToC(driver& d, const std::vector<std::string>& names,
               const std::vector<db::TableIdentity>& identities);

// The request that reloads view `view` (0 to 4) of a stored response.
[[nodiscard]] db::Request viewRequest(int view, const db::Response& r);

// The plan of `r` and the analysis, when it is of this plan, to the addressed plan view.
void planToC(driver& d, const planAnalysis& analysis, const db::Response& r);

// results/prefetch.cpp
// Offers `q` to the urgent or the normal queue without waiting; true when it was taken. Only
// with a background twin, a view not yet queued, no failure in the last 60 s and no open
// transaction on the tab. A full queue drops it.
bool queueBackgroundRead(driver& d, conn& c, bool urgent, const db::Request& q);

// Queues "schema" and (unless the tab is production) "browse" reads of `first` (when in the
// catalog), the tables of open views, and catalog tables up to 24, then starts the task.
void prefetchTables(driver& d, conn& c, const std::vector<std::string>& first);

// A new session (answered by `r`): the running task is cancelled, a new generation with empty
// queues and no failure begins, the catalog counts as synchronised when the answer's request
// started, a reopened tab (`reload`) seeds its workspace with every result its views show, and
// a new twin is made from the tab's workspace.
void resetPrefetch(driver& d, conn& c, const db::Response& r, bool reload);

// results/reference_lookup.cpp
// Fills the reference preview with the looked-up row, or with why there is none.
void referencePreviewToC(const std::optional<Error>& error, const db::ReferencePreview& preview);

}  // namespace vantel::app
