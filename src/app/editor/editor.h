// The editor area: editor assistance and SQL completion, statement-run flows, the parameter dialog,
// snippets and the query history. This header is what the other areas call in it (the parameter
// dialog and the query history); its other headers stay its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/editor_calls.h"
#include "base/clock.h"
#include "dbclient/drivers/values.h"
#include "stores/history_store.h"

namespace vantel::app {

// editor/params.cpp
// Opens the dialog of the screens' current tab for `names` with each name's excerpt of `text`;
// the dialog's Run posts `action` again with its confirmation flag set.
void askParams(int action, const std::vector<std::string>& names, std::string_view text,
               std::string_view dialect);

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

// editor/history_actions.cpp
// One finished run as its completion reports it.
struct historyRun {
  SystemTime at;
  std::string_view status;  // "OK", "Limited" or "Error / cancelled"
  std::int64_t rows = -1;   // -1: unknown
  double ms = -1;           // -1: unknown
  std::string_view sql;
};

// Adds the run under `key`. Returns the notice for the window's status line when it could not
// be saved (every failed add returns it again), else an empty text.
[[nodiscard]] std::string addHistory(store::historyStore& history, const std::string& key,
                                     const historyRun& run);

// editor/run_flows.cpp
// The parameter step for `text`: the values (none without parameters), or none after opening
// the dialog for `action` or refusing an unfilled name. Shared with Run All and proposals.
[[nodiscard]] std::optional<db::ParamValues> paramStep(driver& d, int action,
                                                       const std::string& text,
                                                       const std::string& dialect);

}  // namespace vantel::app
