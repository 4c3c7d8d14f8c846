// The smoke test of the real executable in a real X11 session (Xvfb).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace {

TEST(SmokeDisplay, TimesOutWithoutAConnection) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  std::string shot = (tmp / "shot.png").string();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    setenv("HOB_RENDERER", "software", 1);
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    // The desktop libraries SDL loads keep process-lifetime caches that the leak check reports
    // at exit; this test is about the exit status, the in-process tests check our own memory.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    execl(VANTEL_EXE, VANTEL_EXE, "-smoke-out", shot.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(
      err.ends_with("smoke test timed out waiting for Ready state (open=0 busy=0 loading=0)\n"))
      << err;
  EXPECT_FALSE(std::filesystem::exists(shot));
}

}  // namespace
