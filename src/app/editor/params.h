// The parameter dialog of the screens seen from the driver: opening it for a statement's named
// parameters, reading back what the user filled in, and the note that records bound values
// beside a statement in history.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/editor.h"
#include "dbclient/drivers/values.h"

namespace vantel::app {

// What one dialog state records: 0 (nothing given) records nothing, 2 NULL, and every other
// state the typed text, possibly empty.
[[nodiscard]] std::optional<db::ParamValue> paramFromState(int state, std::string_view typed);

// `text` without a trailing bound-parameters note: cut before the last line that starts the
// note when every line after it is a "--" comment whose text starts with ":"; otherwise, or
// without a note, `text` unchanged.
[[nodiscard]] std::string withoutParamsNote(std::string_view text);

}  // namespace vantel::app
