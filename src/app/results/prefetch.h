// Reads ahead on a tab's background twin: the two request queues and their offer rule, the one
// task per tab that drains them through Workspace::Prefetch, the records it sends back and how
// the UI thread files them into the views showing the same data, the age and reload of the
// shown views, and the choice of tables to read ahead. UI thread only, except the task itself,
// which meets the UI thread only through the queues.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/results_calls.h"
#include "app/results/results.h"

namespace vantel::app {

inline constexpr std::size_t kUrgentReads = 16;
inline constexpr std::size_t kQueuedReads = 128;
inline constexpr std::size_t kPrefetchTables = 24;
// After a failed task no new one starts until this much time has passed.
inline constexpr auto kPrefetchBackOff = std::chrono::seconds(60);

// Starts the tab's task when work waits, none runs and no failure is younger than 60 s.
void startPrefetch(driver& d, conn& c);
// Files one record of a prefetch task (the frame loop's hook).
void applyPrefetch(driver& d, const bgResult& r);
// Pushes the age of the shown tab's two results panels, queues the reload of a stale one, and
// answers the seconds until the next one goes stale (0 for none).
[[nodiscard]] double refreshStaleViews(driver& d);

// The reads ahead of a view answer: the table's other catalog views, for a table tab.
void readAheadViews(driver& d, conn& c, int tab, const db::Response& r);

}  // namespace vantel::app
