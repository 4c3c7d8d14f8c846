// The tool catalogue by access level, mode and callbacks: golden lists for each case, the full
// list of 20 tools with every text, and every parameter schema checked by a JSON Schema validator
// as a Draft 2020-12 schema.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/process.h"
#include "golden.h"
#include "sqlagent/toolbox.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

// Turns rows of settings into toolboxes and checks which tools each offers and in what form. An
// Offer goes through Build, which maps its flags to fields and stub callbacks; the tools of that
// box then go through Outline for names alone or Full for every text, and the JSON is compared. No
// test here runs a tool, so the stubs matter only by being set or empty. The kFull box serves all
// three tests, the last of which hands its schemas to a Python process.
struct Offer {
  const char* name;
  int access = 0;
  bool gateway = false;
  bool gatewayWrites = false;
  bool approve = false;
  bool save = false;
  bool plan = false;
  bool diagnostics = false;
};

// A callback whose flag is off stays empty, so the cases can show what its absence does to the
// list.
Toolbox Build(const Offer& s) {
  Toolbox box;
  box.access = s.access;
  box.gateway = s.gateway;
  box.gatewayWrites = s.gatewayWrites;
  box.plan = s.plan;
  if (s.approve) {
    box.oversight.Approve = [](const Context&, const Approval&) -> Result<Decision> {
      return Decision{};
    };
  }
  if (s.save) box.memory.Save = [](const std::vector<std::string>&) { return Ok(); };
  // One flag sets both callbacks, so no case here covers a box that has just one of them.
  if (s.diagnostics) {
    box.oversight.ReadDiagnostics = [](int) { return std::string(); };
    box.oversight.DraftFeedback = [](const FeedbackDraft&) {};
  }
  return box;
}

// Keeps the order in which Tools() listed them, so a comparison fails on a reordering as well as
// on a changed text.
Json Full(const std::vector<Tool>& tools) {
  Json out = Json::array();
  for (const Tool& t : tools) {
    out.push_back(
        Json{{"name", t.Name}, {"description", t.Description}, {"parameters", Json(t.Parameters)}});
  }
  return out;
}

// Each tool by name, its parameter names and the required ones: what the cases tell apart.
Json Outline(const std::vector<Tool>& tools) {
  Json out = Json::array();
  for (const Tool& t : tools) {
    Json names = Json::array();
    for (const auto& [name, schema] : t.Parameters["properties"].items()) names.push_back(name);
    out.push_back(Json{
        {"name", t.Name}, {"properties", names}, {"required", Json(t.Parameters["required"])}});
  }
  return out;
}

// By position: access 3, gateway and gateway writes off, then approve, save, plan and diagnostics
// on.
const Offer kFull{"full", 3, false, false, true, true, true, true};

TEST(ToolCatalogue, ListsFollowLevelModeAndCallbacks) {
  // Trailing fields left out keep their defaults: {"access 0, gateway", 0, true} sets the gateway
  // flag and nothing after it.
  const Offer cases[] = {
      {"access 0, notes saved", 0, false, false, false, true},
      {"access 0, gateway", 0, true},
      {"access 1, approve", 1, false, false, true},
      {"access 3", 3},
      {"gateway, access 3, writes off", 3, true, false, true, false, false, true},
      {"gateway, access 3, writes on", 3, true, true},
      {"access 4", 4},
      {"access -1", -1},
  };
  Json golden = Json::object();
  // The name is the key in the golden object, so it must be unique; a repeated one would overwrite
  // the earlier case.
  for (const Offer& c : cases) golden[c.name] = Outline(Build(c).Tools());
  golden[kFull.name] = Full(Build(kFull).Tools());
  testing::ExpectGolden("tool_catalogue.json", GoJSONIndent(golden) + "\n");

  // Levels 2 and 3 must agree in every text and schema, while level 4 is compared by outline,
  // which ignores descriptions.
  Offer ask{"access 2", 2};
  EXPECT_EQ(Full(Build(ask).Tools()), Full(Build(Offer{"access 3", 3}).Tools()));
  EXPECT_EQ(Build(kFull).Tools().size(), 20u);
  EXPECT_EQ(Outline(Build(Offer{"access 4", 4}).Tools()), Outline(Build(ask).Tools()));
}

TEST(ToolCatalogue, SchemasHaveTheCommonFormAndStateTheirLimits) {
  const std::vector<Tool> tools = Build(kFull).Tools();
  // Both stay empty if their tool is missing from the list, and then the searches after the loop
  // fail.
  std::string describe;
  std::string run;
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.Name);
    EXPECT_EQ(t.Parameters["type"], "object");
    EXPECT_TRUE(t.Parameters["properties"].is_object());
    EXPECT_TRUE(t.Parameters["required"].is_array());
    EXPECT_EQ(t.Parameters["additionalProperties"], false);
    // With nothing required, the key must still hold an empty array.
    if (t.Name == "list_schema" || t.Name == "describe_table" || t.Name == "read_diagnostics") {
      EXPECT_EQ(GoJSON(Json(t.Parameters["required"])), "[]");
    }
    // Tools that take params share one schema; propose_write is left out of that comparison.
    if (t.Parameters["properties"].contains("params") && t.Name != "propose_write") {
      EXPECT_EQ(t.Parameters["properties"]["params"], paramsSchema());
    }
    if (t.Name == "describe_table") describe = t.Description;
    if (t.Name == "run_query") run = t.Description;
  }
  EXPECT_NE(describe.find(" up to 8 tables,"), std::string::npos);
  EXPECT_NE(run.find("at most 200 rows to you (the user sees up to the connection's row limit, at "
                     "most 10000)"),
            std::string::npos);

  const Toolbox box = Build(kFull);
  EXPECT_TRUE(box.offered("render_chart"));
  // Tool names match by exact case.
  EXPECT_FALSE(box.offered("Render_chart"));
  EXPECT_FALSE(Build(Offer{"gateway", 3, true}).offered("render_chart"));
  EXPECT_FALSE(Build(Offer{"schema", 1}).offered("run_query"));
}

TEST(ToolCatalogue, EveryParameterSchemaIsAValidDraft202012Schema) {
  Json schemas = Json::array();
  for (const Offer& s : {kFull, Offer{"gateway", 3, true, true}}) {
    for (const Tool& t : Build(s).Tools()) schemas.push_back(Json(t.Parameters));
  }
  vantel::testing::TempDir dir;
  const auto file = dir / "schemas.json";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(file) << GoJSON(schemas);

  ProcessSpec spec;
  // After -c and the program text, the file name arrives as sys.argv[1]. The script also validates
  // {} against the first schema, so the first tool listed must accept a call without arguments.
  spec.argv = {"python3", "-c",
               "import json, sys\n"
               "from jsonschema import Draft202012Validator as V\n"
               "schemas = json.load(open(sys.argv[1]))\n"
               "for s in schemas:\n"
               "    V.check_schema(s)\n"
               "V(schemas[0]).validate({})\n"
               "print(len(schemas))\n",
               file.string()};
  const char* path = std::getenv("PATH");
  spec.search_path = path != nullptr ? path : "/usr/bin:/bin";
  const Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_TRUE(out->exit.success()) << out->err;
  // The printed count shows that the script reached its end with every schema loaded.
  EXPECT_EQ(out->out, std::to_string(schemas.size()) + "\n");
}

}  // namespace
}  // namespace vantel::agent
