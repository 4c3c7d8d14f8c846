/*
 * Runs migrate on workspace states of several versions up to 7 and checks both the state it leaves
 * behind and the history it hands over. States are built in memory by State, or written as JSON
 * and opened through openWorkspaceStore first. fakeProfiles supplies saved locators for profile
 * matching, and fakeHistory records imports and moves; one test uses a real historyStore to check
 * the files on disk. migrate changes the state in place, so each case starts with a new state and
 * a new history.
 */
#include "stores/workspace_migrate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "saved_locator_standin.h"
#include "stores/history_store.h"
#include "stores/workspace_store.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Ids of 32 hex digits, the form that profile ids and workspace keys take. They sort as kP, kA,
// kB, kC, which is the order a std::map walks them in.
const std::string kP = std::string(32, 'a');
const std::string kA = std::string(32, 'b');
const std::string kB = std::string(32, 'c');
const std::string kC = std::string(32, 'd');

// Profiles with fixed saved locators; an empty locator stands for one that fails to resolve.
class fakeProfiles : public migrationProfiles {
 public:
  explicit fakeProfiles(std::map<std::string, std::string> locators)
      : locators_(std::move(locators)) {}
  std::vector<std::string> profileIDs() const override {
    std::vector<std::string> ids;
    for (const auto& [id, loc] : locators_) ids.push_back(id);
    return ids;
  }
  Result<std::string> savedLocator(const std::string& id) const override {
    // at() throws for an id that was not given to the constructor, so a lookup of an unlisted
    // profile fails the test.
    const std::string& loc = locators_.at(id);
    if (loc.empty()) return Fail("port must be a number");
    // The profile matching test passes Connection.Path through the same function, so both sides
    // are compared in the same form.
    return testing::SavedLocator(loc);
  }

 private:
  std::map<std::string, std::string> locators_;
};

// Records every import; keys in `failing` fail with "cannot import <key>".
class fakeHistory : public legacyHistoryImporter {
 public:
  Status importLegacy(const std::string& key, const std::vector<historyState>& list) override {
    std::vector<std::string> queries;
    for (const auto& h : list) queries.push_back(h.Query);
    // Stored before the failure check, so `imported` also shows the keys whose import failed. A
    // second import under the same key would replace the first.
    imported[key] = queries;
    if (failing.contains(key)) return Fail("cannot import " + (key.empty() ? "<empty>" : key));
    return Ok();
  }
  Status moveHistory(const std::string& from, const std::string& to) override {
    moved.emplace_back(from, to);
    return Ok();
  }
  std::map<std::string, std::vector<std::string>> imported;
  std::vector<std::pair<std::string, std::string>> moved;
  std::set<std::string> failing;
};

std::vector<historyState> History(std::initializer_list<const char*> queries) {
  std::vector<historyState> out;
  for (const char* q : queries) out.push_back({q, "label"});
  return out;
}

// Everything but the version and one open draft keeps its default, so each test sets the fields it
// is about.
workspaceState State(int version) {
  workspaceState s;
  s.Version = version;
  s.Drafts->push_back(draftState{});
  s.Drafts->back().Open = true;
  return s;
}

