// Every Browse... of the real window, clicked with xdotool in a run whose PATH holds a stand-in
// dialog program: start-up finds it, so the buttons are drawn; each click runs the program with
// the title, filters and start folder of its purpose and its answer fills the field that asked.
// With the program gone the dialog says to type the path; a run that finds no program draws no
// Browse... at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/conn_record.h"
#include "gui/connect/connect_state.h"
#include "gui/gui.h"
#include "gui/gui_jobs.h"
#include "support/display_lock.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"
#include "window_script.h"

namespace {

namespace fs = std::filesystem;
using vantel::testing::windowScript;

constexpr const char* kFolderIcon = "\xee\x83\x97";  // the open dialog's project folder toggle
constexpr const char* kNoDialog = "No OS file dialog available; type the path directly.";

// One purpose: the dialog's title, its first filter as zenity gets it, and the stand-in's answer.
struct purpose {
  int kind;
  std::string title, filter, answer;
};

std::vector<purpose> Purposes(const fs::path& answers) {
  auto at = [&](const char* name) { return (answers / name).string(); };
  return {
      {1, "Select SQLite database",
       "SQLite databases (*.sqlite;*.sqlite3;*.db) | *.sqlite *.sqlite3 *.db", at("picked.db")},
      {2, "Open SQL file", "SQL files (*.sql) | *.sql", at("open.sql")},
      {3, "Save SQL draft", "SQL files (*.sql) | *.sql", at("save.sql")},
      {4, "Select CSV file", "CSV files (*.csv;*.tsv;*.txt) | *.csv *.tsv *.txt", at("in.csv")},
      {5, "Choose export output file", "CSV files (*.csv) | *.csv", at("out.csv")},
      {6, "Select project folder", "", at("project")},
      {7, "Select SSH private key", "All Files (*.*) | *", at("id_test")},
      {8, "Select CA certificate", "Certificate files (*.pem;*.crt;*.cer) | *.pem *.crt *.cer",
       at("ca.pem")},
      {9, "Select client certificate", "Certificate files (*.pem;*.crt;*.cer) | *.pem *.crt *.cer",
       at("client.pem")},
      {10, "Select client private key", "Private key files (*.pem;*.key) | *.pem *.key",
       at("client.key")},
      // A full backup of a SQLite tab offers database files first.
      {11, "Choose backup output file", "SQLite databases (*.sqlite;*.db) | *.sqlite *.db",
       at("backup.sqlite")},
      {12, "Choose a dump or database file to restore",
       "Dumps and database files (*.sql;*.dump;*.backup;*.tar;*.sqlite;*.sqlite3;*.db) | *.sql "
       "*.dump *.backup *.tar *.sqlite *.sqlite3 *.db",
       at("dump.sql")},
  };
}

// A folder to be the run's whole PATH, so that no installed dialog program is found: empty, or
// with a stand-in zenity written in shell built-ins only that records its argv (one item a
// line, each call ended by "--end--") and answers each title with its path.
class dialogPath {
 public:
  dialogPath(const std::vector<purpose>& purposes, bool withDialog) {
    if (!withDialog) return;
    std::string script =
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.log\"\n"
        "printf '%s\\n' --end-- >> \"$0.log\"\n"
        "for a in \"$@\"; do\n"
        "  case \"$a\" in\n";
    for (const purpose& p : purposes)
      script += "    \"--title=" + p.title + "\") printf '%s\\n' '" + p.answer + "'; exit 0;;\n";
    script += "  esac\ndone\nexit 1\n";
    vantel::testing::WriteFile(dir_ / "zenity", script);
    fs::permissions(dir_ / "zenity", fs::perms::owner_all);
  }
  std::string path() const { return dir_.path().string(); }
  // Takes the program away: the next Browse... finds none.
  void removeDialog() { fs::rename(dir_ / "zenity", dir_ / "zenity.gone"); }
  // The argv of each call so far.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out(1);
    const std::string log = vantel::testing::ReadFile(dir_ / "zenity.log");
    for (std::size_t p = 0; p < log.size();) {
      std::size_t lf = log.find('\n', p);
      if (lf == std::string::npos) lf = log.size();
      std::string item = log.substr(p, lf - p);
      p = lf + 1;
      if (item == "--end--") {
        out.emplace_back();
      } else {
        out.back().push_back(item);
      }
    }
    out.pop_back();
    return out;
  }

 private:
  vantel::testing::TempDir dir_;
};

