// Turning a person's description of the rows they want into the grid's filter rows: one request
// to the tab's model without tools, whose answer is checked before the grid applies it.
#pragma once

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/catalog/filter_language.h"
#include "dbclient/drivers/values.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/records.h"

namespace vantel::agent {

// The filter rows of an answer, in its order, and whether they are joined with OR.
struct describedFilter {
  std::vector<db::FilterRule> Rules;
  bool Or = false;
};

// Asks the provider for the rows of `table` (on `dialect`, with the loaded `columns`) that the
// description asks for. Every refusal or fault of the answer is an error for the grid to show;
// a cancelled context gives the context's error.
[[nodiscard]] Result<describedFilter> DescribeFilter(const Context& ctx, Provider& provider,
                                                     Access access, std::string_view table,
                                                     std::string_view dialect,
                                                     const std::vector<db::Column>& columns,
                                                     std::string_view description);

}  // namespace vantel::agent