// The SQL agent tab leaves its group and becomes an Agent group beside the whole old layout, under
// a new h0.77 split. A starred tab gives *Agent, an unstarred or dashed one gives -Agent. In the
// first row the star passes on to Results, in the third Results stays without one. Layouts that
// lack the tab or start with dock2 come back unchanged.
TEST(AgentSidebarLayoutTest, Table) {
  const std::pair<const char*, const char*> rows[] = {
      {"dock1 v0.5([*SQL agent,Results],[Explorer])",
       "dock1 h0.77(v0.5([*Results],[Explorer]),[*Agent])"},
      {"dock1 v0.5([*Results,SQL agent],[Explorer])",
       "dock1 h0.77(v0.5([*Results],[Explorer]),[-Agent])"},
      {"dock1 v0.5([Results,*SQL agent],[Explorer])",
       "dock1 h0.77(v0.5([Results],[Explorer]),[*Agent])"},
      {"dock1 v0.5([Results,-SQL agent],[Explorer])",
       "dock1 h0.77(v0.5([Results],[Explorer]),[-Agent])"},
      {"dock1 v0.5([*SQL agent],[Explorer])", ""},  // its group would be empty
      {"dock1 v0.5([*Results],[Explorer])", "dock1 v0.5([*Results],[Explorer])"},
      {"dock2 v0.5([*SQL agent,Results])", "dock2 v0.5([*SQL agent,Results])"},
      {"", ""},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(agentSidebarLayout(in), want) << in;
}

TEST(MigrateTest, VersionFiveFileMovesTheAgentPanel) {
  vantel::testing::TempDir tmp;
  json draft = {{"query", ""}, {"open", true}};
  json entry = {{"layout", "dock1 v0.5([Results,SQL agent],[Explorer])"},
                {"drafts", {draft}},
                {"active_draft", 0}};
  json file = {{"layout", "dock1 v0.5([*SQL agent,Results],[Explorer])"},
               {"drafts", {draft}},
               {"version", 5},
               {"workspaces", {{kA, entry}}}};
  fs::create_directories(tmp / "vantel");
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // it is opened.
  std::ofstream(tmp / "vantel" / "workspace.json") << file.dump();
  auto opened = openWorkspaceStore({tmp / "vantel", testing::SavedLocator, nullptr});
  ASSERT_TRUE(opened) << opened.error().message();
  // A reference into `opened`, which has to stay alive while `s` is used.
  workspaceState& s = *opened->state;
  fakeHistory history;
  // No profiles are passed; a version 5 state migrates without them.
  ASSERT_TRUE(migrate(s, nullptr, history));
  EXPECT_EQ(s.Layout, "dock1 h0.77(v0.5([*Results],[Explorer]),[*Agent])");
  // Each entry's layout is converted on its own: the tab was starred at the top level but not
  // here, hence *Agent there and -Agent here.
  EXPECT_EQ(s.Workspaces.at(kA).Layout, "dock1 h0.77(v0.5([Results],[Explorer]),[-Agent])");
  EXPECT_EQ(s.Version, 7);
}

TEST(MigrateTest, ProfileMatchingBeforeVersionThree) {
  struct row {
    const char* name;
    std::map<std::string, std::string> profiles;
    std::string want;
  };
  const std::string url = "postgres://u:pw@h/db?sslmode=require#x";
  const row rows[] = {
      {"one match", {{kA, "postgres://u@h/db"}, {kB, "postgres://u@h/other"}}, kA},
      {"two matches", {{kA, "postgres://u@h/db"}, {kB, "postgres://u:x@h/db?a=1"}}, ""},
      {"no match", {{kA, "postgres://v@h/db"}}, ""},
      {"a failing profile is skipped", {{kA, ""}, {kB, "postgres://u@h/db"}}, kB},
  };
  for (const auto& r : rows) {
    workspaceState s = State(2);
    s.Connection.Path = *testing::SavedLocator(url);
    // An id is set beforehand, so the rows that expect "" show that it is cleared when there is no
    // single match, and the others that it is replaced.
    s.ProfileID = kC;
    fakeProfiles profiles(r.profiles);
    fakeHistory history;
    ASSERT_TRUE(migrate(s, &profiles, history)) << r.name;
    EXPECT_EQ(s.ProfileID, r.want) << r.name;
  }
  workspaceState s = State(3);  // version 3 already knows its profile
  s.Connection.Path = "postgres://u@h/db";
  s.ProfileID = kC;
  // kA would match the connection, yet kC stays although it is not among the profiles.
  fakeProfiles profiles({{kA, "postgres://u@h/db"}});
  fakeHistory history;
  ASSERT_TRUE(migrate(s, &profiles, history));
  EXPECT_EQ(s.ProfileID, kC);
}

// The state holds things an earlier version would have changed: a query in History, an entry's
// cursor and a layout with the SQL agent tab. All of them must stay, and nothing may be imported.
TEST(MigrateTest, VersionSevenPassesUnchanged) {
  workspaceState s = State(7);
  s.History = History({"select 1"});
  s.Workspaces[kA].ExplorerCursor = 4;
  s.Workspaces[kA].Layout = "dock1 v0.5([*SQL agent,Results],[Explorer])";
  fakeHistory history;
  ASSERT_TRUE(migrate(s, nullptr, history));
  EXPECT_EQ(s.Version, 7);
  EXPECT_EQ(s.History.size(), 1u);
  EXPECT_EQ(s.Workspaces[kA].ExplorerCursor, 4);
  EXPECT_EQ(s.Workspaces[kA].Layout, "dock1 v0.5([*SQL agent,Results],[Explorer])");
  EXPECT_TRUE(history.imported.empty());
}

// Older runs kept every connection without a profile under "": the entry becomes the saved
// connection's own when that connection has no profile, in files of any version.
TEST(MigrateTest, TheSharedEntryOfConnectionsWithoutAProfileBecomesTheShownOnes) {
  // Version 5 goes through the other migration steps and version 7 needs none of them, but the
  // entry moves in both.
  for (int version : {5, 7}) {
    SCOPED_TRACE(version);
    workspaceState s = State(version);
    s.Connection.Path = "/data/a.sqlite";
    s.Workspaces[""].Layout = "a's";
    s.Workspaces[kA].Layout = "profile's";
    fakeHistory history;
    ASSERT_TRUE(migrate(s, nullptr, history));
    // Checked with contains, because indexing with "" would create the entry again.
    EXPECT_FALSE(s.Workspaces.contains(""));
    EXPECT_EQ(s.Workspaces["locator:/data/a.sqlite"].Layout, "a's");
    EXPECT_EQ(s.Workspaces[kA].Layout, "profile's");
    // The new key must be the one workspaceKey works out for this state, or the moved entry would
    // not be found for the shown connection.
    EXPECT_EQ(workspaceKey(s), "locator:/data/a.sqlite");
  }
  // Under a profile the entry under "" belongs to no known connection and stays.
  workspaceState s = State(7);
  s.Connection.Path = "/data/a.sqlite";
  s.ProfileID = kA;
  s.Workspaces[""].Layout = "unknown";
  fakeHistory history;
  ASSERT_TRUE(migrate(s, nullptr, history));
  EXPECT_EQ(s.Workspaces[""].Layout, "unknown");
}

// The history of those runs, under "" too, goes with the entry into the real history store:
// from a file of version 6, which still held it, and from the history folder of a version 7
// run, where a move cut short may have written the connection's file already.
TEST(MigrateTest, TheSharedHistoryOfConnectionsWithoutAProfileBecomesTheShownOnes) {
  // Lines in a file run from oldest to newest, while `want` starts with the newest. In "version 7
  // run" the two shared lines go in front of "new 1". In "move cut short" the connection's file
  // already begins with them, so the result must have three queries and not five.
  struct row {
    const char* name;
    int version;
    std::vector<std::string> shared;  // lines under "" before the start
    std::vector<std::string> own;     // lines under the connection's key
    std::vector<std::string> want;    // the connection's queries, newest first
  } rows[] = {
      {"version 6 file", 6, {}, {}, {"select 2", "select 1"}},
      {"version 7 run", 7, {"old 1", "old 2"}, {"new 1"}, {"new 1", "old 2", "old 1"}},
      {"move cut short",
       7,
       {"old 1", "old 2"},
       {"old 1", "old 2", "new 1"},
       {"new 1", "old 2", "old 1"}},
  };
  // All lines carry the same time, so the expected order has to come from their position in the
  // file and not from "at".
  auto line = [](const std::string& sql) {
    return R"({"at":"2025-03-01T14:05:09+02:00","status":"OK","rows":1,"ms":2,"sql":")" + sql +
           "\"}\n";
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    vantel::testing::TempDir tmp;
    const fs::path config = tmp / "vantel", folder = config / "history";
    const std::string path = (tmp / "a.sqlite").string(), key = "locator:" + path;
    json draft = {{"query", ""}, {"open", true}};
    json entry = {{"layout", "a's"}, {"drafts", {draft}}, {"active_draft", 0}};
    json file = {{"version", r.version},
                 {"connection", {{"Path", path}}},
                 {"drafts", {draft}},
                 {"workspaces", {{"", entry}}}};
    // Below version 7 the queries are part of workspace.json itself; from 7 on the test seeds them
    // as files in the history folder.
    if (r.version < 7)
      file["history"] = {{{"query", "select 1"}, {"label", "2025-03-01 14:05:09 / OK"}},
                         {{"query", "select 2"}, {"label", "2025-03-01 14:05:10 / OK"}}};
    fs::create_directories(folder);
    std::ofstream(config / "workspace.json") << file.dump();
    auto seed = [&](const std::string& k, const std::vector<std::string>& lines) {
      // Without lines no file is made, so the case begins with that history absent.
      if (lines.empty()) return;
      // The stream is closed when the lambda returns, before any historyStore is built on the
      // folder.
      std::ofstream out(folder / historyFileName(k));
      for (const std::string& l : lines) out << line(l);
    };
    seed("", r.shared);
    seed(key, r.own);
    auto opened = openWorkspaceStore({config, testing::SavedLocator, nullptr});
    ASSERT_TRUE(opened) << opened.error().message();
    workspaceState& s = *opened->state;
    historyStore history(folder);
    ASSERT_TRUE(migrate(s, nullptr, history));
    EXPECT_EQ(s.Workspaces[key].Layout, "a's");
    std::vector<std::string> got;
    for (const historyEntry* e : history.search(key, "").entries) got.push_back(e->SQL);
    EXPECT_EQ(got, r.want);
    // The shared file must be gone after the move, or a later run could hand the same lines over
    // again.
    EXPECT_FALSE(fs::exists(folder / historyFileName("")));
    // The next run reads the same from the files alone.
    historyStore next(folder);
    EXPECT_EQ(next.search(key, "").total, r.want.size());
  }
}

