// Whole runs of the driver (scripted_run.h): what a run saves at quit and the next run
// restores, a failed background write, and two runs on one folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/json.h"
#include "gui/connect/connect_state.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_connections.h"
#include "gui/gui_drafts.h"
#include "gui/gui_results.h"
#include "scripted_run.h"
#include "stores/profile_store.h"
#include "stores/workspace_store.h"
#include "stores/workspace_writer.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Result<store::openedWorkspace> Reopen(const fs::path& dir) {
  store::workspaceOpenOptions options;
  options.configDir = dir;
  options.savedLocator = [](std::string_view l) -> Result<std::string> { return std::string(l); };
  return store::openWorkspaceStore(options);
}

// The table tabs named "orders" that Results view `view` (0 Results, 1 Results 2) holds.
int TableTabsIn(const gui_conn* c, int view) {
  int n = 0;
  for (int t = 1; t <= GUI_TABLE_TABS; ++t)
    n += c->tabs[t].in_use && c->tabs[t].results_view == view &&
         std::string(c->tabs[t].title) == "orders";
  return n;
}

int Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class SavingRun : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path config = tmp / "config";
  fs::path dir = config / "vantel";
  fs::path file = dir / "workspace.json";
};

TEST_F(SavingRun, TypedDraftsCaretAndActiveDraftComeBackInTheNextRun) {
  ASSERT_TRUE(RunToEnd(config, [](hob_ctx* ui, int frame, bool&) {
    switch (frame) {
      case 2:
        gui_draft_activate(0);
        Type(ui, "select 'zero';");
        break;
      case 5:
        for (int i = 0; i < 5; ++i) (void)gui_draft_open_text("", "");  // slots 1 to 5
        for (int i = 1; i < 5; ++i) gui_draft_close(i);
        gui_draft_activate(5);
        break;
      case 7:
        Type(ui, "select 5;");
        break;
      case 9:
        Press(ui, HOB_KEY_LEFT);
        Press(ui, HOB_KEY_LEFT);
        break;
      default:
        break;
    }
    return frame == 12;
  }));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Mode(file), 0600);
  Json saved = Json::parse(Read(file));
  EXPECT_EQ(saved["version"], 7);
  ASSERT_EQ(saved["drafts"].size(), 6u) << saved["drafts"].dump();
  for (int i = 1; i < 5; ++i) EXPECT_EQ(saved["drafts"][i]["query"], "") << i;
  const std::string zero = saved["drafts"][0]["query"].get<std::string>();
  EXPECT_NE(zero.find("select 'zero';"), std::string::npos) << zero;
  EXPECT_EQ(saved["drafts"][5]["query"], "select 5;");
  EXPECT_EQ(saved["drafts"][5]["cursor"], 7);
  EXPECT_EQ(saved["active_draft"], 5);
  ASSERT_TRUE(Reopen(dir));

  EXPECT_TRUE(RunToEnd(config, [zero](hob_ctx*, int, bool& ok) {
    const gui_conn* c = g_gui.target;
    ok = c->drafts.rec[0].query && zero == c->drafts.rec[0].query && c->drafts.rec[5].query &&
         std::string("select 5;") == c->drafts.rec[5].query && c->drafts.rec[5].cursor == 7 &&
         c->current_draft == 5 && !c->drafts.rec[1].open;
    return true;
  }));
}

