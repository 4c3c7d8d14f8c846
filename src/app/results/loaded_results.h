// Actions on the rows a result tab has loaded already, which need no database round trip:
// copying the selection as text (42), a quick filter from the selected cell (43), the JSON view
// of a cell (45), sorting and value-filtering the loaded rows (6, 7, 8), forgetting a result tab
// (10) and showing the active one again after a switch (12). Also the step a table page (2)
// takes before its request is built. UI thread only, on the tab the action targeted; the
// screens show every refusal beside the feature, so none of these ends a busy state.
#pragma once

#include <string_view>

#include "app/loop/driver.h"
#include "app/loop/results_calls.h"

namespace vantel::app {

inline constexpr std::string_view kSelectCells = "select loaded cells first";
inline constexpr std::string_view kSelectCell = "select a loaded cell first";
inline constexpr std::string_view kNulInCopy =
    "a value contains a NUL byte, which the clipboard cannot hold; use Export";

}  // namespace vantel::app
