/*
 * Starts the driver on a headless app over a prepared configuration folder and checks the state it
 * has reached when onReady runs. Each test lays out its folder first and passes expectStart a
 * predicate, which is evaluated inside the child. What the run wrote to disk is read back by the
 * parent afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

// An ordinary run installs the crash log's fatal handlers; each case runs in a child process
// so they stay out of this one. The child exits 0 when what onReady saw matched.
void expectStart(const std::vector<std::string>& args, const fs::path& config,
                 const std::function<bool()>& seen) {
  // The child works on its own copy of memory, so a predicate cannot hand values back: the parent
  // learns the result from the exit code alone, and the empty pattern accepts any standard error.
  EXPECT_EXIT(
      {
        testing::EnvGuard home("XDG_CONFIG_HOME", config.string());
        runOptions options;
        options.args = args;
        bool ok = false;
        options.onReady = [&](hob_app* app, hob_ctx*) {
          // Stays false if onReady is never reached, so a run that returns success without getting
          // here still fails.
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
  // An unquoted key is not valid JSON, so the load fails on the content although the file can be
  // opened.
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
    // The test never creates x.sqlite, so this checks the posted request, not a finished
    // connection.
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
  // EXPECT_EXIT has waited for the child to end, so its writes are complete here.
  std::ifstream in(dir / "diagnostics.jsonl");
  std::string log(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(log.find("previous_crash"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir / "crash-previous.log"));
}

}  // namespace
}  // namespace vantel::app