// Under a profile the history under "" belongs to no known connection: nothing moves.
TEST(MigrateTest, OnlyAShownConnectionWithoutAProfileTakesTheSharedHistory) {
  // The second pair has neither a profile nor a path, so there is no connection that could take
  // the history.
  const std::pair<std::string, std::string> shown[] = {{kA, "/data/a.sqlite"}, {"", ""}};
  for (const auto& [profile, path] : shown) {
    workspaceState s = State(7);
    s.ProfileID = profile;
    s.Connection.Path = path;
    fakeHistory history;
    ASSERT_TRUE(migrate(s, nullptr, history));
    EXPECT_TRUE(history.moved.empty()) << profile;
  }
  workspaceState s = State(7);
  s.Connection.Path = "/data/a.sqlite";
  fakeHistory history;
  ASSERT_TRUE(migrate(s, nullptr, history));
  using move = std::pair<std::string, std::string>;
  // The move is requested although the state has no entry under "". The importer interface offers
  // no way to ask what it holds, so migrate leaves it to the history store to find out.
  EXPECT_EQ(history.moved, (std::vector<move>{{"", "locator:/data/a.sqlite"}}));
}

TEST(MigrateTest, OlderSelectionsAndSharedHistory) {
  workspaceState s = State(3);
  s.ProfileID = kP;
  s.History = History({"shared"});
  s.Workspaces[kP].ExplorerCursor = 2;
  s.Workspaces[kP].Row = 3;
  s.Workspaces[kA].ExplorerCursor = 5;
  s.Workspaces[kA].Row = 6;
  fakeHistory history;
  ASSERT_TRUE(migrate(s, nullptr, history));
  EXPECT_EQ(s.Workspaces[kP].ExplorerCursor, 2);
  EXPECT_EQ(s.Workspaces[kP].Row, 3);
  // Just the shown profile's entry keeps its cursor and row; in the other entries they are reset
  // to -1, so 5 and 6 are lost.
  EXPECT_EQ(s.Workspaces[kA].ExplorerCursor, -1);
  EXPECT_EQ(s.Workspaces[kA].Row, -1);
  // One history served every connection: each key receives it, the empty key as legacy.
  using list = std::vector<std::string>;
  EXPECT_EQ(history.imported,
            (std::map<std::string, list>{{kP, {"shared"}}, {kA, {"shared"}}, {"", {"shared"}}}));
}

