// The MCP handler's answers to tool calls and listings, given plain operations: how arguments
// reach the tool and how its text or error becomes the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlagent/mcp/mcp_protocol.h"

namespace vantel::agent {
namespace {

TEST(MCPHandler, ToolCalls) {
  struct Case {
    std::string name, params;
    std::string wantName, wantArgs;  // what the tool receives
    Result<std::string> text;        // what it answers
    std::string result;              // the "result" member
  };
  // Missing or null arguments reach the tool as "{}", others byte for byte with their spaces. A
  // text that begins with {"error" is marked as an error, while one space after the brace leaves
  // it unmarked. When name is not a string, the arguments are dropped too and the tool is called
  // with an empty name.
  const std::vector<Case> cases = {
      {"no arguments", R"({"name":"list_schema"})", "list_schema", "{}", std::string("{}"),
       R"({"content":[{"text":"{}","type":"text"}],"isError":false})"},
      {"null arguments", R"({"name":"t","arguments":null})", "t", "{}", std::string("ok"),
       R"({"content":[{"text":"ok","type":"text"}],"isError":false})"},
      {"arguments as sent", R"({"name":"t","arguments": { "sql" : "SELECT 1" } })", "t",
       R"({ "sql" : "SELECT 1" })", std::string("ok"),
       R"({"content":[{"text":"ok","type":"text"}],"isError":false})"},
      {"a tool's error text", R"({"name":"t"})", "t", "{}",
       std::string(R"({"error":"no such table"})"),
       R"({"content":[{"text":"{\"error\":\"no such table\"}","type":"text"}],"isError":true})"},
      {"a space after the brace", R"({"name":"t"})", "t", "{}", std::string(R"({ "error": "x"})"),
       R"({"content":[{"text":"{ \"error\": \"x\"}","type":"text"}],"isError":false})"},
      {"a failed call", R"({"name":"t"})", "t", "{}", Fail("call limit <5>"),
       R"({"content":[{"text":"call limit \u003c5\u003e","type":"text"}],"isError":true})"},
      {"params that do not decode", R"({"name":5,"arguments":{"a":1}})", "", "{}", std::string("x"),
       R"({"content":[{"text":"x","type":"text"}],"isError":false})"},
  };
  for (const Case& c : cases) {
    std::string gotName, gotArgs;
    const mcpAnswer a = answerMCP(
        "POST", R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":)" + c.params + "}",
        [] { return std::vector<Tool>{}; },
        [&](std::string_view name, std::string_view args) {
          // Copied into strings, since the views need not outlive the callback.
          gotName = name;
          gotArgs = args;
          return c.text;
        });
    // A failed tool is still HTTP 200 with a "result" member; only isError tells the failure.
    EXPECT_EQ(a.status, 200) << c.name;
    EXPECT_EQ(gotName, c.wantName) << c.name;
    EXPECT_EQ(gotArgs, c.wantArgs) << c.name;
    EXPECT_EQ(a.body, R"({"id":3,"jsonrpc":"2.0","result":)" + c.result + "}\n") << c.name;
  }
}

// Parameters goes out as "inputSchema", and keys are sorted at every level: "properties" comes
// before "type" although the schema was parsed the other way round.
TEST(MCPHandler, ToolListing) {
  Tool t;
  t.Name = "run_query";
  t.Description = "Runs <one> read";
  t.Parameters =
      nlohmann::json::parse(R"({"type":"object","properties":{"sql":{"type":"string"}}})");
  auto answer = [](std::vector<Tool> tools) {
    return answerMCP(
        "POST", R"({"jsonrpc":"2.0","id":"x","method":"tools/list"})", [&] { return tools; },
        [](std::string_view, std::string_view) { return Result<std::string>(""); });
  };
  // No tools must give an empty array, not null or a missing member.
  EXPECT_EQ(answer({}).body, "{\"id\":\"x\",\"jsonrpc\":\"2.0\",\"result\":{\"tools\":[]}}\n");
  EXPECT_EQ(
      answer({t}).body,
      R"({"id":"x","jsonrpc":"2.0","result":{"tools":[{"description":"Runs \u003cone\u003e read","inputSchema":{"properties":{"sql":{"type":"string"}},"type":"object"},"name":"run_query"}]}})"
      "\n");
}

}  // namespace
}  // namespace vantel::agent
