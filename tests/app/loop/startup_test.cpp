#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/loop/startup.h"
#include "app/loop/workspace_capture.h"
#include "gui/conn_record.h"
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"
#include "gui/gui.h"
#include "gui/gui_completion.h"
#include "platform/run_tool.h"
#include "stores/project.h"
#include "stores/secrets_file.h"
#include "stores/workspace_codec.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

// An ordinary run installs the crash log's fatal handlers; each case runs in a child process
// so they stay out of this one. The child exits 0 when what onReady saw matched.
void expectStart(const std::vector<std::string>& args, const fs::path& config,
                 const std::function<bool()>& seen, const fs::path& cwd = {}) {
  EXPECT_EXIT(
      {
        testing::EnvGuard home("XDG_CONFIG_HOME", config.string());
        if (!cwd.empty()) fs::current_path(cwd);
        runOptions options;
        options.args = args;
        bool ok = false;
        options.onReady = [&](hob_app* app, hob_ctx*) {
          ok = seen();
          hob_app_quit(app);
        };
        runServices services;
        services.createApp = [] { return gui_create_headless_app(0, 0); };
        bool ran = static_cast<bool>(runWithOptions(options, services));
        std::_Exit(ran && ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Startup, UnreadableWorkspaceAndAFolderArgument) {
  testing::TempDir tmp;
  fs::create_directories(tmp / "config" / "vantel");
  fs::permissions(tmp / "config" / "vantel", fs::perms::owner_all);
  std::ofstream(tmp / "config" / "vantel" / "workspace.json") << "{not json";
  fs::create_directories(tmp / "project");
  expectStart({(tmp / "project").string()}, tmp / "config", [] {
    gui_conn_use(-1);
    gui_conn* c = gui_slot(0);
    return std::string(gui_message()) ==
               "Saved workspace could not be loaded. Using defaults without overwriting that "
               "file; move or remove it to enable saving." &&
           c->start_target[0] == 0 && c->modal[GUI_MODAL_OPEN_CONN];
  });
  // The file was refused, never rewritten.
  std::ifstream in(tmp / "config" / "vantel" / "workspace.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{not json");
}

TEST(Startup, AFileArgumentPostsTheConnect) {
  testing::TempDir tmp;
  std::string file = (tmp / "x.sqlite").string();
  expectStart({file}, tmp / "config", [file] {
    gui_conn* c = gui_slot(0);
    return file == c->start_target && c->action == 1;
  });
}

TEST(Startup, APreviousCrashIsNoticedAndRecorded) {
  testing::TempDir tmp;
  fs::path dir = tmp / "config" / "vantel";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  std::ofstream(dir / "crash.log") << "version\nstarted\nSIGSEGV\n";
  expectStart({}, tmp / "config", [] { return g_gui.crash_notice == 1; });
  std::ifstream in(dir / "diagnostics.jsonl");
  std::string log(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(log.find("previous_crash"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir / "crash-previous.log"));
}

// An encrypted secrets file left by an earlier run is shown as there and locked from the first
// frame: the form offers to unlock it rather than to set a passphrase.
TEST(Startup, AnExistingSecretsFileStartsLocked) {
  testing::TempDir tmp;
  fs::path dir = tmp / "config" / "vantel";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  {
    store::SecretFile earlier([&] { return Result<fs::path>(dir / "secrets.enc"); });
    ASSERT_TRUE(earlier.Open("a long passphrase", "a long passphrase"));
    ASSERT_TRUE(earlier.Set("account", "secret"));
  }
  expectStart({}, tmp / "config", [] {
    return g_pick.file_exists == 1 && g_pick.file_unlocked == 0 && g_pick.file_open == 0;
  });
}

// A completion accepted in one run reaches workspace.json at quit, and the next run's screens
// offer it first among the suggestions that match what is typed.
TEST(Startup, ACompletionAcceptedInOneRunIsOfferedFirstInTheNext) {
  testing::TempDir tmp;
  fs::path dir = tmp / "config" / "vantel";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  expectStart({}, tmp / "config", [] {
    gui_completion_accepted("order_items");
    return true;
  });
  const std::string saved = vantel::testing::ReadFile(dir / "workspace.json");
  EXPECT_NE(saved.find("\"order_items\""), std::string::npos) << saved;

  expectStart({}, tmp / "config", [] {
    const char* first = gui_completion_recent(0);
    if (!first || std::string(first) != "order_items") return false;
    auto popup = std::make_unique<gui_completion_state>();
    popup->suggestions[0] = {"orders", "table", "orders"};
    popup->suggestions[1] = {"order_items", "table", "order_items"};
    popup->count = 2;
    gui_completion_filter(popup.get(), "ord", 3);
    return popup->filtered_count == 2 && popup->filtered[0] == 1;
  });
}

// A saved URL reopens through the profile it was opened with: at once when nothing needs
// typing, else with the filled form; a project-shared profile connects unattended only when the
// user's own entry still names where it connects. Without a profile the dialog shows the URL.
TEST(Startup, ASavedURLReopensThroughItsProfile) {
  struct startCase {
    const char* name;
    bool profile;     // the workspace names the project's shared profile
    bool confirmed;   // the user's entry was saved for the project's current target
    bool retargeted;  // the project moved the profile to another host since
    int posted;       // the connect action posted, or 0
  };
  const startCase cases[] = {
      {"no profile", false, false, false, 0},
      {"signed in by AWS, target confirmed", true, true, false, 1},
      {"signed in by AWS, never confirmed", true, false, false, 0},
      {"signed in by AWS, project host changed", true, true, true, 0},
  };
  const std::string url = "postgres://app@db.internal:5432/shop";
  for (const startCase& k : cases) {
    SCOPED_TRACE(k.name);
    testing::TempDir tmp;
    fs::path config = tmp / "config";
    fs::create_directories(config / "vantel");
    fs::permissions(config / "vantel", fs::perms::owner_all);
    fs::path project = tmp / "shop";
    fs::create_directories(project / ".vantel");
    auto writeProject = [&](const std::string& host) {
      std::ofstream(project / ".vantel" / "project.json")
          << R"({"version":1,"name":"shop","profiles":[{"id":"orders","name":"Orders",)"
          << R"("environment":"development","engine":"postgres","host":")" << host
          << R"(","auth":"aws-iam","aws_profile":"dev","aws_region":"eu-west-1"}]})";
    };
    writeProject("db.internal");
    const std::string id = store::localID("shop", "orders");
    if (k.confirmed) {
      auto opened = store::openProject(project, config / "vantel", {nullptr, nullptr});
      ASSERT_TRUE(opened) << opened.error().message();
      db::Profile mine = *opened->shared(id);
      mine.Username = "me";
      ASSERT_TRUE(opened->savePersonal(mine));
    }
    if (k.retargeted) writeProject("elsewhere.internal");
    store::workspaceState saved;
    saved.Version = 7;
    (void)newWorkspace(saved);
    saved.Connection.Path = url;
    if (k.profile) saved.ProfileID = id;
    std::ofstream(config / "vantel" / "workspace.json") << store::encodeWorkspace(saved);
    fs::permissions(config / "vantel" / "workspace.json",
                    fs::perms::owner_read | fs::perms::owner_write);
    testing::EnvGuard home("HOME", tmp.path().string());  // no AWS configuration
    expectStart(
        {}, config,
        [&] {
          gui_conn_use(-1);
          gui_conn* c = gui_slot(0);
          if (!k.profile)
            return url == c->start_target && c->modal[GUI_MODAL_OPEN_CONN] && c->action == 0;
          return std::string(g_connect.form.name) == "Orders" && c->action == k.posted;
        },
        project);
  }
}

