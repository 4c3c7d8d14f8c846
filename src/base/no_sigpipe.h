// Writes to a peer that has gone away raise SIGPIPE, whose default action ends the process.
// Code that writes through a library that calls write(2) itself (OpenSSL's socket BIO, for
// one) holds a `ScopedNoSigpipe` around the calls, so such a write reports EPIPE instead.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace vantel {

// Blocks SIGPIPE on the calling thread for the object's life. A SIGPIPE raised meanwhile is
// taken back when the object ends (unless one was pending before), then the old mask returns.
class ScopedNoSigpipe {
 public:
  ScopedNoSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~ScopedNoSigpipe() {
    const int err = errno;
    if (!wasPending_ && sigismember(&old_, SIGPIPE) != 1) {
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = err;
  }
  ScopedNoSigpipe(const ScopedNoSigpipe&) = delete;
  ScopedNoSigpipe& operator=(const ScopedNoSigpipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

}  // namespace vantel
