/*
 * Asks the user for a statement's parameters and reads the entries back by name, as values to run
 * with or as a note under the statement.
 */
#include "app/bridge/params.h"

#include "dbclient/core/params.h"
#include "gui/gui_drafts.h"

namespace vantel::app {

void askParams(int action, const std::vector<std::string>& names, std::string_view text,
               std::string_view dialect) {
  std::string joined, contexts;
  for (size_t i = 0; i < names.size(); ++i) {
    // Separators go before every item but the first, so both lists stay in step: names a and b
    // give "a,b" and two contexts split by a newline.
    if (i > 0) joined += ',', contexts += '\n';
    joined += names[i];
    contexts += db::ParamContext(text, dialect, names[i]);
  }
  (void)gui_params_ask(action, joined.c_str(), contexts.c_str());
}

runParams readRunParams(const std::vector<std::string>& names) {
  runParams out;
  for (const std::string& name : names) {
    switch (gui_params_state(name.c_str())) {
      case 1:
        out.values[name] = db::ParamValue{gui_params_value(name.c_str()), false};
        break;
      case 2:
        out.values[name] = db::ParamValue{"", true};
        break;
      default:
        // Only the first name without an entry is kept; the loop still collects the rest.
        if (out.unfilled.empty()) out.unfilled = name;
        break;
    }
  }
  return out;
}

std::string withParamsNote(std::string_view statement, const db::ParamValues& values) {
  std::string out(statement);
  // Without values the statement is returned unchanged, with no trailing newline.
  if (values.empty()) return out;
  out += '\n';
  out += db::ParamsNote(values);
  return out;
}

}  // namespace vantel::app
