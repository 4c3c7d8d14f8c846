// Foreign-key columns of a shown result and the row a key cell refers to: the grid marks the
// reference columns of every dataset it shows, and the answer of a lookup (36) fills the
// reference preview under the cell. UI thread only, on the addressed tab.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/results_calls.h"
#include "app/results/results.h"
#include "base/error.h"
#include "dbclient/drivers/records.h"

namespace vantel::app {

inline constexpr std::string_view kLookupCancelled = "Lookup cancelled. Nothing else was read.";
inline constexpr std::string_view kLookupTimedOut =
    "Lookup timed out. The key column may be unindexed in the target table.";

// Marks each source column of each reference with the reference's label.
void referencesToC(const std::vector<db::Reference>& references);

}  // namespace vantel::app
