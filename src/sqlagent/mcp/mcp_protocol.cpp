/*
 * Parses one JSON-RPC message, picks the answer by its method and writes the response by appending
 * JSON text. Ids, params and arguments travel as raw JSON slices, so they're passed on without
 * being decoded into values. Failures surface at three levels: an HTTP status for a wrong HTTP
 * method or an unreadable message, a JSON-RPC error for an unknown method, and a normal result
 * flagged isError for a tool that failed.
 */
#include "sqlagent/mcp/mcp_protocol.h"

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "sqlagent/mcp/raw_json.h"

namespace vantel::agent {
namespace {

// A member that must hold a string (or null, which leaves it empty); false for another type.
bool readString(std::string_view raw, std::string& out) {
  out.clear();
  if (raw == "null") return true;
  if (raw.empty() || raw[0] != '"') return false;
  return scanString(raw, 0, &out) != kScanFailed;
}

// `value` is spliced in as it stands, so it must already be valid JSON. Id 7 with key "result" and
// value {} gives {"id":7,"jsonrpc":"2.0","result":{}} and a line feed.
void appendResponse(std::string& out, std::string_view id, std::string_view key,
                    std::string_view value) {
  // The members in sorted order: "error" < "id" < "jsonrpc" < "result".
  out += '{';
  if (key == "error") {
    out += "\"error\":";
    out += value;
    out += ',';
  }
  out += "\"id\":";
  out += compactJSON(id);
  out += ",\"jsonrpc\":\"2.0\"";
  if (key == "result") {
    out += ",\"result\":";
    out += value;
  }
  out += "}\n";
}

std::string initializeResult(std::string_view params) {
  std::string version;
  if (auto members = objectMembers(params, 0)) {
    for (const jsonMember& m : *members) {
      std::string text;
      if (m.name == "protocolVersion" && !readString(m.raw, text)) {
        // A version of the wrong type also discards one read earlier, and the default below takes
        // over.
        version.clear();
        break;
      }
      if (m.name == "protocolVersion") version = std::move(text);
    }
  }
  if (version.empty()) version = "2025-06-18";
  std::string out = R"({"capabilities":{"tools":{}},"protocolVersion":)";
  AppendGoJSONString(out, version);
  out += R"(,"serverInfo":{"name":"vantel","version":"1"}})";
  return out;
}

std::string toolsResult(const std::vector<Tool>& tools) {
  std::string out = R"({"tools":[)";
  for (std::size_t k = 0; k < tools.size(); ++k) {
    if (k > 0) out += ',';
    out += R"({"description":)";
    AppendGoJSONString(out, tools[k].Description);
    out += R"(,"inputSchema":)";
    AppendGoJSON(out, Json(tools[k].Parameters));
    out += R"(,"name":)";
    AppendGoJSONString(out, tools[k].Name);
    out += '}';
  }
  out += "]}";
  return out;
}

// Unusable params don't stop the call: it goes ahead with an empty name and {} as arguments.
// `arguments` is a view into `params`, which must therefore outlive the call.
std::string callResult(std::string_view params, const mcpToolCall& call) {
  std::string name;
  std::string_view arguments;
  if (auto members = objectMembers(params, 0)) {
    bool ok = true;
    for (const jsonMember& m : *members) {
      // `ok` stays false once a name had the wrong type, and the arguments are then dropped along
      // with the name.
      if (m.name == "name") ok = ok && readString(m.raw, name);
      if (m.name == "arguments") arguments = m.raw;
    }
    if (!ok) {
      name.clear();
      arguments = {};
    }
  }
  if (arguments.empty() || arguments == "null") arguments = "{}";
  Result<std::string> text = call(name, arguments);
  // A tool can report an error inside a successful result: text such as {"error":"no such table"}
  // sets isError too. The test is on the exact opening characters, so a space after the brace
  // would not match.
  const bool isError = !text || text->starts_with(R"({"error")");
  std::string out = R"({"content":[{"text":)";
  AppendGoJSONString(out, text ? *text : text.error().message());
  out += R"(,"type":"text"}],"isError":)";
  out += isError ? "true" : "false";
  out += '}';
  return out;
}

}  // namespace

std::optional<mcpRequest> parseMCPRequest(std::string_view body) {
  std::optional<std::vector<jsonMember>> members = objectMembers(body, 0);
  if (!members) return std::nullopt;
  mcpRequest request;
  for (const jsonMember& m : *members) {
    if (m.name == "id") {
      // Kept raw so the answer repeats it in the client's own type: 7 stays a number and "7" a
      // string. An explicit null is still an id, so that request gets an answer.
      request.id = std::string(m.raw);
    } else if (m.name == "method") {
      if (!readString(m.raw, request.method)) return std::nullopt;
    } else if (m.name == "params") {
      request.params = std::string(m.raw);
    }
  }
  return request;
}

mcpAnswer plainAnswer(int status, std::string_view message) {
  mcpAnswer a;
  a.status = status;
  a.contentType = "text/plain; charset=utf-8";
  a.body = std::string(message) + "\n";
  return a;
}

mcpAnswer answerMCP(std::string_view httpMethod, std::string_view body, const mcpToolList& list,
                    const mcpToolCall& call) {
  if (httpMethod != "POST") return plainAnswer(405, "method not allowed");
  // The cut is repeated here so the limit holds whatever length a caller passes.
  std::optional<mcpRequest> request = parseMCPRequest(body.substr(0, kMCPBodyLimit));
  if (!request) return plainAnswer(400, "invalid JSON-RPC");
  mcpAnswer a;
  // Without an id the message is a notification: it gets 202 with no body, and its method isn't
  // run, not even tools/call.
  if (!request->id) {
    a.status = 202;
    return a;
  }
  a.contentType = "application/json";
  const std::string& method = request->method;
  if (method == "ping") {
    appendResponse(a.body, *request->id, "result", "{}");
  } else if (method == "initialize") {
    appendResponse(a.body, *request->id, "result", initializeResult(request->params));
  } else if (method == "tools/list") {
    appendResponse(a.body, *request->id, "result", toolsResult(list()));
  } else if (method == "tools/call") {
    appendResponse(a.body, *request->id, "result", callResult(request->params, call));
  } else {
    // The HTTP status stays 200, since the message itself was understood; -32601 is JSON-RPC's
    // code for an unknown method.
    appendResponse(a.body, *request->id, "error",
                   R"({"code":-32601,"message":"method not found"})");
  }
  return a;
}

}  // namespace vantel::agent
