// Results applied to a connection's result tabs and views: showing a stored or new dataset in
// the grid of the addressed result tab, the rest of what a response carries, the age of a
// dataset, the catalog lists, and the request and key that reload a stored view. Also the plan
// tree of a shown result. UI thread only; the caller has addressed the connection (gui_conn_use).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/driver.h"

namespace vantel::app {

inline constexpr int kActionTabSwitched = 12;
// A page of rows handed to the grid ends after this many rows, or after the row with which the
// sum over its cells of (stored length + 1) reaches kPageBytes.
inline constexpr std::size_t kPageRows = 4096;
inline constexpr std::size_t kPageBytes = 4'194'304;
// Datasets count as stale this long after their fetch, or from a later catalog sync on.
inline constexpr auto kStaleAfter = std::chrono::seconds(300);

// The end (exclusive) of the page of `rows` that starts at `from`.
[[nodiscard]] std::size_t pageEnd(const std::vector<db::Row>& rows, std::size_t from);

// Shows `r` in the addressed result tab; `reset` and `mode` go to gui_dataset_begin. The
// response's catalog lists are replaced by the tab's current ones first.
void showDataset(driver& d, conn& c, int action, int reset, int mode, db::Response& r);
// Everything but the grid: commit state, catalog lists, notes, Explorer columns and key
// targets, the result header and the paging state.
void applyResult(driver& d, int action, const db::Response& r);
// Shows the stored view of the active result tab and view.
void showView(driver& d, conn& c);
void datasetFetched(const conn& c, const db::Response& r);
// When `r` becomes stale; none without a fetch time.
[[nodiscard]] std::optional<SystemTime> staleAt(const conn& c, const db::Response& r);
void tablesToC(driver& d, const std::vector<std::string>& names,
               const std::vector<db::TableIdentity>& identities);
// The request that reloads view `view` (0 to 4) of a stored response.
[[nodiscard]] db::Request viewRequest(int view, const db::Response& r);
// Identifies the view a request loads: equal keys load the same view.
[[nodiscard]] std::string viewKey(const db::Request& r);

// The plan of `r` and the analysis, when it is of this plan, to the addressed plan view.
void planToC(driver& d, const planAnalysis& analysis, const db::Response& r);

}  // namespace vantel::app
