// Opening addresses: only http and https reach xdg-open, as one argument, without a shell.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "hob/host/hob_app.h"
#include "test_env.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OpenUrl, OnlyWebAddressesReachXdgOpenAsOneArgument) {
  vantel::testing::TempDir dir;
  auto log = dir / "calls";
  auto stub = dir / "xdg-open";
  {
    std::ofstream out(stub);
    // Each call appends its argument count and arguments, NUL-separated, then a marker line.
    out << "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf '\\0%s' \"$a\"; done; "
           "printf '\\n'; } >> '"
        << log.string() << "'\n";
  }
  chmod(stub.c_str(), 0755);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);

  const std::string refused[] = {"",
                                 "file:///etc/passwd",
                                 "javascript:x",
                                 "-h",
                                 "https://a b",
                                 "https://a\tb",
                                 "https://a\x01",
                                 "http://",
                                 "ftp://example.org",
                                 "https://x/" + std::string(16375, 'a')};  // 16,385 bytes
  EXPECT_EQ(hob_app_open_url(nullptr), 0);
  for (const std::string& url : refused) EXPECT_EQ(hob_app_open_url(url.c_str()), 0) << url;
  EXPECT_EQ(hob_app_open_url(("https://x/" + std::string(16374, 'a')).c_str()), 1);  // 16,384
  EXPECT_EQ(hob_app_open_url("https://example.org/a?b=c"), 1);
  // A new-issue address of 7,000 characters arrives as one argument, byte for byte.
  std::string issue = "https://github.com/o/n/issues/new?title=%C3%A9&diagnostics=";
  issue += std::string(7000 - issue.size(), 'd');
  EXPECT_EQ(hob_app_open_url(issue.c_str()), 1);

  std::string calls;
  for (int i = 0; i < 200; ++i) {
    calls = ReadAll(log);
    if (std::count(calls.begin(), calls.end(), '\n') >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 3);
  EXPECT_NE(calls.find(std::string("1\0https://example.org/a?b=c\n", 28)), std::string::npos);
  EXPECT_NE(calls.find("1" + std::string(1, '\0') + issue + "\n"), std::string::npos);
}

// The outcome of a watched opener once it is known.
int32_t Settled(uint32_t ticket) {
  int32_t outcome = HOB_OPEN_PENDING;
  while ((outcome = hob_app_open_url_outcome(ticket)) == HOB_OPEN_PENDING)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return outcome;
}

// The call returns while the opener still runs; its exit is read later, once, and the opener
// is reaped by then.
TEST(OpenUrl, TheOpenerIsNotWaitedForAndItsFailureIsReadLater) {
  vantel::testing::TempDir dir;
  auto release = dir / "release";
  auto stub = dir / "xdg-open";
  std::ofstream(stub) << "#!/bin/sh\necho $$ > '" << (dir / "pid").string() << "'\nwhile [ ! -e '"
                      << release.string() << "' ]; do sleep 0.01; done\nexit \"$(cat '"
                      << release.string() << "')\"\n";
  chmod(stub.c_str(), 0755);
  const char* old_path = getenv("PATH");
  vantel::testing::EnvGuard path("PATH", dir.path().string() + ":" + (old_path ? old_path : ""));
  for (int status : {4, 0}) {
    const uint32_t ticket = hob_app_open_url_watched("https://example.org/");
    ASSERT_NE(ticket, 0u);
    // The opener is held until the release file appears: the call did not wait for it.
    EXPECT_EQ(hob_app_open_url_outcome(ticket), HOB_OPEN_PENDING);
    std::ofstream(release.string() + ".tmp") << status;
    std::filesystem::rename(release.string() + ".tmp", release);
    EXPECT_EQ(Settled(ticket), status == 0 ? HOB_OPEN_OPENED : HOB_OPEN_FAILED) << status;
    EXPECT_EQ(hob_app_open_url_outcome(ticket), HOB_OPEN_UNKNOWN);  // read once
    // Reaped: not even a zombie of it is left.
    const std::string pid = ReadAll(dir / "pid");
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.find('\n'))));
    std::filesystem::remove(release);
  }
}

TEST(OpenUrl, NoProgramOnThePathIsAFailure) {
  vantel::testing::TempDir dir;
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", dir.path().c_str(), 1);
  EXPECT_EQ(hob_app_open_url("https://example.org/"), 0);
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
