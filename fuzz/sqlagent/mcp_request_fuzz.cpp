// Fuzzes the MCP handler on a request body an outside agent sends: decoding either refuses the
// body or finds members that are slices of it, a kept id stays one valid JSON value once made
// compact, and every answer to a request is one JSON line. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlagent/mcp/mcp_protocol.h"
#include "sqlagent/mcp/raw_json.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::agent;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::optional<mcpRequest> request = parseMCPRequest(body.substr(0, kMCPBodyLimit));
  if (request && request->id) {
    check(body.find(*request->id) != std::string_view::npos);
    const std::string id = compactJSON(*request->id);
    check(scanValue(id, 0) == id.size());
    check(scanValue(indentJSON(id), 0) != kScanFailed);
  }
  std::string seenArgs;
  const mcpAnswer a = answerMCP(
      "POST", body, [] { return std::vector<vantel::agent::Tool>(1); },
      [&](std::string_view, std::string_view args) -> vantel::Result<std::string> {
        seenArgs = args;
        return std::string(R"({"error":"x"})");
      });
  if (!seenArgs.empty()) check(scanValue(seenArgs, 0) == seenArgs.size());
  if (!request) {
    check(a.status == 400);
  } else if (!request->id) {
    check(a.status == 202 && a.body.empty());
  } else {
    check(a.status == 200 && !a.body.empty() && a.body.back() == '\n');
    const std::string_view line(a.body.data(), a.body.size() - 1);
    check(scanValue(line, 0) == line.size());
  }
  return 0;
}
