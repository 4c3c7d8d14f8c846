/*
 * Writes workspace.json and draft files into a temporary folder, opens them through
 * openWorkspaceStore and compares the resulting state, store or exact error message. The file
 * cases start from the JSON that Valid builds and change it in one respect, so that a refusal can
 * be put down to that change. Other tests encode a loaded state and read it back, by decoding the
 * bytes or by writing and opening the file again. The validate and validateGateway tests work on
 * structs in memory, without files. Many limits are tested on both sides, so a changed bound shows
 * up in one of the two rows.
 */
#include "stores/workspace_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "saved_locator_standin.h"
#include "stores/workspace_codec.h"
#include "stores/workspace_validate.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

json Draft(std::string query = "", bool open = true) {
  return {{"query", std::move(query)},
          {"path", ""},
          {"cursor", 0},
          {"anchor", 0},
          {"open", open},
          {"dirty", false}};
}

// json::array states that this is a list, whatever the braces around a single element might be
// taken for.
json Entry() { return {{"layout", ""}, {"drafts", json::array({Draft()})}, {"active_draft", 0}}; }

// The smallest valid version 7 file.
json Valid() {
  // The top level has the same layout, drafts and active draft as an entry under "workspaces", so
  // it starts out as one.
  json j = Entry();
  j["version"] = 7;
  j["connection"] = {{"Path", ""}};
  j["workspaces"] = json::object();
  return j;
}