// The path field each pick kind fills and whether the writing mode is on, copied on the UI
// thread for the script's thread.
class fields {
 public:
  void take() {
    std::map<int, std::string> now;
    bool ready = false, writing = false;
    if (const gui_conn* c = g_gui.shown) {
      const gui_connection_form& f = g_connect.form;
      now = {{1, f.path},
             {2, c->drafts.file_path},
             {3, c->drafts.file_path},
             {4, c->jobs.import.edit.path},
             {5, c->jobs.export_.path},
             {6, g_connect.project_path},
             {7, f.ssh_key},
             {8, f.ca},
             {9, f.cert},
             {10, f.key},
             {11, gui_backup_path()},
             {12, c->jobs.restore.path}};
      ready = gui_debug_conn_open_count() > 0 && c->explorer_table_count > 0 && !c->busy &&
              !gui_debug_busy() && !gui_pick_pending();
      writing = c->writing != 0;
    }
    std::lock_guard<std::mutex> hold(lock_);
    fields_ = std::move(now);
    ready_ = ready;
    writing_ = writing;
  }
  std::string of(int kind) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = fields_.find(kind);
    return it == fields_.end() ? std::string() : it->second;
  }
  bool ready() {
    std::lock_guard<std::mutex> hold(lock_);
    return ready_;
  }
  bool writing() {
    std::lock_guard<std::mutex> hold(lock_);
    return writing_;
  }

 private:
  std::mutex lock_;
  std::map<int, std::string> fields_;
  bool ready_ = false, writing_ = false;
};

// Runs a command of the palette by its label.
void Command(windowScript& s, const std::string& filter, const std::string& label) {
  s.key("ctrl+p");
  // The palette's search field takes the focus as it is drawn.
  ASSERT_TRUE(s.until([&] { return s.shown("Type a command or search"); })) << s.drawnTexts();
  s.typeText(filter);
  s.click(label);
}

// The run with `path` as PATH and a SQLite tab open; `script` drives it.
void RunWindow(const std::string& path, std::function<void(windowScript&, fields&)> script) {
  vantel::testing::TempDir tmp;
  fs::create_directories(tmp / "config");
  fs::create_directories(tmp / "home" / ".ssh");
  const std::string db = (tmp / "shop.sqlite").string();
  vantel::testing::RunOnSQLiteFile(db, "CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT);");
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the test database could not be made";
  vantel::testing::EnvGuard xdg("XDG_CONFIG_HOME", (tmp / "config").string());
  vantel::testing::EnvGuard home("HOME", (tmp / "home").string());
  vantel::testing::EnvGuard renderer("HOB_RENDERER", "software");
  vantel::testing::EnvGuard scale("HOB_SCALE", "1");
  vantel::testing::EnvGuard search("PATH", path);

  windowScript run;
  fields state;
  const auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.args = {db};
  o.onReady = [&](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    run.start([&](windowScript& s) {
      ASSERT_TRUE(s.until([&] { return state.ready(); })) << s.drawnTexts();
      script(s, state);
    });
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    run.take(ui);
    state.take();
    // A guard against a hang only: every step of the script waits for the state it needs.
    return run.running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(600);
  };
  o.onPostFrame = [](hob_app*, hob_ctx* ui) {
    hob_request_wakeup(ui, 0.05f);  // frames go on while the script waits for a state
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  ASSERT_TRUE(status) << status.error().message();
}

// Clicks the Browse... in the row of `anchor` and waits until the field of `p` holds its
// answer; the program's last call had the purpose's title and first filter.
void Browse(windowScript& s, fields& state, const dialogPath& dialogs, const purpose& p,
            const std::string& anchor) {
  const std::size_t before = dialogs.calls().size();
  s.clickNear(anchor, "Browse...");
  ASSERT_TRUE(s.until([&] { return state.of(p.kind) == p.answer; }))
      << p.title << ": the field holds \"" << state.of(p.kind) << "\"";
  const auto calls = dialogs.calls();
  ASSERT_EQ(calls.size(), before + 1) << p.title;
  const std::vector<std::string>& argv = calls.back();
  EXPECT_NE(std::find(argv.begin(), argv.end(), "--title=" + p.title), argv.end()) << p.title;
  std::string first;
  for (const std::string& a : argv)
    if (first.empty() && a.starts_with("--file-filter=")) first = a.substr(14);
  if (p.filter.empty()) {
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--directory"), argv.end()) << p.title;
  } else {
    EXPECT_EQ(first, p.filter) << p.title;
  }
}

// The dialogs of the tab: backup, restore, export, CSV import, the SQL file dialogs.
void TabDialogs(windowScript& s, fields& state, const dialogPath& dialogs,
                const std::vector<purpose>& ps) {
  Command(s, "Backup", "Backup / Dump database...");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[10], "Output file"));
  s.click("Close");
  Command(s, "Switch to Writing", "Switch to Writing (allow confirmed writes)");
  ASSERT_TRUE(s.until([&] { return state.writing() && state.ready(); })) << s.drawnTexts();
  Command(s, "Restore", "Restore database from dump... (write mode)");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[11], "Dump or database file"));
  s.click("Close");
  Command(s, "Import CSV", "Import CSV into table... (write mode)");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[3], "CSV file"));
  s.click("Cancel");
  // The import dialog lists the table by name too: the Explorer's row is the one left once the
  // dialog has gone.
  ASSERT_TRUE(s.until([&] { return !s.shown("Target table"); })) << s.drawnTexts();
  hob_tap_item orders{};
  ASSERT_TRUE(s.until([&] { return s.find("orders", &orders); }));
  s.clickAt(orders.x + orders.w / 2, orders.y + orders.h / 2, HOB_MOUSE_RIGHT);
  s.click("Export table...");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[4], "New output filename"));
  s.click("Close");
  s.key("ctrl+shift+o");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[1], "SQL file path"));
  s.click("Cancel");
  s.key("ctrl+s");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[2], "SQL file path"));
  // The save dialog started at the folder of the path the field held, proposing its name.
  const std::vector<std::string> save = dialogs.calls().back();
  EXPECT_NE(std::find(save.begin(), save.end(), "--filename=" + ps[1].answer), save.end());
  EXPECT_NE(std::find(save.begin(), save.end(), "--save"), save.end());
  s.click("Cancel");
}

