// The snippet and history dialogs' actions through the dispatch, on real files: a personal
// snippets.json and a project's shared queries folder, a history folder, and a demo run that
// writes nothing.
#include "app/editor/snippet_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loop/requests.h"
#include "driver_fixture.h"
#include "gui/editor/snippets_internal.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "stores/snippets.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
namespace snippets = store::snippets;

using vantel::testing::ReadFile;

// Every file under `dir`, relative, with its bytes.
std::vector<std::pair<std::string, std::string>> tree(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.emplace_back(fs::relative(e.path(), dir), ReadFile(e.path()));
  std::ranges::sort(out);
  return out;
}

class SnippetActions : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    gui_snippet_lists_reset();
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "project" / ".vantel" / "queries");
    vantel::testing::WriteFile(shared(), "SELECT * FROM orders WHERE id = :id;\n");
    d.configDir = dir_ / "config";
    d.projectPath = dir_ / "project";
    c_ = &tab();
    c_->dialect = "sqlite";
  }
  fs::path shared() const { return dir_ / "project" / ".vantel" / "queries" / "orders.sql"; }
  std::vector<snippets::Snippet> personal() {
    auto got = snippets::loadPersonal(dir_ / "config" / "snippets.json");
    EXPECT_TRUE(got.has_value());
    return got ? *got : std::vector<snippets::Snippet>{};
  }
  void act(int code) { dispatchAction(d, code, *c_); }
  // Selects the listed snippet named `name` (shared or not as asked).
  void select(const std::string& name, bool sharedOne) {
    for (int i = 0; i < gui_snippet_count(); ++i)
      if (gui_snippet_name(i) == name && (gui_snippet_shared(i) != 0) == sharedOne)
        return gui_snippet_select(i);
    ADD_FAILURE() << "no snippet " << name;
  }
  void typeName(const char* name) { std::snprintf(gui_snippet_save_name(), 128, "%s", name); }
  void draft(const char* sql) {
    gui_conn_use(c_->slot);
    ASSERT_TRUE(gui_draft_open_text(sql, ""));
    gui_conn_use(-1);
  }
  std::string activeDraft() {
    gui_conn_use(c_->slot);
    std::string q = gui_query();
    gui_conn_use(-1);
    return q;
  }

  vantel::testing::TempDir dir_;
  conn* c_ = nullptr;
};

// Saving over a personal snippet whose name differs in case, the shared query of that name
// untouched; a shared one refused on delete; the personal one deleted; opening from the cache.
TEST_F(SnippetActions, SaveDeleteAndOpenOnRealFiles) {
  ASSERT_TRUE(snippets::Save(d.configDir, {{"personal-1", "Orders", "mine", "SELECT 1;", false}}));
  const std::string sharedBytes = ReadFile(shared());

  act(GUI_ACTION_LIST_SNIPPETS);
  EXPECT_TRUE(d.snippetsValid);
  ASSERT_EQ(gui_snippet_count(), 2);

  draft("SELECT id FROM orders;");
  typeName("orders");
  act(GUI_ACTION_SAVE_SNIPPET);
  EXPECT_STREQ(g_snippets.info, "Updated snippet \"orders\".");
  EXPECT_STREQ(g_snippets.error, "");
  EXPECT_STREQ(gui_snippet_save_name(), "");
  auto stored = personal();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].ID, "personal-1");
  EXPECT_EQ(stored[0].Name, "orders");
  EXPECT_EQ(stored[0].SQL, "SELECT id FROM orders;");
  EXPECT_EQ(ReadFile(shared()), sharedBytes);
  EXPECT_EQ(gui_snippet_count(), 2);

  // A refusal keeps the field and the files.
  typeName("  ");
  act(GUI_ACTION_SAVE_SNIPPET);
  EXPECT_STREQ(g_snippets.error, "enter a snippet name");
  EXPECT_STREQ(gui_snippet_save_name(), "  ");
  EXPECT_EQ(personal().size(), 1u);

  select("orders", true);
  act(GUI_ACTION_DELETE_SNIPPET);
  EXPECT_STREQ(g_snippets.error,
               "shared project snippets are read-only; edit files in .vantel/queries/");
  EXPECT_EQ(gui_snippet_count(), 2);
  EXPECT_EQ(ReadFile(shared()), sharedBytes);

  select("orders", false);
  act(GUI_ACTION_OPEN_SNIPPET);
  EXPECT_EQ(activeDraft(), "SELECT id FROM orders;");

  select("orders", false);
  act(GUI_ACTION_DELETE_SNIPPET);
  EXPECT_STREQ(g_snippets.info, "Deleted snippet \"orders\".");
  EXPECT_TRUE(personal().empty());
  EXPECT_EQ(gui_snippet_count(), 1);
  EXPECT_EQ(d.snippetCache.size(), 1u);
}