// Pads with zeros to 32 lower-case hex digits, so 3 becomes 31 zeros and a 3. Different numbers
// give different keys, and the buffer has room for the digits and the closing NUL.
std::string Hex32(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

// The active draft must be open for a workspace to be valid, so tests that validate structs begin
// with this one.
draftState OpenDraft() {
  draftState d;
  d.Open = true;
  return d;
}

class WorkspaceStoreTest : public ::testing::Test {
 protected:
  vantel::testing::TempDir tmp;
  // Depends on `tmp` being declared first, since members are initialised in that order. The folder
  // is only named here, not created, which lets a test open a store where nothing exists yet.
  fs::path dir = tmp / "vantel";

  workspaceOpenOptions Options() const {
    return workspaceOpenOptions{dir, testing::SavedLocator, nullptr};
  }
  void Put(const std::string& bytes) {
    fs::create_directories(dir);
    // Binary mode keeps the bytes exactly as given, and the temporary stream is closed at the end
    // of the statement, before any open.
    std::ofstream(dir / "workspace.json", std::ios::binary | std::ios::trunc) << bytes;
  }
  void PutDraft(const std::string& name, const std::string& text) {
    fs::create_directories(dir / "drafts");
    std::ofstream(dir / "drafts" / name, std::ios::binary | std::ios::trunc) << text;
  }
  Result<openedWorkspace> Open(const std::string& bytes) {
    Put(bytes);
    return openWorkspaceStore(Options());
  }
};

// One fixture: how the valid file is changed (or raw bytes), and what opening it gives.
struct fixture {
  const char* name;
  // Works on a new valid document for each row, so changes do not carry over to the next one.
  std::function<void(json&)> change;
  const char* error;  // nullptr: the file loads
  // Called only when the file loads; rows that leave it null are satisfied with that.
  std::function<void(const workspaceState&)> check = nullptr;
  const char* raw = nullptr;  // bytes to use in place of the changed valid file
};

TEST_F(WorkspaceStoreTest, Fixtures) {
  auto none = [](json&) {};
  // Messages tell the stages apart. A wrong JSON type, an unknown version or a number that does
  // not fit gives "unsupported or malformed workspace". Files that can be read but break a rule
  // get a message of their own, such as "invalid query workspace" for the top level and "invalid
  // connection workspace" for an entry.
  const fixture fixtures[] = {
      {"valid", none, nullptr},
      {"empty file", none, "unsupported or malformed workspace", nullptr, ""},
      {"not an object", none, "unsupported or malformed workspace", nullptr, "[1]"},
      {"no version", [](json& j) { j.erase("version"); }, "unsupported or malformed workspace"},
      {"version 0", [](json& j) { j["version"] = 0; }, "unsupported or malformed workspace"},
      {"version 8", [](json& j) { j["version"] = 8; }, "unsupported or malformed workspace"},
      {"version 7.5", [](json& j) { j["version"] = 7.5; }, "unsupported or malformed workspace"},
      {"width as text", [](json& j) { j["width"] = "wide"; }, "unsupported or malformed workspace"},
      {"null width keeps the default", [](json& j) { j["width"] = nullptr; }, nullptr},
      {"unknown keys are ignored",
       [](json& j) {
         j["later"] = {{"x", 1}};
       },
       nullptr},
      {"129 workspaces",
       [](json& j) {
         // The keys run from 0 to 128, which makes 129 entries, the largest count that loads; the
         // next row adds one more.
         for (int i = 0; i < 129; ++i) j["workspaces"][Hex32(i)] = Entry();
       },
       nullptr, [](const workspaceState& s) { EXPECT_EQ(s.Workspaces.size(), 129u); }},
      {"130 workspaces",
       [](json& j) {
         for (int i = 0; i < 130; ++i) j["workspaces"][Hex32(i)] = Entry();
       },
       "invalid query workspace"},
      {"64 columns",
       [](json& j) {
         // Valid has no "columns", so the index yields null, and the first push_back turns that
         // into an array.
         for (int i = 0; i < 64; ++i) j["columns"].push_back({{"key", i}, {"widths", {80.5}}});
       },
       nullptr},
      {"65 columns",
       [](json& j) {
         for (int i = 0; i < 65; ++i) j["columns"].push_back({{"key", i}});
       },
       "invalid query workspace"},
      {"column key past 32 bits",
       [](json& j) {
         // This is 2 to the power of 32, one more than the largest unsigned 32-bit value.
         j["columns"] = {{{"key", 4294967296}}};
       },
       "unsupported or malformed workspace"},
      {"layout of 4095 bytes",
       [](json& j) {
         // The empty string is a valid workspace key. The layout limit is exclusive: 4095 bytes
         // load and 4096 do not, both here and at the top level.
         j["workspaces"][""] = Entry();
         j["workspaces"][""]["layout"] = std::string(4095, 'x');
       },
       nullptr},
      {"layout of 4096 bytes",
       [](json& j) {
         j["workspaces"][""] = Entry();
         j["workspaces"][""]["layout"] = std::string(4096, 'x');
       },
       "invalid connection workspace"},
      {"top-level layout of 4096 bytes", [](json& j) { j["layout"] = std::string(4096, 'x'); },
       "invalid query workspace"},
      {"no drafts",
       [](json& j) {
         j["workspaces"][""] = Entry();
         // With no draft at all, active draft 0 would point at nothing.
         j["workspaces"][""]["drafts"] = json::array();
       },
       "invalid connection workspace"},
      {"closed active draft",
       [](json& j) {
         j["workspaces"][""] = Entry();
         j["workspaces"][""]["drafts"] = {Draft("a"), Draft("b", false)};
         // Index 1 is within the list, but the draft there is closed, so being in range is not
         // enough.
         j["workspaces"][""]["active_draft"] = 1;
       },
       "invalid connection workspace"},
      {"33 drafts",
       [](json& j) {
         // Valid already holds one draft, so 32 more make 33.
         for (int i = 0; i < 32; ++i) j["drafts"].push_back(Draft());
       },
       "invalid query workspace"},
      {"draft query of 32 MiB",
       [](json& j) { j["drafts"][0]["query"] = std::string(33554432, 's'); }, nullptr,
       [](const workspaceState& s) { EXPECT_EQ((*s.Drafts)[0].Query.size(), 33554432u); }},
      {"NUL in a draft", [](json& j) { j["drafts"][0]["query"] = std::string("a\0b", 3); },
       "invalid query workspace"},
      {"top-level query of 65,536 bytes", [](json& j) { j["query"] = std::string(65536, 'q'); },
       "invalid workspace text"},
      {"unknown agent access", [](json& j) { j["agent_access"] = "all"; },
       "invalid query workspace"},
      {"33 legacy history entries",
       [](json& j) {
         for (int i = 0; i < 33; ++i) j["legacy_history"].push_back({{"query", "q"}});
       },
       "invalid query workspace"},
      {"profile id of 31 hex digits", [](json& j) { j["profile_id"] = Hex32(1).substr(1); },
       "invalid workspace profile identity"},
      {"profile id of 32 hex digits", [](json& j) { j["profile_id"] = Hex32(1); }, nullptr},
      {"workspace key of 32 upper-case hex digits",
       [](json& j) { j["workspaces"]["0123456789ABCDEF0123456789ABCDEF"] = Entry(); }, nullptr},
      {"workspace key that is no hex",
       [](json& j) { j["workspaces"]["0123456789abcdef0123456789abcdeg"] = Entry(); },
       "invalid connection workspace"},
      {"workspace key of a connection without a profile",
       [](json& j) { j["workspaces"]["locator:postgres://u@h/db"] = Entry(); }, nullptr,
       [](const workspaceState& s) {
         EXPECT_TRUE(s.Workspaces.contains("locator:postgres://u@h/db"));
       }},
      {"workspace key with a locator of 4096 bytes",
       [](json& j) { j["workspaces"]["locator:" + std::string(4096, 'p')] = Entry(); },
       "invalid connection workspace"},
      {"a zoom in an entry",
       [](json& j) {
         j["zoom"] = 2;
         j["workspaces"][Hex32(3)] = Entry();
         j["workspaces"][Hex32(3)]["zoom"] = 1;
         // This entry gets no zoom and must load as -1. Zero could not mark that, because it is a
         // zoom that can be saved.
         j["workspaces"][Hex32(4)] = Entry();
       },
       nullptr,
       [](const workspaceState& s) {
         EXPECT_EQ(s.Zoom, 2);
         EXPECT_EQ(s.Workspaces.at(Hex32(3)).Zoom, 1);
         EXPECT_EQ(s.Workspaces.at(Hex32(4)).Zoom, -1);  // never zoomed
       }},
      {"33 gateway clients are dropped",
       [](json& j) {
         j["layout"] = "kept";
         j["mcp_gateway"]["on"] = true;
         // The switch and the port are set to values other than their defaults, so that the checks
         // below can tell that they were reset together with the clients.
         j["mcp_gateway"]["port"] = 4000;
         for (int i = 0; i < 33; ++i) j["mcp_gateway"]["clients"].push_back({{"id", "c"}});
       },
       nullptr,
       [](const workspaceState& s) {
         // Too many clients do not make the file fail as other limits do: the gateway settings go
         // back to their defaults and the rest of the file is kept.
         EXPECT_EQ(s.Layout, "kept");
         EXPECT_FALSE(s.Gateway.On);
         EXPECT_EQ(s.Gateway.Port, 0);
         EXPECT_TRUE(s.Gateway.Clients.empty());
       }},
      {"32 gateway clients stay",
       [](json& j) {
         // All clients have the id "c", so repeated ids do not stop the file from loading either.
         for (int i = 0; i < 32; ++i) j["mcp_gateway"]["clients"].push_back({{"id", "c"}});
       },
       nullptr, [](const workspaceState& s) { EXPECT_EQ(s.Gateway.Clients.size(), 32u); }},
      {"saved connection loses its password, query and fragment",
       [](json& j) { j["connection"]["Path"] = "postgres://u:pw@h/db?sslmode=require#x"; }, nullptr,
       [](const workspaceState& s) { EXPECT_EQ(s.Connection.Path, "postgres://u@h/db"); }},
      {"unusable saved connection", [](json& j) { j["connection"]["Path"] = "postgres://"; },
       "invalid saved connection"},
      {"version 1 with an empty query",
       [](json& j) {
         j["version"] = 1;
         // Version 1 files may lack a draft list; the single draft is then made from the top-level
         // query and editor cursor.
         j.erase("drafts");
         j["editor_cursor"] = 3;
       },
       nullptr,
       [](const workspaceState& s) {
         ASSERT_EQ(s.Drafts->size(), 1u);
         const draftState& d = (*s.Drafts)[0];
         EXPECT_TRUE(d.Open);
         EXPECT_FALSE(d.Dirty);
         // The cursor is taken over as 3 although the text is empty.
         EXPECT_EQ(d.Cursor, 3);
         EXPECT_EQ(s.ActiveDraft, 0);
       }},
      {"version 1 with a query",
       [](json& j) {
         // Here "drafts" is still in the file, yet the one draft that results holds the top-level
         // query. It counts as dirty because it has text, unlike the empty one in the row before.
         j["version"] = 1;
         j["query"] = "select 1";
       },
       nullptr,
       [](const workspaceState& s) {
         ASSERT_EQ(s.Drafts->size(), 1u);
         EXPECT_EQ((*s.Drafts)[0].Query, "select 1");
         EXPECT_TRUE((*s.Drafts)[0].Dirty);
       }},
      {"draft file outside the drafts folder", [](json& j) { j["drafts"][0]["file"] = "../x.sql"; },
       "invalid draft file name"},
      {"missing draft file", [](json& j) { j["drafts"][0]["file"] = "0123456789abcdef.sql"; },
       "a draft file of the workspace is missing or invalid"},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    // Removes what the row before left, so neither its workspace file nor any draft can affect
    // this one.
    fs::remove_all(dir);
    json j = Valid();
    f.change(j);
    // The test is for a null pointer and not for an empty string, so raw "" really writes an empty
    // file.
    auto got = Open(f.raw ? std::string(f.raw) : j.dump());
    if (f.error) {
      // A failed ASSERT leaves the whole test, so the rows after it do not run.
      ASSERT_FALSE(got) << "opened";
      EXPECT_EQ(got.error().message(), f.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(got->store);
    ASSERT_TRUE(got->state);
    if (f.check) f.check(*got->state);
  }
}

TEST_F(WorkspaceStoreTest, NoFileGivesAStoreWithoutState) {
  // Neither the folder nor the file exists. That is no error: the store comes back with its path
  // set, and the missing state tells the caller that nothing was saved.
  auto got = openWorkspaceStore(Options());
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->store);
  EXPECT_EQ(got->store->path, dir / "workspace.json");
  EXPECT_FALSE(got->state);
}

TEST_F(WorkspaceStoreTest, FileErrorsGiveNoStore) {
  fs::create_directories(dir);
  // The link's target is a valid workspace, so the link itself must be the reason for the refusal.
  std::ofstream(tmp / "elsewhere.json") << Valid().dump();
  fs::create_symlink(tmp / "elsewhere.json", dir / "workspace.json");
  auto got = openWorkspaceStore(Options());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "unsafe configuration file");
}

TEST_F(WorkspaceStoreTest, DraftFilesAreReadAndRemembered) {
  // Longer than the top-level query may be, which shows that the text of a draft file is not held
  // to that limit.
  const std::string text(70000, 'x');
  PutDraft("00000000000000aa.sql", text);
  json j = Valid();
  j["drafts"][0]["file"] = "00000000000000aa.sql";
  j["workspaces"][Hex32(5)] = Entry();
  // Two drafts name the same file, and both must receive its text.
  j["workspaces"][Hex32(5)]["drafts"][0]["file"] = "00000000000000aa.sql";
  auto got = Open(j.dump());
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ((*got->state->Drafts)[0].Query, text);
  EXPECT_EQ((*got->state->Workspaces.at(Hex32(5)).Drafts)[0].Query, text);
  EXPECT_TRUE(got->store->filesStale);
  // One record for each draft that was read from a file, not one for each file: the shared name is
  // listed twice.
  ASSERT_EQ(got->store->files.size(), 2u);
  EXPECT_EQ(got->store->files[0].name, "00000000000000aa.sql");
  EXPECT_EQ(got->store->files[0].text, text);
}

TEST_F(WorkspaceStoreTest, DraftFileRules) {
  const std::pair<std::string, std::string> bad[] = {
      {"00000000000000ab.sql", std::string("a\0b", 3)},  // NUL byte
      {"00000000000000ac.sql", "\xff"},                  // not UTF-8
  };
  // A path is enough for readDraft, which looks in the drafts folder next to the workspace file.
  workspaceStore store{dir / "workspace.json"};
  for (const auto& [name, text] : bad) {
    PutDraft(name, text);
    auto got = readDraft(store, name);
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().message(), "a draft file of the workspace is missing or invalid");
  }
  // 32 * 1024 * 1024 = 33554432 bytes is the largest draft that is read; the file after it is one
  // byte longer and fails.
  PutDraft("00000000000000ad.sql", std::string(33554432, 'y'));
  EXPECT_TRUE(readDraft(store, "00000000000000ad.sql"));
  PutDraft("00000000000000ae.sql", std::string(33554433, 'y'));
  EXPECT_FALSE(readDraft(store, "00000000000000ae.sql"));
  // The name is judged by its form, with a message different from the one for bad content: a
  // parent folder, upper-case digits, an added ending and an empty name are all refused.
  for (const char* name : {"../x.sql", "00000000000000AD.sql", "00000000000000ad.sql.bak", ""}) {
    auto got = readDraft(store, name);
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().message(), "invalid draft file name");
  }
}

