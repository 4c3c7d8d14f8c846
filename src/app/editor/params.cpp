/*
 * Hands a statement's named parameters to the dialog, reads the values back, and adds or strips
 * the note that records them. askParams opens the dialog and readRunParams collects its contents
 * once the user has confirmed. withoutParamsNote knows a note by its shape alone, so it must stay
 * in step with what db::ParamsNote writes.
 */
#include "app/editor/params.h"

#include <optional>

#include "dbclient/sql/params.h"
#include "gui/gui_drafts.h"

namespace vantel::app {

void askParams(int action, const std::vector<std::string>& names, std::string_view text,
               std::string_view dialect) {
  std::string joined, contexts;
  for (size_t i = 0; i < names.size(); ++i) {
    // Both lists follow the order of names, so the nth excerpt belongs to the nth name.
    if (i > 0) joined += ',', contexts += '\n';
    joined += names[i];
    contexts += db::ParamContext(text, dialect, names[i]);
  }
  (void)gui_params_ask(action, joined.c_str(), contexts.c_str());
}

std::optional<db::ParamValue> paramFromState(int state, std::string_view typed) {
  if (state == 0) return std::nullopt;
  if (state == 2) return db::ParamValue{"", true};
  return db::ParamValue{std::string(typed), false};
}

runParams readRunParams(const std::vector<std::string>& names) {
  runParams out;
  for (const std::string& name : names) {
    int state = gui_params_state(name.c_str());
    // The typed text is copied at once: the dialog may reuse its buffer.
    std::string typed = state == 0 || state == 2 ? "" : gui_params_value(name.c_str());
    if (std::optional<db::ParamValue> v = paramFromState(state, typed)) {
      out.values[name] = std::move(*v);
    } else if (out.unfilled.empty()) {
      out.unfilled = name;
    }
  }
  return out;
}

std::string withParamsNote(std::string_view statement, const db::ParamValues& values) {
  std::string out(statement);
  if (values.empty()) return out;
  out += '\n';
  out += db::ParamsNote(values);
  return out;
}

std::string withoutParamsNote(std::string_view text) {
  constexpr std::string_view kNote = "\n-- Bound parameters";
  // The last match is taken, so an earlier one stays part of the SQL.
  size_t at = text.rfind(kNote);
  if (at == std::string_view::npos) return std::string(text);
  size_t eol = text.find('\n', at + 1);
  if (eol != std::string_view::npos) {
    std::string_view rest = text.substr(eol + 1);
    while (true) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // One line of another kind keeps the whole text, including the empty line left by a final
      // newline.
      if (!line.starts_with("--")) return std::string(text);
      line.remove_prefix(2);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      if (!line.starts_with(':')) return std::string(text);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return std::string(text.substr(0, at));
}

}  // namespace vantel::app