// A snippet deleted by another window is gone from the list the next save reads; opening the
// stale selection then does nothing.
TEST_F(SnippetActions, OpeningASnippetGoneFromTheCacheDoesNothing) {
  ASSERT_TRUE(snippets::Save(d.configDir, {{"personal-1", "gone", "", "SELECT 9;", false}}));
  act(GUI_ACTION_LIST_SNIPPETS);
  select("gone", false);
  ASSERT_TRUE(snippets::Save(d.configDir, {}));
  draft("SELECT 2;");
  typeName("other");
  act(GUI_ACTION_SAVE_SNIPPET);  // reads the files again: "gone" is no longer listed
  ASSERT_EQ(d.snippetCache.size(), 2u);
  gui_snippet_select(-1);
  std::snprintf(g_snippets.selected_id, sizeof g_snippets.selected_id, "%s", "personal-1");
  const int drafts = gui_draft_count();
  act(GUI_ACTION_OPEN_SNIPPET);
  EXPECT_EQ(gui_draft_count(), drafts);
  EXPECT_EQ(activeDraft(), "SELECT 2;");
}

TEST_F(SnippetActions, HistoryRefreshClearAndSaveAsSnippet) {
  const std::string note =
      "\n-- Bound parameters (sent separately, not part of the SQL):\n--   :id = 7";
  d.history.emplace(dir_ / "config" / "history");
  c_->profileID = "profile-1";
  const SystemTime at = SystemTime{} + std::chrono::hours(24 * 365 * 50);
  ASSERT_TRUE(d.history->add("profile-1", at, "OK", 1, 2, "SELECT 1;"));
  ASSERT_TRUE(d.history->add("profile-1", at, "OK", 1, 2, "SELECT :id;" + note));
  ASSERT_TRUE(d.history->add("profile-1", at, "OK", 1, 2, "SELECT :id;" + note + "\n"));
  ASSERT_TRUE(d.history->add("other", at, "OK", 1, 2, "SELECT 'kept';"));

  act(GUI_ACTION_REFRESH_HISTORY);
  ASSERT_EQ(gui_history_count(), 3);
  EXPECT_EQ(gui_history_total(), 3);

  struct Case {
    const char* name;
    std::string sql;    // the selected entry
    std::string saved;  // what the snippet holds
  } cases[] = {
      {"note dropped", "SELECT :id;" + note, "SELECT :id;"},
      {"empty line after the note", "SELECT :id;" + note + "\n", "SELECT :id;" + note},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int index = -1;
    for (int i = 0; i < gui_history_count(); ++i)
      if (gui_history_sql(i) == k.sql) index = i;
    ASSERT_GE(index, 0);
    gui_history_select(index);
    std::snprintf(gui_history_snippet_name(), 128, " %s ", k.name);
    act(GUI_ACTION_HISTORY_TO_SNIPPET);
    EXPECT_STREQ(gui_history_snippet_error(), "");
    char shown[256] = "";
    EXPECT_TRUE(gui_history_take_saved(shown, sizeof shown));
    EXPECT_STREQ(shown, k.name);
    const auto stored = personal();
    auto found = std::ranges::find(stored, std::string(k.name), &snippets::Snippet::Name);
    ASSERT_NE(found, stored.end());
    EXPECT_EQ(found->SQL, k.saved);
  }
  // Nothing selected: the save is refused in the name field.
  gui_history_select(-1);
  act(GUI_ACTION_HISTORY_TO_SNIPPET);
  EXPECT_STREQ(gui_history_snippet_error(), "the active SQL draft is empty");

  act(GUI_ACTION_CLEAR_HISTORY);
  EXPECT_EQ(gui_history_count(), 0);
  EXPECT_EQ(gui_history_total(), 0);
  EXPECT_STREQ(gui_history_status(), "");
  store::historyStore reread(dir_ / "config" / "history");
  EXPECT_EQ(reread.search("profile-1", "").total, 0u);
  EXPECT_EQ(reread.search("other", "").total, 1u);  // another tab's history stays
}

