// The real executable under Xvfb with no renderer setting and with Direct3D 12 asked for: it says
// nothing about d3d12, takes the software renderer where OpenGL is itself a software rasteriser,
// and once it is idle it uses no CPU time. With the software renderer or OpenGL asked for by
// name, a window left alone stops drawing frames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "gui/gui.h"
#include "support/desktop_leaks.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// The OpenGL driver a window of this process gets when OpenGL is asked for by name.
std::string OpenGlDriver() {
  hob_app_config c{};
  c.renderer = HOB_RENDERER_OPENGL;
  c.width = 64;
  c.height = 32;
  c.title = "probe";
  c.start_hidden = 1;
  vantel::testing::EnvGuard renderer("HOB_RENDERER", nullptr);
  hob_app* app = hob_app_create(&c);
  if (!app) return "";
  hob_app_diag d{};
  std::string driver = hob_app_info(app, &d) && d.gl_renderer ? d.gl_renderer : "";
  hob_app_destroy(app);
  return driver;
}

// User and system CPU time of `pid` so far, from /proc, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));  // after the command name
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct child {
  pid_t pid = -1;
  int err = -1;  // read end of its stderr, non-blocking
  std::string text;

  void drain() {
    char buf[4096];
    for (ssize_t n; (n = read(err, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  }
  ~child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (err >= 0) close(err);
  }
};

// Starts `vantel <db>` with HOB_RENDERER set to `renderer` (unset when null) and HOB_DEBUG set
// to `debug`, so it names the renderer it came up with on stderr ("frames": each frame too).
void Start(child& c, const vantel::testing::TempDir& tmp, const std::string& db,
           const char* renderer, const char* debug = "1") {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  c.pid = fork();
  if (c.pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    if (renderer) {
      setenv("HOB_RENDERER", renderer, 1);
    } else {
      unsetenv("HOB_RENDERER");
    }
    setenv("HOB_DEBUG", debug, 1);
    setenv("HOB_SCALE", "1", 1);
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    execl(VANTEL_EXE, VANTEL_EXE, db.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  c.err = fds[0];
  fcntl(c.err, F_SETFL, O_NONBLOCK);
}

// A SQLite file with one table in `tmp`, and the config folder the app's run uses.
std::string IdleDatabase(const vantel::testing::TempDir& tmp) {
  std::filesystem::create_directories(tmp / "config");
  const std::string db = (tmp / "idle.sqlite").string();
  sqlite3* handle = nullptr;
  EXPECT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(handle, "CREATE TABLE t(a INTEGER)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  return db;
}

// The frames the child has drawn so far, from its "hob: frame N drawn" lines.
int FramesDrawn(child& c) {
  c.drain();
  const std::string mark = "hob: frame ";
  const size_t at = c.text.rfind(mark);
  return at == std::string::npos ? 0 : std::atoi(c.text.c_str() + at + mark.size());
}

// The threads of `pid` whose name starts with `prefix`.
int ThreadsNamed(pid_t pid, const std::string& prefix) {
  int n = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name.rfind(prefix, 0) == 0;
  }
  return n;
}

// Each renderer, asked for by name: from 2 s after its first frame the window, left alone,
// settles and then draws no frame at all. Each starts from a config folder of its own, so
// neither restores a workspace the other saved (an editor with its caret blinking).
TEST(RendererDisplay, AWindowLeftAloneStopsDrawing) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  for (const char* renderer : {"software", "opengl"}) {
    SCOPED_TRACE(renderer);
    vantel::testing::TempDir tmp;
    const std::string db = IdleDatabase(tmp);
    child c;
    Start(c, tmp, db, renderer, "frames");
    ASSERT_GT(c.pid, 0);
    // The guards are against a hang, not figures.
    const auto guard = Clock::now() + std::chrono::seconds(60);
    while (FramesDrawn(c) == 0 && Clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(FramesDrawn(c), 0) << c.text;
    EXPECT_NE(c.text.find(std::string("hob: renderer ") + renderer), std::string::npos) << c.text;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Settled: start-up work that arrives late (the catalog on a loaded machine) has drawn.
    int frames = FramesDrawn(c);
    for (auto quiet = Clock::now(); Clock::now() - quiet < std::chrono::seconds(1);) {
      ASSERT_LT(Clock::now(), guard) << "still drawing: " << FramesDrawn(c) << " frames";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (const int now = FramesDrawn(c); now != frames) {
        frames = now;
        quiet = Clock::now();
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(FramesDrawn(c), frames);
    // With no GPU device, Mesa's software rasteriser runs two threads unless the user's
    // environment says otherwise.
    if (c.text.find("on llvmpipe") != std::string::npos && !getenv("LP_NUM_THREADS") &&
        !std::filesystem::exists("/dev/dri") && !std::filesystem::exists("/dev/nvidiactl")) {
      EXPECT_EQ(ThreadsNamed(c.pid, "llvmpipe-"), 2);
    }
  }
}

TEST(RendererDisplay, NoSettingAndDirect3dComeUpQuietAndIdle) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the windows take the keyboard focus
  const bool softGl = OpenGlDriver().find("llvmpipe") != std::string::npos;
  vantel::testing::TempDir tmp;
  const std::string db = IdleDatabase(tmp);

  for (const char* renderer : {static_cast<const char*>(nullptr), "d3d12"}) {
    SCOPED_TRACE(renderer ? renderer : "no setting");
    child c;
    Start(c, tmp, db, renderer);
    ASSERT_GT(c.pid, 0);
    // Up: it has named its renderer. The guards are against a hang, not figures.
    const auto guard = Clock::now() + std::chrono::seconds(60);
    while (c.text.find("hob: renderer ") == std::string::npos && Clock::now() < guard) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c.drain();
    }
    ASSERT_NE(c.text.find("hob: renderer "), std::string::npos) << c.text;
    // Settled: start-up work (connecting, the catalog, the first frames) is over.
    double before = CpuSeconds(c.pid);
    for (auto settle = Clock::now() + std::chrono::seconds(60); Clock::now() < settle;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const double now = CpuSeconds(c.pid);
      if (now - before < 0.005) break;
      before = now;
    }
    // Idle for 3 s: a busy loop or a frame timer would show here.
    const double cpu0 = CpuSeconds(c.pid);
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = CpuSeconds(c.pid) - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    EXPECT_LT(cpu, 0.02 * wall) << cpu << " s of CPU in " << wall << " s";
    c.drain();
    EXPECT_EQ(c.text.find("d3d12"), std::string::npos) << c.text;
    if (softGl) {
      EXPECT_NE(c.text.find("hob: renderer software\n"), std::string::npos) << c.text;
    }
  }
}

}  // namespace