TEST(MigrateTest, HistoriesReachTheHistoryStoreUnderTheirKeys) {
  for (bool fail : {false, true}) {
    workspaceState s = State(6);
    s.ProfileID = kP;
    s.History = History({"p1", "p2"});
    s.LegacyHistory = History({"legacy"});
    // The shown profile also has a history at the top level, and that one wins: kP receives p1 and
    // p2, never this query.
    s.Workspaces[kP].History = History({"ignored"});
    s.Workspaces[kA].History = History({"a1"});
    // Indexing alone creates an entry without history, which is still imported, as an empty list.
    s.Workspaces[kB];
    // kC has a profile but no entry, so it receives the legacy history. kB has an entry but no
    // profile and gets its own empty list.
    fakeProfiles profiles({{kP, "x"}, {kA, "y"}, {kC, "z"}});
    fakeHistory history;
    if (fail) history.failing = {kA, ""};
    Status got = migrate(s, &profiles, history);
    using list = std::vector<std::string>;
    // The same imports are expected in both runs: a failure under one key must not stop the
    // others.
    EXPECT_EQ(history.imported,
              (std::map<std::string, list>{
                  {kP, {"p1", "p2"}}, {kA, {"a1"}}, {kB, {}}, {"", {"legacy"}}, {kC, {"legacy"}}}));
    if (fail) {
      ASSERT_FALSE(got);
      // The messages of all failed imports are joined with line breaks, the empty key's first.
      EXPECT_EQ(got.error().message(), "cannot import <empty>\ncannot import " + kA);
    } else {
      EXPECT_TRUE(got);
    }
    // These checks hold after a failed import too: the version still moves on and the histories
    // leave the state.
    EXPECT_EQ(s.Version, 7);
    EXPECT_TRUE(s.History.empty());
    EXPECT_TRUE(s.LegacyHistory.empty());
    for (const auto& [key, w] : s.Workspaces) EXPECT_TRUE(w.History.empty()) << key;
  }
}

TEST(MigrateTest, FreshStateReachesVersionSeven) {
  workspaceState s;  // the driver's defaults: version 1, nothing saved
  fakeHistory history;
  ASSERT_TRUE(migrate(s, nullptr, history));
  EXPECT_EQ(s.Version, 7);
  // Imports may happen for a fresh state, but none may carry a query.
  for (const auto& [key, list] : history.imported) EXPECT_TRUE(list.empty()) << key;
}

}  // namespace
}  // namespace vantel::store
