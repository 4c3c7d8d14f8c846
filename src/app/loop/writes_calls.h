// What the loop calls in the writes area: the structure editor's live preview. Declared here so that the loop names no
// area's header; defined in the area (the file named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// writes/write_reviews.cpp
// The frame loop's preview of the shown tab's structure draft, once per edit. It plans like the
// review but keeps nothing: only the review's plan is what a confirmation runs.
void previewStructure(driver& d);

}  // namespace vantel::app
