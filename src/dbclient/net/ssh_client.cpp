/*
 * Runs one SSH session on a driver thread and carries forwarded connections over it. After a
 * successful Start only that thread calls libssh on the session; other threads leave requests or
 * flags in the shared core under its mutex and wake the driver through a pipe. openForward queues
 * a request and waits until the driver has opened the channel and hands back one end of a
 * socketpair, whose other end the driver pumps. The loop also sends keep-alive probes. When it
 * ends, it fails the waiting requests, frees the session and, if nobody asked for the stop, calls
 * onEnd.
 */
#include "dbclient/net/ssh_client.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/no_sigpipe.h"
#include "dbclient/drivers/connection_errors.h"

namespace vantel::db {

namespace {

constexpr size_t kChunk = 64 * 1024;
// The longest the driver sleeps without looking at its state.
constexpr int kMaxPollMillis = 1000;

// Shared by the waiting caller and the driver, so either may let go first. host and port are set
// before queueing; mu guards the fields that change afterwards.
struct openRequest {
  std::string host;
  int port = 0;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  UniqueFd fd;
  Error error;

  // Hands the outcome over; false when the caller gave up waiting.
  bool deliver(Result<UniqueFd> r) {
    std::lock_guard lock(mu);
    // The undelivered descriptor is still owned by r and closes with it.
    if (abandoned) return false;
    if (r) {
      fd = std::move(*r);
    } else {
      error = std::move(r).error();
    }
    done = true;
    cv.notify_all();
    return true;
  }
};

Error endedError() {
  return Error::Of(errNetwork, "the SSH connection ended", Error("SSH connection closed"));
}

// One forwarded channel and the socketpair end it is pumped to.
struct channel {
  ssh_channel ch = nullptr;
  UniqueFd far;
  // Server data the near end has not taken yet; the first off bytes are already sent.
  std::string toFar;
  size_t off = 0;
  bool farEOF = false;  // the near end's user closed its writing side
  bool chEOF = false;   // the server sent its end of data
};

// The socketpair of an opened channel: its far end, non-blocking, goes into `c` for the driver
// to pump; the near end is handed to the caller.
Result<UniqueFd> sshPipe(channel& c) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return Fail(Error::Of(errNetwork, "socketpair failed"));
  }
  // Only the far end is made non-blocking, so the caller gets an ordinary blocking socket.
  c.far.Reset(pair[1]);
  ::fcntl(c.far.get(), F_SETFL, ::fcntl(c.far.get(), F_GETFL) | O_NONBLOCK);
  return UniqueFd(pair[0]);
}

// An open the server has not answered yet. ch must end up either in a channel or freed.
struct opening {
  ssh_channel ch = nullptr;
  std::shared_ptr<openRequest> req;
};

}  // namespace

// Held by the client and by the thread's lambda, so it outlives the client when the thread is
// detached.
struct sshClient::core {
  ssh_session s = nullptr;
  std::function<void()> onEnd;
  UniqueFd wakeRead, wakeWrite;

  // Guards queue, stopping, interval and misses. ended is atomic so that it can be read without
  // the lock.
  std::mutex mu;
  std::vector<std::shared_ptr<openRequest>> queue;
  bool stopping = false;
  std::atomic<bool> ended{false};
  Duration interval{0};
  int misses = 0;

  // The pipe is non-blocking: when it is full the byte is lost, but the unread ones already make
  // poll return.
  void wake() const {
    const char c = 1;
    (void)!::write(wakeWrite.get(), &c, 1);
  }
  void run();
  // Moves data both ways; false once the channel is finished.
  bool pump(channel& c, std::array<char, kChunk>& buf, bool& heard);
};

