// Fuzzes the readers of the lines a local agent program writes (the Codex app server and an ACP
// agent): a decoded line keeps an id that is one valid JSON value, a permission request's
// params always give "selected" with an option of the list or "cancelled", and the tool name
// read from a title is a part of it. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "sqlagent/mcp/raw_json.h"
#include "sqlagent/providers/acp.h"
#include "sqlagent/providers/agent_child.h"
#include "sqlagent/providers/codex.h"
#include "sqlagent/toolbox.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkID(const std::optional<vantel::Json>& id) {
  if (!id) return;
  const std::string text = vantel::agent::idText(&*id);
  check(vantel::agent::scanValue(text, 0) == text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::agent;
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  if (auto m = parseCodexMessage(line)) checkID(m->id);

  const std::optional<acpMessage> m = parseACPMessage(line);
  if (m) checkID(m->id);

  static const Toolbox tools;
  const ACP agent;
  const vantel::Json params = m ? m->params : vantel::Json();
  const vantel::Json outcome = agent.permission(params, &tools);
  check(outcome.is_object() && outcome.contains("outcome"));
  if (outcome["outcome"] == "selected") {
    check(outcome.contains("optionId"));
  } else {
    check(outcome["outcome"] == "cancelled" && outcome.size() == 1);
  }

  const std::string_view name = permissionTool(line);
  check(name.empty() || line.find(name) != std::string_view::npos);
  return 0;
}