// The bounds of a save: an SQL of 64 KiB, 200 personal snippets and a snippets.json of 2 MiB.
// A refused save names the bound and leaves the file as it was, still readable.
TEST_F(SnippetActions, SavesStopAtTheStoreBounds) {
  auto smalls = [](int n) {
    std::vector<snippets::Snippet> list;
    for (int i = 0; i < n; ++i)
      list.push_back({"personal-" + std::to_string(i), "n" + std::to_string(i), "", "SELECT 1;"});
    return list;
  };
  std::vector<snippets::Snippet> bigs;
  for (int i = 0; i < 31; ++i)
    bigs.push_back({"personal-" + std::to_string(i), "b" + std::to_string(i), "",
                    std::string(snippets::kMaxSQLBytes, 'x')});
  const std::string full64(snippets::kMaxSQLBytes, 'y');
  struct Case {
    const char* what;
    std::vector<snippets::Snippet> stored;
    std::string name, sql, error;
  } cases[] = {
      {"an SQL of 64 KiB", {}, "big", full64, ""},
      {"one byte more", {}, "big", full64 + "y", "snippet \"big\" exceeds the 64 KiB limit"},
      {"the 200th updated", smalls(200), "N199", "SELECT 2;", ""},
      {"a 201st", smalls(200), "new", "SELECT 2;",
       "200 personal snippets are saved; delete one before saving another"},
      {"a file past 2 MiB", bigs, "b31", full64, "snippets file is too large"},
  };
  const fs::path file = dir_ / "config" / "snippets.json";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(snippets::Save(d.configDir, k.stored));
    const std::string before = ReadFile(file);
    draft(k.sql.c_str());
    typeName(k.name.c_str());
    act(GUI_ACTION_SAVE_SNIPPET);
    EXPECT_EQ(g_snippets.error, k.error);
    const auto stored = personal();
    if (!k.error.empty()) {
      EXPECT_EQ(ReadFile(file), before);
      EXPECT_EQ(stored.size(), k.stored.size());
      continue;
    }
    auto found = std::ranges::find(stored, k.name, &snippets::Snippet::Name);
    ASSERT_NE(found, stored.end());
    EXPECT_EQ(found->SQL, k.sql);
    EXPECT_EQ(stored.size(), std::max<std::size_t>(k.stored.size(), 1));
  }
}

// The history dialog gets the newest 500 entries, and no more SQL than 8 MiB, out of all.
TEST_F(SnippetActions, TheHistoryDialogTakesAtMost500EntriesAnd8MiB) {
  d.history.emplace();  // in memory: the bounds are the dialog's, not the files'
  const SystemTime at = SystemTime{} + std::chrono::hours(24 * 365 * 50);
  struct Case {
    const char* key;
    int entries;
    std::size_t bytes;
    int shown;
  } cases[] = {
      {"many", 501, 16, 500},
      {"big", 200, store::kHistorySQLMax, static_cast<int>((8u << 20) / store::kHistorySQLMax)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    for (int i = 0; i < k.entries; ++i) {
      std::string sql = "SELECT " + std::to_string(i);
      sql.resize(k.bytes - 1, ' ');
      sql += ';';
      ASSERT_TRUE(d.history->add(k.key, at, "OK", 1, 2, sql));
    }
    c_->profileID = k.key;
    act(GUI_ACTION_REFRESH_HISTORY);
    EXPECT_EQ(gui_history_total(), k.entries);
    ASSERT_EQ(gui_history_count(), k.shown);
    EXPECT_TRUE(
        std::string(gui_history_sql(0)).starts_with("SELECT " + std::to_string(k.entries - 1)));
  }
}

// A demo run keeps its snippets in memory: saving and deleting change the list the dialog
// shows, and no file is written anywhere.
TEST_F(SnippetActions, DemoModeWritesNothing) {
  vantel::testing::TempDir home;
  vantel::testing::EnvGuard config("XDG_CONFIG_HOME", home.path().string());
  vantel::testing::EnvGuard homeDir("HOME", home.path().string());
  d.options.demo = true;
  d.configDir.clear();
  d.projectPath.clear();
  d.demoSnippets = demoSnippetList();
  d.history = store::openHistoryStore(true);
  const auto before = tree(dir_.path());

  act(GUI_ACTION_LIST_SNIPPETS);
  ASSERT_EQ(gui_snippet_count(), 2);
  draft("SELECT 3;");
  typeName("three");
  act(GUI_ACTION_SAVE_SNIPPET);
  EXPECT_STREQ(g_snippets.info, "Saved snippet \"three\".");
  EXPECT_EQ(gui_snippet_count(), 3);
  select("Orders by status", false);
  act(GUI_ACTION_DELETE_SNIPPET);
  EXPECT_EQ(gui_snippet_count(), 2);
  act(GUI_ACTION_LIST_SNIPPETS);  // the list is the run's own
  EXPECT_EQ(gui_snippet_count(), 2);
  EXPECT_EQ(d.demoSnippets.size(), 2u);

  c_->profileID = "demo";
  ASSERT_TRUE(d.history->add("demo", SystemTime{}, "OK", 1, 2, "SELECT 4;"));
  act(GUI_ACTION_CLEAR_HISTORY);
  EXPECT_EQ(gui_history_total(), 0);

  EXPECT_EQ(tree(dir_.path()), before);
  EXPECT_TRUE(fs::is_empty(home.path()));
}

}  // namespace
}  // namespace vantel::app
