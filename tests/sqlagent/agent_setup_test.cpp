// Writing the gateway's entry into outside agents' configuration files in a temporary home:
// the bytes against golden files, and what Python's json and tomllib read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/json.h"
#include "base/process.h"
#include "golden.h"
#include "mcp_peers.h"
#include "sqlagent/mcp/agent_setup.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

namespace fs = std::filesystem;

// The address and token are fixed, so every run writes the same bytes and can be compared with the
// golden files.
constexpr std::string_view kAddress = "http://127.0.0.1:8765/mcp";
const std::string kToken = "velt_" + std::string(64, 'a');

// Binary mode keeps line endings as they are, so comparisons are byte for byte. A file that cannot
// be opened reads as an empty string, without a failure of its own.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// The unnamed stream closes at the end of its statement, so the text is on disk before the caller
// goes on to SetUpAgent.
void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
std::string testdata(const std::string& name) {
  return readText(testing::sourceFile("tests/sqlagent/testdata/agent_setup/" + name));
}
// On a failed stat the zeroed struct gives mode 0, which matches none of the modes the tests
// expect. Links are followed, so the mode is that of the target.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

// The file as Python's json (kind "json") or tomllib (kind "toml") reads it, as JSON.
Json readBack(const fs::path& p, const std::string& kind) {
  // The path travels as an argument and never becomes part of the script, so it needs no quoting.
  // tomllib accepts only a file opened in binary mode, hence 'rb' in the second script.
  const std::string script =
      kind == "json"
          ? "import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))"
          : "import json,sys,tomllib; print(json.dumps(tomllib.load(open(sys.argv[1], 'rb'))))";
  ProcessSpec spec;
  spec.argv = {"/usr/bin/python3", "-c", script, p.string()};
  spec.env = testing::childEnv();
  Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
  // A Python that fails to start or exits with an error, as it does on a malformed file, fails the
  // test with its stderr and yields a null Json.
  EXPECT_TRUE(out && out->exit.success()) << (out ? out->err : out.error().message());
  return out && out->exit.success() ? Json::parse(out->out) : Json();
}

// The same object is expected under "headers" for Claude Code and Cursor and under "http_headers"
// for Codex.
const Json kHeaders = {{"Authorization", "Bearer " + kToken}};

class AgentSetupTest : public ::testing::Test {
 protected:
  // Must stay the first member: homeEnv_ is built from its path, and members are destroyed in
  // reverse order, so the guards go before the folder does.
  vantel::testing::TempDir home_;
  vantel::testing::EnvGuard homeEnv_{"HOME", home_.path().string()};
  vantel::testing::EnvGuard claudeEnv_{"CLAUDE_CONFIG_DIR", nullptr};
  vantel::testing::EnvGuard codexEnv_{"CODEX_HOME", nullptr};
};

TEST_F(AgentSetupTest, ANewClaudeFile) {
  auto [path, status] = SetUpAgent(kAgentClaudeCode, kAddress, kToken);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(path, (home_.path() / ".claude.json").string());
  agent::testing::ExpectGolden("agent_setup/claude_new.json", readText(path));
  // The file now holds the bearer token, so only its owner may read or write it.
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(readBack(path, "json"),
            (Json{{"mcpServers",
                   {{"vantel", {{"headers", kHeaders}, {"type", "http"}, {"url", kAddress}}}}}}));
}

TEST_F(AgentSetupTest, AnExistingClaudeFileKeepsItsSettings) {
  const fs::path dir = home_ / "claude-config";
  vantel::testing::EnvGuard env("CLAUDE_CONFIG_DIR", dir.string());
  writeText(dir / ".claude.json", testdata("claude_in.json"));
  // Starting from 0644 makes the later 0600 check meaningful: the mode has to be narrowed, not
  // carried over from the existing file.
  fs::permissions(dir / ".claude.json", fs::perms(0644));
  auto [path, status] = SetUpAgent(kAgentClaudeCode, kAddress, kToken);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(path, (dir / ".claude.json").string());
  const std::string text = readText(path);
  agent::testing::ExpectGolden("agent_setup/claude_out.json", text);
  // The number must keep its spelling. Parsing the file and dumping it again would turn 1e2 into
  // 100.0, so this catches a rewrite of settings that are not ours.
  EXPECT_NE(text.find("\"numStartups\": 1e2"), std::string::npos);
  EXPECT_EQ(modeOf(path), 0600u);
  const Json back = readBack(path, "json");
  EXPECT_EQ(back["theme"], "dark");
  // A braced list of two plain strings is a JSON array, while a list of key and value pairs, as in
  // the next check, is an object.
  EXPECT_EQ(back["mcpServers"]["other"]["args"], (Json{"a&b", "<x>"}));
  EXPECT_EQ(back["mcpServers"]["vantel"],
            (Json{{"headers", kHeaders}, {"type", "http"}, {"url", kAddress}}));
}