TEST_F(SavingRun, AFailedBackgroundWriteIsShownOnceAndLeavesTheFileAlone) {
  ASSERT_TRUE(RunToEnd(config, [](hob_ctx*, int frame, bool&) { return frame == 3; }));
  const std::string before = Read(file);
  ASSERT_FALSE(before.empty());
  const fs::path elsewhere = tmp / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(dir / "drafts");
  fs::create_directory_symlink(elsewhere, dir / "drafts");
  const std::string notice(store::kSaveFailedNotice);
  EXPECT_TRUE(RunToEnd(config, [notice](hob_ctx*, int frame, bool& ok) {
    if (frame == 0) ok = gui_draft_create(0, std::string(store::kLongDraftBytes, 'x').c_str(), 0);
    static int shown = 0;
    static int since = -1;
    if (notice == gui_message()) {
      if (since < 0) since = frame;
      ++shown;
      gui_workspace_message("", GUI_NOTICE_INFO);  // a second notice would show again
    }
    // Frames keep asking to save for a while after the notice: none may write or notify.
    const bool end = since > 0 && frame > since + 60;
    if (end) ok = shown == 1;
    return end;
  }));
  EXPECT_EQ(Read(file), before);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(SavingRun, ASecondRunOnTheFolderSaysItDoesNotSave) {
  const fs::path ready = tmp / "ready", done = tmp / "done";
  const pid_t first = StartRun(config, [&](hob_ctx* ui, int frame, bool&) {
    if (frame == 2) Type(ui, "select 'first';");
    if (frame == 5) std::ofstream(ready).put('1');
    if (frame > 5 && !fs::exists(done)) std::this_thread::sleep_for(5ms);
    return frame > 5 && fs::exists(done);
  });
  for (int i = 0; i < 4000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(ready));
  const std::string notice(store::kAnotherWindowNotice);
  EXPECT_TRUE(RunToEnd(config, [notice](hob_ctx* ui, int frame, bool& ok) {
    if (frame == 2) Type(ui, "select 'second';");
    if (frame == 10) ok = notice == gui_message();
    return frame == 10;
  }));
  std::ofstream(done).put('1');
  EXPECT_TRUE(Finished(first));
  auto opened = Reopen(dir);
  ASSERT_TRUE(opened) << opened.error().message();
  const std::string zero = (*opened->state->Drafts)[0].Query;
  EXPECT_NE(zero.find("first"), std::string::npos) << zero;
  EXPECT_EQ(zero.find("second"), std::string::npos) << zero;
}

// A file opened by argument is what the next run reopens, and once it is open again the
// run saves as usual (a typed draft reaches the file while the run goes on).
TEST_F(SavingRun, AnOpenedFileIsReopenedAndTheReopenedRunKeepsSaving) {
  const fs::path shop = tmp / "shop.sqlite";
  std::ofstream(shop).flush();  // an empty file is an empty SQLite database
  ASSERT_TRUE(RunToEnd(config, [](hob_ctx*, int, bool&) { return gui_conn_status(0) == 1; },
                       {shop.string()}));
  Json saved = Json::parse(Read(file));
  EXPECT_EQ(saved["connection"]["Path"], shop.string()) << saved["connection"].dump();

  bool typed = false;
  EXPECT_TRUE(RunToEnd(config, [&typed](hob_ctx* ui, int, bool&) {
    if (gui_conn_status(0) != 1) return false;
    if (!typed) {
      gui_draft_activate(0);
      Type(ui, "select 'after reopen';");
      typed = true;
      return false;
    }
    // Ends the run only once the draft is in the file; the frame cap fails it otherwise.
    return Read(fs::path(std::getenv("XDG_CONFIG_HOME")) / "vantel" / "workspace.json")
               .find("select 'after reopen';") != std::string::npos;
  }));
}

// The table tab open at quit and the table split into Results 2 are saved and come back.
TEST_F(SavingRun, TheOpenTableAndTheSplitComeBackInTheNextRun) {
  const fs::path shop = tmp / "shop.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(shop.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE aisles (id INTEGER PRIMARY KEY);"
                         "CREATE TABLE orders (id INTEGER PRIMARY KEY, item TEXT);"
                         "INSERT INTO orders VALUES (1, 'pen');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  int stage = 0;
  ASSERT_TRUE(RunToEnd(config,
                       [&stage](hob_ctx* ui, int, bool&) {
                         gui_conn* c = g_gui.target;
                         if (gui_conn_status(0) != 1 || c->busy || c->explorer_table_count == 0)
                           return false;
                         if (stage == 0) {
                           for (int i = 0; i < c->explorer_table_count; ++i)
                             if (std::string(c->explorer.keys[i]) == "orders")
                               c->explorer_cursor = i;
                           gui_command_run(ui, GUI_COMMAND_BROWSE_TABLE);
                           stage = 1;
                         } else if (stage == 1 && gui_is_table_tab(c->active_tab) &&
                                    c->results.cols > 0) {
                           gui_command_run(ui, GUI_COMMAND_SPLIT_RIGHT);
                           stage = 2;
                         } else if (stage == 2 && TableTabsIn(c, 1) == 1) {
                           ++stage;
                         } else if (stage > 2) {
                           return ++stage > 6;  // a few idle frames, then quit
                         }
                         return false;
                       },
                       {shop.string()}));
  Json saved = Json::parse(Read(file));
  EXPECT_EQ(saved["table"], "orders") << saved.dump();
  EXPECT_EQ(saved["split"], "orders") << saved.dump();

  // The next run reopens the file, shows the saved table on a table tab of Results with its
  // row, and brings it back into Results 2 beside it.
  EXPECT_TRUE(RunToEnd(config, [](hob_ctx*, int frame, bool& ok) {
    gui_conn* c = g_gui.target;
    // Results, whichever of the two panels is loaded into the working block.
    bool loaded = c->shell.loaded_view == 0;
    const gui_results& results = loaded ? c->results : c->results_other;
    int active = loaded ? c->active_tab : c->shell.kept_active_tab;
    bool back = gui_conn_status(0) == 1 && !c->busy && TableTabsIn(c, 0) == 1 &&
                TableTabsIn(c, 1) == 1 && c->panel_visible[GUI_PANEL_RESULTS2] &&
                gui_is_table_tab(active) && c->tabs[active].results_view == 0 && results.rows == 1;
    if (!back) {
      if (frame > 1500) ok = false;
      return frame > 1500;
    }
    // The tab reads the catalog entry of its own table, not the first one.
    int index = c->tabs[active].index;
    ok = index >= 0 && index < c->explorer_table_count &&
         std::string(c->explorer.keys[index]) == "orders" && std::string(results.table) == "orders";
    return true;
  }));
}

// Whether a draft of the shown tab holds `text`.
bool AnyDraftHolds(const std::string& text) {
  for (int i = 0; i < GUI_DRAFTS; ++i)
    if (DraftText(i).find(text) != std::string::npos) return true;
  return false;
}

// A run whose shown tab opens a file: once it is open its drafts hold `mine` and none of
// `others`.
script HoldsOnly(const std::string& mine, std::vector<std::string> others) {
  return [mine, others](hob_ctx*, int, bool& ok) {
    if (!Connected()) return false;
    ok = AnyDraftHolds(mine);
    for (const std::string& o : others) ok = ok && !AnyDraftHolds(o);
    return true;
  };
}

// Profile-less connections each keep their own drafts: b.sqlite opened after a.sqlite, and a
// second tab that opens c.sqlite by its typed locator, start without the drafts of the others
// and each brings its own back in a later run.
TEST_F(SavingRun, EachConnectionWithoutAProfileKeepsItsOwnDrafts) {
  const fs::path a = tmp / "a.sqlite", b = tmp / "b.sqlite", c = tmp / "c.sqlite";
  for (const fs::path& f : {a, b, c}) std::ofstream(f).flush();
  int typed = 0;
  ASSERT_TRUE(RunToEnd(config,
                       [&typed](hob_ctx* ui, int, bool&) {
                         if (!Connected()) return false;
                         if (typed++ == 0) Type(ui, "select 'only a';");
                         return AnyDraftHolds("only a") && typed > 3;
                       },
                       {a.string()}));
  int stage = 0;
  const std::string second = c.string();
  ASSERT_TRUE(RunToEnd(
      config,
      [&stage, second](hob_ctx* ui, int, bool& ok) {
        if (!Connected() && stage != 2) return false;
        switch (stage) {
          case 0:  // b.sqlite, shown in the first tab
            ok = !AnyDraftHolds("only a");
            Type(ui, "select 'only b';");
            ++stage;
            return !ok;
          case 1:
            if (AnyDraftHolds("only b")) {
              gui_command_run(ui, GUI_COMMAND_OPEN_CONNECTION_TAB);
              ++stage;
            }
            return false;
          case 2: {  // the new tab's Open dialog: the typed locator, then "Open read-only"
            gui_conn* tab = g_gui.shown;
            if (gui_conn_shown_slot() == 0 || !tab->modal[GUI_MODAL_OPEN_CONN]) return false;
            std::snprintf(tab->start_target, sizeof(tab->start_target), "%s", second.c_str());
            g_connect.form.structured = 0;
            tab->modal[GUI_MODAL_OPEN_CONN] = 0;
            gui_connection_note_leaving();
            gui_post_action(GUI_ACTION_OPEN_CONNECTION);
            ++stage;
            return false;
          }
          case 3:  // the new tab, open on c.sqlite
            ok = !AnyDraftHolds("only a") && !AnyDraftHolds("only b");
            Type(ui, "select 'only c';");
            ++stage;
            return !ok;
          default:
            return AnyDraftHolds("only c") && ++stage > 8;
        }
      },
      {b.string()}));
  // The tab shown at quit is the one a run without arguments reopens.
  EXPECT_TRUE(RunToEnd(config, HoldsOnly("only c", {"only a", "only b"})));
  EXPECT_TRUE(RunToEnd(config, HoldsOnly("only a", {"only b", "only c"}), {a.string()}));
  EXPECT_TRUE(RunToEnd(config, HoldsOnly("only b", {"only a", "only c"}), {b.string()}));
  Json saved = Json::parse(Read(file));
  EXPECT_FALSE(saved["workspaces"].contains("")) << saved["workspaces"].dump();
}

// Opening a saved profile in a tab shows its layout as it was: a tab never zoomed is not
// zoomed, and a zoom the user chose comes back after a restart.
TEST_F(SavingRun, AProfileOpensWithTheLayoutItWasLeftWith) {
  const fs::path a = tmp / "a.sqlite", shop = tmp / "shop.sqlite";
  for (const fs::path& f : {a, shop}) std::ofstream(f).flush();
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  store::profileStoreOptions o;
  o.file = dir / "profiles.json";
  o.secrets = {nullptr, nullptr};
  auto profiles = store::profileStore::open(o);
  ASSERT_TRUE(profiles) << profiles.error().message();
  db::Profile p;
  p.ID = std::string(31, '0') + "5";
  p.Name = "Shop";
  p.Environment = "development";
  p.Engine = "sqlite";
  p.Path = shop.string();
  ASSERT_TRUE(profiles->write({p}));
  const auto shopOpen = [] { return Connected() && std::string(g_gui.shown->label) == "Shop"; };

  int stage = 0;
  ASSERT_TRUE(RunToEnd(config,
                       [&](hob_ctx* ui, int, bool& ok) {
                         if (stage == 0 && Connected()) {
                           gui_command_run(ui, GUI_COMMAND_OPEN_CONNECTION);
                           gui_profile_pick(ui, 0, 0);
                           ++stage;
                         } else if (stage == 1 && std::string(g_connect.form.name) == "Shop" &&
                                    !g_gui.shown->busy) {
                           g_gui.shown->modal[GUI_MODAL_OPEN_CONN] = 0;  // "Open read-only"
                           gui_connection_note_leaving();
                           gui_post_action(GUI_ACTION_OPEN_CONNECTION);
                           ++stage;
                         } else if (stage == 2 && shopOpen()) {
                           ok = g_gui.shown->zoomed_panel == -1;
                           return true;
                         }
                         return false;
                       },
                       {a.string()}));
  stage = 0;
  ASSERT_TRUE(RunToEnd(config, [&](hob_ctx* ui, int, bool& ok) {
    if (!shopOpen()) return false;
    if (stage == 0) {
      ok = g_gui.shown->zoomed_panel == -1;
      gui_focus_panel(ui, GUI_PANEL_SQL);
      ++stage;
    } else if (stage == 1) {
      gui_command_run(ui, GUI_COMMAND_ZOOM_PANEL);
      ++stage;
    }
    return !ok || (stage == 2 && g_gui.shown->zoomed_panel == GUI_PANEL_SQL);
  }));
  EXPECT_TRUE(RunToEnd(config, [&](hob_ctx*, int, bool& ok) {
    if (!shopOpen()) return false;
    ok = g_gui.shown->zoomed_panel == GUI_PANEL_SQL;
    return true;
  }));
}

}  // namespace
}  // namespace vantel::app
