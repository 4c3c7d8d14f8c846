// The smoke test of the real executable in a real X11 session (Xvfb): the run waits for the
// Ready state of a connected tab, then writes a screenshot and exits 0. The same run inside
// this process shows what is on screen: the rows of a query read back from the drawn text.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace {

struct smokeRun {
  int status = -1;
  std::string err;
};

// Runs the program with `args` and the settings `env` ("NAME=value") in its environment, with a
// fresh configuration folder in `tmp`: its exit status and standard error.
smokeRun Program(const vantel::testing::TempDir& tmp, std::vector<std::string> args,
                 const std::vector<std::string>& env) {
  std::filesystem::create_directories(tmp / "config");
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    setenv("HOB_RENDERER", "software", 1);
    setenv("HOB_SCALE", "1", 1);
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    // The desktop libraries SDL loads keep process-lifetime caches that the leak check reports
    // at exit; this test is about the exit status, the in-process tests check our own memory.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<std::string> all = {VANTEL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(VANTEL_EXE, argv.data());
    _exit(127);
  }
  close(fds[1]);
  smokeRun out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.err.append(buf, size_t(n));
  close(fds[0]);
  waitpid(pid, &out.status, 0);
  return out;
}

// Runs `vantel -smoke-out <shot> args...`; flags come before the positional argument, which
// ends the flag list.
smokeRun Smoke(const vantel::testing::TempDir& tmp, const std::string& shot,
               std::vector<std::string> args) {
  args.insert(args.begin(), {"-smoke-out", shot});
  return Program(tmp, std::move(args), {});
}

// How often `part` occurs in `text`.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The width and height of a PNG file (from its IHDR chunk), or 0 x 0.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return {0, 0};
  auto be = [&](int at) {
    return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
           std::uint32_t(head[at + 2]) << 8 | std::uint32_t(head[at + 3]);
  };
  return {be(16), be(20)};
}

TEST(SmokeDisplay, TimesOutWithoutAConnection) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  const std::string shot = (tmp / "shot.png").string();
  smokeRun run = Smoke(tmp, shot, {});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_TRUE(
      run.err.ends_with("smoke test timed out waiting for Ready state (open=0 busy=0 loading=0)\n"))
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(shot));
}

// The main road: a file argument connects, the tab becomes Ready, the screenshot is written.
TEST(SmokeDisplay, AFileAndTheDemoConnectAndWriteTheScreenshot) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the runs' windows take the keyboard focus
  vantel::testing::TempDir tmp;
  const std::string db = (tmp / "shop.sqlite").string();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);

  const struct {
    std::vector<std::string> args;
    std::string shot;
  } cases[] = {{{db}, "shot.png"}, {{"-demo"}, "demo.png"}};
  for (const auto& c : cases) {
    const std::string shot = (tmp / c.shot).string();
    smokeRun run = Smoke(tmp, shot, c.args);
    ASSERT_TRUE(WIFEXITED(run.status)) << c.shot;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.shot << ": " << run.err;
    EXPECT_EQ(PngSize(shot), (std::pair<std::uint32_t, std::uint32_t>{1440, 900})) << c.shot;
  }
  // The demo's folder is removed at exit.
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with("vantel-")) << e.path();
  }
}

// HOB_SCREENSHOT on the demo: a frame count of 0, 1 or one that is no number saves the first
// drawn frame once and ends the run without asking about the tab still connecting; a screenshot
// that cannot be saved fails the run.
TEST(SmokeDisplay, AScreenshotRunSavesItsFrameOnceAndFailsWhenItCannot) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the runs' windows take the keyboard focus
  vantel::testing::TempDir tmp;
  for (const char* frames : {"0", "1", "soon"}) {
    const std::string shot = (tmp / (std::string("demo-") + frames + ".png")).string();
    smokeRun run = Program(
        tmp, {"-demo"}, {"HOB_SCREENSHOT=" + shot, std::string("HOB_SCREENSHOT_FRAMES=") + frames});
    ASSERT_TRUE(WIFEXITED(run.status)) << frames;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << frames << ": " << run.err;
    EXPECT_EQ(Count(run.err, "hob: saved " + shot + "\n"), 1) << frames << ": " << run.err;
    EXPECT_EQ(Count(run.err, "hob: "), Count(run.err, "hob: saved ")) << run.err;
    EXPECT_EQ(PngSize(shot), (std::pair<std::uint32_t, std::uint32_t>{1440, 900})) << frames;
  }
  const std::string nowhere = (tmp / "missing" / "shot.png").string();
  smokeRun run = Program(tmp, {"-demo"}, {"HOB_SCREENSHOT=" + nowhere, "HOB_SCREENSHOT_FRAMES=0"});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_NE(WEXITSTATUS(run.status), 0) << run.err;
  EXPECT_EQ(Count(run.err, "hob: could not save " + nowhere + "\n"), 1) << run.err;
  EXPECT_NE(run.err.find("the screenshot could not be saved"), std::string::npos) << run.err;
}

// The smoke run with a query: once the tab is Ready the draft's query runs, the run waits for
// Ready again and the last frame drawn holds the query's rows in the grid.
TEST(SmokeDisplay, TheScreenshotShowsTheRowsOfTheQuery) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  const std::string db = (tmp / "shop.sqlite").string();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle,
                         "CREATE TABLE orders(item TEXT, qty INTEGER);"
                         "INSERT INTO orders VALUES ('fountain pen', 3), ('blue ink', 12);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  setenv("HOB_RENDERER", "software", 1);
  setenv("HOB_SCALE", "1", 1);
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);

  vantel::app::runOptions o;
  o.args = {db};
  o.smokeOut = (tmp / "query.png").string();
  bool ran = false;
  o.onReady = [](hob_app*, hob_ctx* ui) { gui_test_tap_install(ui); };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    gui_test_tap_clear();  // the tap keeps the text of the last frame only
    if (!ran && gui_debug_conn_open_count() > 0 && !gui_debug_busy()) {
      ran = gui_draft_open_text("SELECT item, qty FROM orders ORDER BY qty;", "");
      gui_command_run(ui, 1);  // Run query
    }
    return true;
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(ran);
  EXPECT_EQ(PngSize(o.smokeOut), (std::pair<std::uint32_t, std::uint32_t>{1440, 900}));
  std::vector<std::string> drawn;
  for (int i = 0; i < gui_test_tap_count(); ++i) drawn.push_back(gui_test_tap_get(i).text);
  auto shown = [&](const std::string& text) {
    for (const auto& d : drawn)
      if (d == text) return true;
    return false;
  };
  for (const char* cell : {"item", "qty", "fountain pen", "3", "blue ink", "12"})
    EXPECT_TRUE(shown(cell)) << cell << " is not on screen";
  EXPECT_TRUE(shown("orders")) << "the Explorer does not list the table";
}

}  // namespace
