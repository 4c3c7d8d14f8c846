#include "base/no_sigpipe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vantel {
namespace {

// A write to a pipe whose reader is gone: without the guard SIGPIPE would end the test
// program; with it the write fails with EPIPE, and no signal is left pending afterwards.
TEST(ScopedNoSigpipe, AWriteToAClosedPeerFailsWithEpipeAndLeavesNoSignal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  for (int round = 0; round < 2; ++round) {
    ScopedNoSigpipe quiet;
    errno = 0;
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
  ::close(fds[1]);
}

}  // namespace
}  // namespace vantel