// A saved URL whose profile keeps its password in the OS keyring connects at once; with no saved
// password the form is filled and waits.
TEST(Startup, ASavedURLConnectsAtOnceOnlyWithItsKeyringPassword) {
  VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
  (void)keyring;
  for (bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "password in the keyring" : "no saved password");
    testing::TempDir tmp;
    fs::path config = tmp / "config";
    fs::create_directories(config / "vantel");
    fs::permissions(config / "vantel", fs::perms::owner_all);
    // The keyring is filled from outside: this process must not hold a D-Bus connection
    // across the fork of the run.
    store::profileStoreOptions o;
    o.file = config / "vantel" / "profiles.json";
    o.secrets = {nullptr, nullptr};
    auto profiles = store::profileStore::open(o);
    ASSERT_TRUE(profiles) << profiles.error().message();
    db::Profile p;
    p.ID = std::string(31, '0') + "7";
    p.Name = "Orders";
    p.Environment = "development";
    p.Engine = "postgres";
    p.Host = "127.0.0.1";
    p.Username = "app";
    p.TLS = "verify-full";
    p.Keychain = saved;
    ASSERT_TRUE(profiles->write({p}));
    if (saved) {
      auto stored = testing::RunTool({"secret-tool", "store", "--label=orders", "service",
                                      "vantel.connection", "account", p.ID},
                                     "orders password");
      ASSERT_EQ(stored.status, 0);
    }
    store::workspaceState state;
    state.Version = 7;
    (void)newWorkspace(state);
    state.Connection.Path = "postgres://app@127.0.0.1/orders";
    state.ProfileID = p.ID;
    std::ofstream(config / "vantel" / "workspace.json") << store::encodeWorkspace(state);
    fs::permissions(config / "vantel" / "workspace.json",
                    fs::perms::owner_read | fs::perms::owner_write);
    expectStart({}, config, [saved] {
      gui_conn_use(-1);
      return std::string(g_connect.form.name) == "Orders" && gui_slot(0)->action == (saved ? 1 : 0);
    });
    if (saved)
      testing::RunTool({"secret-tool", "clear", "service", "vantel.connection", "account", p.ID});
  }
}

}  // namespace
}  // namespace vantel::app