// The connection dialog: the SQLite file, certificates and key, the SSH key, the project.
void ConnectionDialog(windowScript& s, fields& state, const dialogPath& dialogs,
                      const std::vector<purpose>& ps) {
  s.key("ctrl+o");
  // The form shows in URL mode or with its fields; the fields are wanted.
  ASSERT_TRUE(s.until([&] {
    return s.shown("Connection URL or SQLite path") || s.shown("SQLite file");
  })) << s.drawnTexts();
  if (s.shown("Connection URL or SQLite path")) s.click("Use a connection URL");
  ASSERT_TRUE(s.until([&] { return s.shown("SQLite file"); })) << s.drawnTexts();
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[0], "SQLite file"));
  s.clickNear("Engine", "SQLite");
  s.click("PostgreSQL");
  s.click("Certificates");
  // The form scrolls until the row after the certificate rows shows: all three are in view.
  s.scrollTo("Host", "Query and pool limits");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[7], "CA certificate"));
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[8], "Client certificate"));
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[9], "Client private key"));
  s.clickNear("Tunnel", "Direct");
  s.click("SSH");
  s.scrollTo("Tunnel", "Key passphrase");
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[6], "Private key file"));
  // With an empty field the key's dialog starts in ~/.ssh.
  const std::vector<std::string> key = dialogs.calls().back();
  const std::string ssh = (fs::path(std::getenv("HOME")) / ".ssh").string() + "/";
  EXPECT_NE(std::find(key.begin(), key.end(), "--filename=" + ssh), key.end());
  s.click(kFolderIcon);
  ASSERT_NO_FATAL_FAILURE(Browse(s, state, dialogs, ps[5], "Project folder"));
}

// The stand-in dialog program with an answer for every purpose.
struct withDialogs {
  vantel::testing::TempDir answers;
  std::vector<purpose> ps = Purposes(answers.path());
  dialogPath dialogs{ps, true};
};

TEST(FileDialogsDisplay, EveryBrowseOfTheTabFillsItsFieldFromTheSystemDialog) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  withDialogs w;
  RunWindow(w.dialogs.path(), [&](windowScript& s, fields& state) {
    ASSERT_NO_FATAL_FAILURE(TabDialogs(s, state, w.dialogs, w.ps));
    // A dialog program gone since start-up: the dialog that asked says to type the path, and
    // the field keeps what it held.
    w.dialogs.removeDialog();
    s.key("ctrl+shift+o");
    s.clickNear("SQL file path", "Browse...");
    EXPECT_TRUE(s.until([&] { return s.shown(kNoDialog); })) << s.drawnTexts();
    EXPECT_EQ(state.of(2), w.ps[2].answer);
  });
}

TEST(FileDialogsDisplay, EveryBrowseOfTheConnectionDialogFillsItsField) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  withDialogs w;
  RunWindow(w.dialogs.path(), [&](windowScript& s, fields& state) {
    ASSERT_NO_FATAL_FAILURE(ConnectionDialog(s, state, w.dialogs, w.ps));
  });
}

TEST(FileDialogsDisplay, WithoutADialogProgramNoBrowseIsDrawn) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  dialogPath dialogs({}, false);
  RunWindow(dialogs.path(), [&](windowScript& s, fields&) {
    Command(s, "Backup", "Backup / Dump database...");
    ASSERT_TRUE(s.until([&] { return s.shown("Output file"); })) << s.drawnTexts();
    EXPECT_FALSE(s.shown("Browse...")) << s.drawnTexts();
    s.click("Close");
    s.key("ctrl+shift+o");
    ASSERT_TRUE(s.until([&] { return s.shown("SQL file path"); })) << s.drawnTexts();
    EXPECT_FALSE(s.shown("Browse...")) << s.drawnTexts();
  });
}

}  // namespace