TEST_F(WorkspaceStoreTest, EncodeRoundTripsInKeyOrder) {
  json j = Valid();
  j["split"] = "t2";
  j["drafts"][0]["query"] = "select a<b & c>d";
  // Set but empty, and still expected among the written keys below. An access level, which this
  // file does not set, is not written.
  j["agent_mask"] = "";
  j["profile_id"] = Hex32(9);
  j["workspaces"][Hex32(9)] = Entry();
  // Zero is a real zoom and must be told apart from none: this entry writes it, while the locator
  // entry below must have no "zoom" key.
  j["workspaces"][Hex32(9)]["zoom"] = 0;
  j["workspaces"]["locator:/data/a.sqlite"] = Entry();
  j["agent"] = {{"provider", 3}, {"claude_model", "m"}, {"max_calls", 12}};
  j["mcp_gateway"] = {{"on", true},
                      {"port", 4100},
                      {"clients", {{{"id", "client-1"}, {"name", "Codex"}, {"limit", 1}}}},
                      {"allow_reads_minutes", 15}};
  j["columns"] = {{{"key", 7}, {"widths", {10.5, 20}}, {"order", {1, 0}}, {"hidden", {1}}}};
  j["recent_completions"] = {"users", "orders"};
  auto got = Open(j.dump());
  ASSERT_TRUE(got) << got.error().message();
  std::string bytes = encodeWorkspace(*got->state);
  // Fixes the indentation of two spaces and the layout as the first key.
  EXPECT_TRUE(bytes.starts_with("{\n  \"layout\": \"\",\n  \"drafts\": [\n    {\n      \"query\""))
      << bytes.substr(0, 80);
  EXPECT_NE(bytes.find(R"("select a\u003cb \u0026 c\u003ed")"), std::string::npos);
  // ordered_json keeps keys in the order they were read, so the list below is the order in the
  // file. It differs from the input, where "version" came before "split".
  json written = json::parse(bytes);
  std::vector<std::string> keys;
  for (auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"layout",          "drafts",       "active_draft",
                                      "table",           "search",       "tab",
                                      "explorer_cursor", "row",          "column",
                                      "split",           "agent_mask",   "version",
                                      "connection",      "profile_id",   "workspaces",
                                      "width",           "height",       "query",
                                      "theme",           "zoom",         "agent",
                                      "mcp_gateway",     "active_panel", "editor_cursor",
                                      "editor_anchor",   "columns",      "recent_completions"}));
  EXPECT_EQ(written["workspaces"][Hex32(9)]["zoom"], 0);
  EXPECT_FALSE(written["workspaces"]["locator:/data/a.sqlite"].contains("zoom"));
  auto again = decodeWorkspace(bytes);
  ASSERT_TRUE(again);
  // Comparing bytes covers every encoded field at once: whatever decoding lost or changed would be
  // missing or different here.
  EXPECT_EQ(encodeWorkspace(*again), bytes);
}