TEST_F(AgentSetupTest, JSONThatCannotTakeTheEntryIsLeftAlone) {
  const fs::path file = home_ / ".claude.json";
  struct Case {
    std::string name, content, error;  // error empty: written
  };
  const std::string p = file.string();
  // A null mcpServers and a file of white space both count as having no servers yet, so the entry
  // is written. Anything else that is not an object must be refused.
  const std::vector<Case> cases = {
      {"null servers", R"({"mcpServers": null, "a": 1})", ""},
      {"blank file", " \n\t", ""},
      {"servers array", R"({"mcpServers": []})",
       "mcpServers in " + p + " is not an object, so it was left unchanged"},
      {"bad JSON", R"({"mcpServers": {)", p + " is not valid JSON, so it was left unchanged: "},
      {"two values", R"({} {})", p + " is not valid JSON, so it was left unchanged: "},
      {"not an object", R"([1])", p + " is not valid JSON, so it was left unchanged: "},
  };
  for (const Case& c : cases) {
    writeText(file, c.content);
    auto [path, status] = SetUpAgent(kAgentClaudeCode, kAddress, kToken);
    EXPECT_EQ(path, p) << c.name;
    if (c.error.empty()) {
      ASSERT_TRUE(status) << c.name << ": " << status.error().message();
      EXPECT_EQ(readBack(file, "json")["mcpServers"].size(), 1u) << c.name;
    } else {
      ASSERT_FALSE(status) << c.name;
      // Only the start is compared, because the JSON parser's own message follows the colon.
      EXPECT_TRUE(status.error().message().starts_with(c.error)) << status.error().message();
      EXPECT_EQ(readText(file), c.content) << c.name;
    }
  }
  // No temporary file stays behind.
  for (const auto& e : fs::directory_iterator(home_.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".vantel-")) << e.path();
}

TEST_F(AgentSetupTest, CursorFileInItsOwnFolder) {
  // Cursor's entry has no "type" member, unlike Claude Code's, and its folder does not exist yet,
  // so SetUpAgent has to create it with mode 0700.
  auto [path, status] = SetUpAgent(kAgentCursor, kAddress, kToken);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(path, (home_.path() / ".cursor" / "mcp.json").string());
  EXPECT_EQ(modeOf(home_.path() / ".cursor"), 0700u);
  EXPECT_EQ(readBack(path, "json"),
            (Json{{"mcpServers", {{"vantel", {{"headers", kHeaders}, {"url", kAddress}}}}}}));
}

TEST_F(AgentSetupTest, CodexTableReplacedAtTheEnd) {
  vantel::testing::EnvGuard env("CODEX_HOME", "");  // empty counts as unset
  const fs::path file = home_ / ".codex" / "config.toml";
  writeText(file, testdata("codex_in.toml"));
  auto [path, status] = SetUpAgent(kAgentCodex, kAddress, kToken);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(path, file.string());
  const std::string text = readText(file);
  agent::testing::ExpectGolden("agent_setup/codex_out.toml", text);
  const Json back = readBack(file, "toml");
  EXPECT_EQ(back["mcp_servers"]["vantel"],
            (Json{{"url", kAddress}, {"http_headers", kHeaders}, {"tool_timeout_sec", 330}}));
  // A table whose name merely begins with "vantel" is a different server and must survive the
  // replacement, as must the tables around it.
  EXPECT_EQ(back["mcp_servers"]["vantelx"]["url"], "http://elsewhere.test");
  EXPECT_EQ(back["mcp_servers"]["before"]["command"], "before");
  EXPECT_EQ(back["profiles"]["fast"]["model"], "gpt-5-mini");
  EXPECT_FALSE(back.contains("not"));
}

TEST(SetTOMLTable, Cases) {
  const std::string table = "[mcp_servers.vantel]\nurl = \"u\"\n";
  struct Case {
    std::string name, content, want;
  };
  // Trailing blank lines shrink to one: "a = 1\n\n\n" becomes "a = 1\n", an empty line and the
  // table. Subtables such as [mcp_servers.vantel.env] go with the old table. Inside the '''
  // string, [kept.out] is text and not a header, so removal runs on to [z].
  const std::vector<Case> cases = {
      {"empty", "", table},
      {"only blank lines", "\n\n", table},
      {"other tables", "a = 1\n\n\n", "a = 1\n\n" + table},
      {"no final line feed", "[x]\ny = 2", "[x]\ny = 2\n\n" + table},
      {"old table at the end", "[x]\n[mcp_servers.vantel]\nurl = \"old\"\n", "[x]\n\n" + table},
      {"indented header", "  [mcp_servers.vantel.env]\nA = \"1\"\n[y]\n", "[y]\n\n" + table},
      {"array of tables stays", "[[mcp_servers.vantel]]\nk = 1\n",
       "[[mcp_servers.vantel]]\nk = 1\n\n" + table},
      {"literal string", "[mcp_servers.vantel]\nx = '''\n[kept.out]\n'''\n[z]\n",
       "[z]\n\n" + table},
  };
  for (const Case& c : cases) EXPECT_EQ(setTOMLTable(c.content, table), c.want) << c.name;
}

TEST_F(AgentSetupTest, ALinkedFileKeepsItsLink) {
  const fs::path real = home_ / "dotfiles" / "claude.json";
  writeText(real, R"({"keep": true})");
  fs::create_symlink(real, home_ / ".claude.json");
  // The new content has to land in the link's target. Renaming a finished file over the link would
  // leave a regular file there and dotfiles/claude.json unchanged.
  auto [path, status] = SetUpAgent(kAgentClaudeCode, kAddress, kToken);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(fs::is_symlink(home_ / ".claude.json"));
  EXPECT_EQ(readBack(real, "json")["keep"], true);
  EXPECT_EQ(readBack(real, "json")["mcpServers"]["vantel"]["url"], kAddress);
}

TEST_F(AgentSetupTest, UnknownAgent) {
  auto [path, status] = SetUpAgent(3, kAddress, kToken);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "unknown agent");
}

}  // namespace
}  // namespace vantel::agent
