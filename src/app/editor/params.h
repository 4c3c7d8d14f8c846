// The parameter dialog of the screens seen from the driver: opening it for a statement's named
// parameters, reading back what the user filled in, and the note that records bound values
// beside a statement in history.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/drivers/values.h"

namespace vantel::app {

// Opens the dialog of the screens' current tab for `names` with each name's excerpt of `text`;
// the dialog's Run posts `action` again with its confirmation flag set.
void askParams(int action, const std::vector<std::string>& names, std::string_view text,
               std::string_view dialect);

// What one dialog state records: 0 (nothing given) records nothing, 2 NULL, and every other
// state the typed text, possibly empty.
[[nodiscard]] std::optional<db::ParamValue> paramFromState(int state, std::string_view typed);

// What the dialog holds for `names`: a value (the empty text for Empty), NULL, or nothing.
// `unfilled` is the first name with nothing, empty when every name has a value. A name the
// dialog does not show (it lists at most 16) has nothing.
struct runParams {
  db::ParamValues values;
  std::string unfilled;
};
[[nodiscard]] runParams readRunParams(const std::vector<std::string>& names);

// `statement`, followed by the bound-parameters note when `values` holds any.
[[nodiscard]] std::string withParamsNote(std::string_view statement, const db::ParamValues& values);

// `text` without a trailing bound-parameters note: cut before the last line that starts the
// note when every line after it is a "--" comment whose text starts with ":"; otherwise, or
// without a note, `text` unchanged.
[[nodiscard]] std::string withoutParamsNote(std::string_view text);

}  // namespace vantel::app