TEST_F(WorkspaceStoreTest, WrittenStateOpensAgain) {
  json j = Valid();
  j["version"] = 3;
  // A relative path is made absolute on opening, so the saved connection no longer depends on the
  // folder the program was started in.
  j["connection"]["Path"] = "data/app.sqlite";
  auto first = Open(j.dump());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->state->Connection.Path, fs::absolute("data/app.sqlite").string());
  ASSERT_TRUE(first->store->write(encodeWorkspace(*first->state)));
  auto second = openWorkspaceStore(Options());
  ASSERT_TRUE(second) << second.error().message();
  // Opening the written file must change nothing more; the path, for example, is already absolute
  // by then.
  EXPECT_EQ(encodeWorkspace(*second->state), encodeWorkspace(*first->state));
}

TEST(WorkspaceStateTest, SharedDraftListCountsOnce) {
  workspaceState s;
  s.Drafts->resize(2);
  s.Workspaces["a"].Drafts = s.Drafts;  // the shown tab's entry shares the top-level list
  s.Workspaces["b"].Drafts->resize(3);
  // 2 shared drafts and 3 of "b" make 5; counting the shared list for "a" again would give 7.
  EXPECT_EQ(drafts(s).size(), 5u);
  // The result points at the drafts inside the state and not at copies, with the top-level ones
  // first.
  EXPECT_EQ(drafts(s)[0], &(*s.Drafts)[0]);
}