bool sshClient::core::pump(channel& c, std::array<char, kChunk>& buf, bool& heard) {
  // Server to the near end, as far as the near end takes it.
  for (;;) {
    // New data is read from the server only once this buffer is empty, so a slow reader holds the
    // server back through the SSH window. If 65536 bytes were read and 10000 taken, off is 10000
    // and the other 55536 wait for POLLOUT.
    if (c.off < c.toFar.size()) {
      const ssize_t n = ::send(c.far.get(), c.toFar.data() + c.off, c.toFar.size() - c.off,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        c.off += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        break;
      } else {
        return false;
      }
      if (c.off < c.toFar.size()) break;
      c.toFar.clear();
      c.off = 0;
    }
    if (c.chEOF) break;
    const int n = ssh_channel_read_nonblocking(c.ch, buf.data(), buf.size(), 0);
    if (n > 0) {
      heard = true;
      c.toFar.assign(buf.data(), static_cast<size_t>(n));
      continue;
    }
    if (n == SSH_ERROR) return false;
    // Reached only with toFar empty, so the near end receives all data before it sees the end of
    // the stream.
    if (ssh_channel_is_eof(c.ch) != 0) {
      c.chEOF = true;
      ::shutdown(c.far.get(), SHUT_WR);
    }
    break;
  }
  // The near end to the server, within the channel's window.
  while (!c.farEOF) {
    // No more is read than the server accepts now, as nothing here could hold a surplus. With a
    // window of 1000 and 5000 bytes waiting, 4000 stay in the socketpair.
    const uint32_t window = ssh_channel_window_size(c.ch);
    if (window == 0) break;
    const ssize_t n =
        ::recv(c.far.get(), buf.data(), std::min<size_t>(window, buf.size()), MSG_DONTWAIT);
    if (n > 0) {
      if (ssh_channel_write(c.ch, buf.data(), static_cast<uint32_t>(n)) < 0) return false;
      continue;
    }
    // Only this direction ends; replies from the server still flow to the near end.
    if (n == 0) {
      c.farEOF = true;
      ssh_channel_send_eof(c.ch);
      break;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
    return false;
  }
  // A channel the server closed is finished once its data is handed over, even if the near end
  // could still write.
  if (ssh_channel_is_closed(c.ch) != 0 && c.toFar.empty()) return false;
  return !(c.chEOF && c.farEOF && c.toFar.empty());
}

void sshClient::core::run() {
  // libssh writes to the socket itself: a server that went away must fail the write.
  ScopedNoSigpipe noSigpipe;
  // With a blocking session, a single slow open would stall every other channel.
  ssh_set_blocking(s, 0);
  ssh_event event = ssh_event_new();
  ssh_event_add_session(event, s);
  const int sfd = ssh_get_fd(s);
  std::vector<opening> openings;
  std::vector<channel> channels;
  std::array<char, kChunk> buf{};
  bool byItself = false;
  int missed = 0;
  bool probing = false;
  bool heard = false;
  SteadyTime nextProbe = SteadyTime::max();
  Duration every{0};
  int allowed = 0;

  auto dropChannel = [](ssh_channel ch) {
    ssh_channel_close(ch);
    ssh_channel_free(ch);
  };

  // Moves every channel open along; an answered one becomes a pumped channel.
  auto driveOpenings = [&] {
    // i moves on only past unanswered opens, because erase shifts the next one into the same
    // place.
    for (size_t i = 0; i < openings.size();) {
      opening& o = openings[i];
      const int rc =
          ssh_channel_open_forward(o.ch, o.req->host.c_str(), o.req->port, "127.0.0.1", 0);
      if (rc == SSH_AGAIN) {
        ++i;
        continue;
      }
      if (rc == SSH_OK) {
        channel c;
        c.ch = o.ch;
        Result<UniqueFd> near = sshPipe(c);
        // Read before near is moved away. A failed socketpair is still delivered, as the error,
        // and the channel is then dropped, as it is when the caller gave up.
        const bool ok = near.has_value();
        if (o.req->deliver(std::move(near)) && ok) {
          channels.push_back(std::move(c));
        } else {
          dropChannel(o.ch);
        }
      } else {
        const std::string why = ssh_get_error(s);
        // Tells a refusal of this one channel from the loss of the whole connection.
        if (ssh_is_connected(s) != 0) {
          o.req->deliver(
              Fail(Error::Of(errSSHChannelRefused, errSSHChannelRefused.name, Error(why))));
        } else {
          o.req->deliver(Fail(endedError()));
        }
        ssh_channel_free(o.ch);
      }
      openings.erase(openings.begin() + static_cast<std::ptrdiff_t>(i));
    }
  };

  for (;;) {
    std::vector<std::shared_ptr<openRequest>> fresh;
    {
      std::lock_guard lock(mu);
      if (stopping) break;
      // The queue is taken in one swap, so the lock is not held during libssh calls.
      fresh.swap(queue);
      // A new interval restarts the schedule; zero switches probing off by moving the next probe
      // out of reach.
      if (interval != every) {
        every = interval;
        allowed = misses;
        nextProbe =
            every.count() > 0 ? std::chrono::steady_clock::now() + every : SteadyTime::max();
      }
    }
    for (auto& req : fresh) {
      ssh_channel ch = ssh_channel_new(s);
      if (ch == nullptr) {
        req->deliver(Fail(endedError()));
        continue;
      }
      openings.push_back({ch, std::move(req)});
    }
    driveOpenings();
    for (size_t i = 0; i < channels.size();) {
      if (pump(channels[i], buf, heard)) {
        ++i;
        continue;
      }
      dropChannel(channels[i].ch);
      channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (ssh_is_connected(s) == 0 || (ssh_get_status(s) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0) {
      byItself = true;
      break;
    }
    const SteadyTime now = std::chrono::steady_clock::now();
    if (now >= nextProbe) {
      // Any traffic since the last probe counts as a sign of life. With an interval of 15 s and 3
      // misses, a server silent from the start is probed at 15, 30 and 45 s, and the loop ends at
      // 60 s with the third miss.
      if (probing && !heard) {
        if (++missed >= allowed) {
          byItself = true;
          break;
        }
      } else {
        missed = 0;
      }
      // A reply of the previous probe that is still pending is collected by the first call, so
      // the second always sends a fresh one.
      ssh_send_keepalive(s);
      ssh_send_keepalive(s);
      probing = true;
      heard = false;
      nextProbe = now + every;
    }

    // Any libssh call may have read packets for another channel or an open: take what is
    // already there before sleeping on the socket.
    driveOpenings();
    bool ready = false;
    for (const channel& c : channels) {
      // Data libssh has already buffered does not make the socket readable, so poll would sleep on
      // it. Channels with unsent data are left out, since they could not read more and the loop
      // would spin.
      if (!c.chEOF && c.toFar.empty() && ssh_channel_poll(c.ch, 0) != 0) ready = true;
    }

    std::vector<pollfd> fds;
    // The order matters: index 0 is the wake pipe and 1 the SSH socket. The channels' results are
    // not looked at, as each round pumps them all.
    fds.push_back({wakeRead.get(), POLLIN, 0});
    short sev = POLLIN;
    if ((ssh_get_poll_flags(s) & SSH_WRITE_PENDING) != 0) sev |= POLLOUT;
    fds.push_back({sfd, sev, 0});
    for (const channel& c : channels) {
      short ev = 0;
      // Without the window test, data that cannot be forwarded yet would make poll return at once,
      // again and again.
      if (!c.farEOF && ssh_channel_window_size(c.ch) > 0) ev |= POLLIN;
      if (c.off < c.toFar.size()) ev |= POLLOUT;
      fds.push_back({c.far.get(), ev, 0});
    }
    int wait = kMaxPollMillis;
    if (nextProbe != SteadyTime::max()) {
      // The cast rounds down, so 1 ms is added: with 0.4 ms left the wait is 1 ms, not a run of
      // zero waits.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(nextProbe - now).count() + 1;
      wait = static_cast<int>(std::clamp<int64_t>(left, 0, kMaxPollMillis));
    }
    // A pending open advances only when it is called again, hence the short sleep.
    if (!openings.empty()) wait = std::min(wait, 5);
    if (ready) wait = 0;
    ::poll(fds.data(), fds.size(), wait);
    if ((fds[0].revents & POLLIN) != 0) {
      char drain[64];
      // Empties the pipe, so that several wakes cost one round; the non-blocking read ends the
      // loop.
      while (::read(wakeRead.get(), drain, sizeof drain) > 0) {
      }
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) heard = true;
    ssh_event_dopoll(event, 0);
  }

  std::vector<std::shared_ptr<openRequest>> left;
  {
    std::lock_guard lock(mu);
    // Set under the same lock that empties the queue: a later openForward sees the flag, and an
    // earlier request is in left, so no caller is forgotten.
    ended = true;
    left.swap(queue);
  }
  for (auto& req : left) req->deliver(Fail(endedError()));
  for (opening& o : openings) {
    o.req->deliver(Fail(endedError()));
    ssh_channel_free(o.ch);
  }
  for (channel& c : channels) {
    // Closing the far end lets the near end's user notice that the connection is gone.
    c.far.Reset();
    ssh_channel_free(c.ch);
  }
  // ssh_free also releases the session's remaining channels, so they were freed before it, and the
  // event must let go of the session first.
  ssh_event_remove_session(event, s);
  ssh_event_free(event);
  ssh_disconnect(s);
  ssh_free(s);
  s = nullptr;
  bool wasStopped = false;
  {
    std::lock_guard lock(mu);
    wasStopped = stopping;
  }
  // Called last and without the lock, on the driver thread, so the callback may even destroy the
  // client.
  if (byItself && !wasStopped && onEnd) onEnd();
}

// Takes over the session in every case: when no pipe can be made, it is disconnected and freed
// here and the result is null.
std::unique_ptr<sshClient> sshClient::Start(ssh_session_struct* session,
                                            std::function<void()> onEnd) {
  auto c = std::make_shared<core>();
  c->s = session;
  c->onEnd = std::move(onEnd);
  int p[2];
  if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) {
    ScopedNoSigpipe noSigpipe;
    ssh_disconnect(session);
    ssh_free(session);
    return nullptr;
  }
  c->wakeRead.Reset(p[0]);
  c->wakeWrite.Reset(p[1]);
  std::unique_ptr<sshClient> out(new sshClient(c));
  out->thread_ = std::thread([c] { c->run(); });
  return out;
}

sshClient::~sshClient() {
  close();
  if (thread_.joinable()) {
    // A thread cannot join itself. When onEnd destroys the client, the thread is detached and
    // finishes with its own reference to the core.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

Result<UniqueFd> sshClient::openForward(const Context& ctx, const std::string& host, int port) {
  auto req = std::make_shared<openRequest>();
  req->host = host;
  req->port = port;
  {
    std::lock_guard lock(c_->mu);
    if (c_->ended || c_->stopping) return Fail(endedError());
    c_->queue.push_back(req);
  }
  c_->wake();
  bool cancelled = false;
  // The callback refers to the local cancelled, so h must be stopped before this function returns.
  // The lock is released before Stop, because the callback takes the same mutex.
  AfterCancelHandle h = AfterCancel(ctx, [req, &cancelled] {
    std::lock_guard lock(req->mu);
    cancelled = true;
    req->cv.notify_all();
  });
  std::unique_lock lock(req->mu);
  req->cv.wait(lock, [&] { return req->done || cancelled; });
  // A finished open wins over a cancellation that arrives at the same time. Otherwise abandoned
  // tells the driver to drop the channel when the answer comes.
  if (!req->done) {
    req->abandoned = true;
    lock.unlock();
    h.Stop();
    return Fail(ctx.Err().error());
  }
  lock.unlock();
  h.Stop();
  if (!req->error.message().empty() || req->error.kind() != nullptr) return Fail(req->error);
  return std::move(req->fd);
}

void sshClient::keepAlive(Duration interval, int misses) {
  {
    std::lock_guard lock(c_->mu);
    c_->interval = interval;
    c_->misses = std::max(misses, 1);
  }
  // Without this the driver might sleep up to a second before it sees the new interval.
  c_->wake();
}

void sshClient::close() {
  {
    std::lock_guard lock(c_->mu);
    c_->stopping = true;
  }
  c_->wake();
  // On the driver thread this only asks for the stop; from another thread it returns after the
  // session is freed. A repeated call finds nothing left to join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool sshClient::ended() const { return c_->ended; }

}  // namespace vantel::db
