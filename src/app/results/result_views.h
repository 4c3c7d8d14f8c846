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
#include "app/results/results.h"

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

// Everything but the grid: commit state, catalog lists, notes, Explorer columns and key
// targets, the result header and the paging state.
void applyResult(driver& d, int action, const db::Response& r);
void datasetFetched(const conn& c, const db::Response& r);
// When `r` becomes stale; none without a fetch time.
[[nodiscard]] std::optional<SystemTime> staleAt(const conn& c, const db::Response& r);
// Identifies the view a request loads: equal keys load the same view.
[[nodiscard]] std::string viewKey(const db::Request& r);

}  // namespace vantel::app