TEST(WorkspaceValidateTest, ConnectionWorkspaceRules) {
  connectionWorkspace w;
  w.Drafts->push_back(OpenDraft());
  // Shows that the starting workspace is valid, so an error in a row below comes from that row's
  // change.
  EXPECT_TRUE(validate(w));
  struct row {
    const char* name;
    std::function<void(connectionWorkspace&)> change;
    const char* error;
  };
  // Length limits here are exclusive: a search of 127 bytes passes and one of 128 does not. The
  // table "\xc3" fails because it is the first byte of a two-byte UTF-8 character with no second
  // byte.
  const row rows[] = {
      {"search of 128 bytes", [](auto& w) { w.Search = std::string(128, 's'); },
       "invalid connection workspace"},
      {"search of 127 bytes", [](auto& w) { w.Search = std::string(127, 's'); }, nullptr},
      {"agent deny of 1024 bytes", [](auto& w) { w.AgentDeny = std::string(1024, 'd'); },
       "invalid connection workspace"},
      {"agent mask of 1023 bytes", [](auto& w) { w.AgentMask = std::string(1023, 'm'); }, nullptr},
      {"table not UTF-8", [](auto& w) { w.Table = "\xc3"; }, "invalid connection workspace"},
      {"active draft out of range", [](auto& w) { w.ActiveDraft = 1; },
       "invalid connection workspace"},
      {"draft path of 4096 bytes", [](auto& w) { (*w.Drafts)[0].Path = std::string(4096, 'p'); },
       "invalid SQL draft"},
      {"draft query over 32 MiB",
       [](auto& w) { (*w.Drafts)[0].Query = std::string(33554433, 'q'); }, "invalid SQL draft"},
      {"access results", [](auto& w) { w.AgentAccess = "results"; }, nullptr},
      {"access everything", [](auto& w) { w.AgentAccess = "everything"; },
       "invalid agent access level"},
      {"history label of 128 bytes",
       [](auto& w) {
         w.History.push_back({"q", std::string(128, 'l')});
       },
       "invalid query history"},
      {"history of 262,145 bytes",
       [](auto& w) {
         // 4 * 65535 = 262140 bytes, and the 5 bytes of the last query bring the total to 262145,
         // one over the limit. With 4 bytes, as in the next row, it is exactly 262144 and passes.
         for (int i = 0; i < 4; ++i) w.History.push_back({std::string(65535, 'q'), ""});
         w.History.push_back({"qqqqq", ""});
       },
       "query history too large"},
      {"history of 262,144 bytes",
       [](auto& w) {
         for (int i = 0; i < 4; ++i) w.History.push_back({std::string(65535, 'q'), ""});
         w.History.push_back({"qqqq", ""});
       },
       nullptr},
  };
  for (const auto& r : rows) {
    // Built anew for each row, so that changes do not add up.
    connectionWorkspace c;
    c.Drafts->push_back(OpenDraft());
    r.change(c);
    Status got = validate(c);
    if (r.error) {
      ASSERT_FALSE(got) << r.name;
      EXPECT_EQ(got.error().message(), r.error) << r.name;
    } else {
      // The streamed text is evaluated only if the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(got) << r.name << ": " << got.error().message();
    }
  }
}

TEST(WorkspaceValidateTest, GatewaySettingsRules) {
  gatewaySettings g;
  EXPECT_TRUE(validateGateway(g));
  // The number has to be one of certain values and not just within a range: 480 and 0 pass, while
  // 30, which lies between them, is refused below.
  g.Reads = 480;
  g.Port = 65535;
  g.Clients.emplace_back();
  g.Clients[0].ID = "c";
  g.Clients[0].Limit = 2;
  EXPECT_TRUE(validateGateway(g));
  g.Reads = 30;
  EXPECT_EQ(validateGateway(g).error().message(), "invalid MCP gateway settings");
  // Put back to a valid value first, so that the error reported next is the client's and not the
  // one for the settings.
  g.Reads = 0;
  g.Clients[0].Limit = 3;
  EXPECT_EQ(validateGateway(g).error().message(), "invalid MCP gateway client");
  // The limit is made valid again, so the name of 257 bytes is the only thing left to refuse.
  g.Clients[0].Limit = 0;
  g.Clients[0].Name = std::string(257, 'n');
  EXPECT_EQ(validateGateway(g).error().message(), "invalid MCP gateway client");
}

}  // namespace
}  // namespace vantel::store
