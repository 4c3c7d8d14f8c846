#include "sqlagent/mcp/loopback_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/thread.h"
#include "base/unique_fd.h"

namespace vantel::agent {
namespace {

// Milliseconds from now until `t`, at least 0, for poll.
int msUntil(SteadyTime t) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1'000'000'000));
}

// Waits until fd has something to read (data, end of stream or an error); false when `timeout`
// (milliseconds, -1 for none) passed first.
bool waitReadable(int fd, int timeout) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeout);
    if (r < 0 && errno == EINTR) continue;
    return r != 0;
  }
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                     : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

// One connection's bytes. Reads are buffered (the request parser asks for one byte at a time);
// while a request's headers are being read they must arrive before the header deadline, and
// after the blank line that ends them reads wait as long as the client takes.
class connStream final : public httplib::Stream {
 public:
  explicit connStream(int fd) : fd_(fd) {}

  void beginRequest(SteadyTime headerDeadline) {
    deadline_ = headerDeadline;
    inHeaders_ = true;
    lineLength_ = 0;
  }
  [[nodiscard]] bool buffered() const { return pos_ < len_; }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == len_) {
      if (!waitReadable(fd_, inHeaders_ ? msUntil(deadline_) : -1)) return -1;
      ssize_t n = 0;
      do {
        n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n < 0 ? -1 : 0;
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    pos_ += n;
    if (inHeaders_) noteHeaderBytes(ptr, n);
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // The headers end at the first empty line (a carriage return before the line feed or not).
  void noteHeaderBytes(const char* p, size_t n) {
    for (size_t k = 0; k < n && inHeaders_; ++k) {
      if (p[k] == '\n') {
        if (lineLength_ == 0) inHeaders_ = false;
        lineLength_ = 0;
      } else if (p[k] != '\r') {
        ++lineLength_;
      }
    }
  }

  int fd_;
  char buffer_[4096];
  size_t pos_ = 0, len_ = 0;
  bool inHeaders_ = false;
  size_t lineLength_ = 1;  // the request line comes first, so an opening line feed ends nothing
  SteadyTime deadline_{};
};

// Runs every connection on a thread of its own and waits for all of them at shutdown.
class threadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mu_);
      ++running_;
    }
    startThread("mcp-conn", [this, fn = std::move(fn)]() mutable {
      fn();
      fn = nullptr;
      std::lock_guard lock(mu_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  }
  void shutdown() override {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
};

// Calls `gone` when the peer of fd hangs up, from a thread of its own, until the object goes.
class peerWatch {
 public:
  peerWatch(int fd, CancelFunc gone) : wake_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = startThread("mcp-watch", [this, fd, gone = std::move(gone)] {
      pollfd p[2] = {{fd, POLLRDHUP, 0}, {wake_.get(), POLLIN, 0}};
      for (;;) {
        const int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[1].revents != 0) return;
        if (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
          gone();
          return;
        }
      }
    });
  }
  ~peerWatch() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
  peerWatch(const peerWatch&) = delete;
  peerWatch& operator=(const peerWatch&) = delete;

 private:
  UniqueFd wake_;
  std::thread thread_;
};

// Set while a connection thread serves: what the handler needs of the connection.
struct connection {
  connStream* stream = nullptr;
  bool closeAfter = false;  // the request's body was not read to its end
};
thread_local connection current;

}  // namespace

struct loopbackServer::state {
  class server final : public httplib::Server {
   public:
    explicit server(state& s) : s_(s) {}

    // The library listens with a backlog of 5, which drops connections when a few dozen
    // clients connect at once; listening again on the bound socket raises it.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

   private:
    bool process_and_close_socket(socket_t sock) override;
    state& s_;
  };

  Duration headerLimit;
  httpHandler handler;
  CancelableContext root = WithCancel(Context::Background());
  server http{*this};
  std::thread serving;
  int port = 0;

  std::mutex mu;
  bool closed = false;
  std::set<int> open;  // sockets of the connections being served

  bool track(int fd) {
    std::lock_guard lock(mu);
    if (closed) return false;
    open.insert(fd);
    return true;
  }
  void untrack(int fd) {
    std::lock_guard lock(mu);
    open.erase(fd);
  }

  void serve(const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader* reader);
};

bool loopbackServer::state::server::process_and_close_socket(socket_t sock) {
  if (!s_.track(sock)) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return false;
  }
  // A response goes out in two writes (headers, then body); without this the second waits for
  // the client's delayed acknowledgement of the first.
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  connStream stream(sock);
  current = connection{&stream, false};
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(s_.headerLimit);
  for (;;) {
    // Between requests the client has the header limit to begin the next one.
    if (!stream.buffered() && !waitReadable(sock, static_cast<int>(limit.count()))) break;
    stream.beginRequest(std::chrono::steady_clock::now() + s_.headerLimit);
    current.closeAfter = false;
    bool closed = false;
    const bool ok = process_request(stream, false, closed, nullptr);
    if (!ok || closed || current.closeAfter || s_.root.ctx.IsDone()) break;
  }
  current = connection{};
  s_.untrack(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

namespace {

bool hasBody(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  return req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0";
}

class exchange final : public httpExchange {
 public:
  exchange(const httplib::Request& req, const httplib::ContentReader* reader, const Context& ctx,
           int port)
      : req_(req), reader_(reader), ctx_(ctx), port_(port) {}

  const httplib::Request& request() const override { return req_; }
  int port() const override { return port_; }
  const Context& serverContext() const override { return ctx_; }

  std::string body(std::size_t limit) override {
    std::string out;
    if (read_) return out;
    read_ = true;
    if (reader_ == nullptr || !hasBody(req_)) return req_.body.substr(0, limit);
    const bool whole = (*reader_)([&](const char* data, size_t n) {
      if (out.size() < limit) out.append(data, std::min(n, limit - out.size()));
      return true;
    });
    complete_ = whole;
    return out;
  }

  std::shared_ptr<void> watchClient(CancelFunc gone) override {
    if (current.stream == nullptr) return nullptr;
    return std::make_shared<peerWatch>(current.stream->socket(), std::move(gone));
  }

  // Whether the connection can serve another request after this one.
  [[nodiscard]] bool clean() const {
    if (!hasBody(req_)) return true;
    return reader_ != nullptr && read_ && complete_;
  }

 private:
  const httplib::Request& req_;
  const httplib::ContentReader* reader_;
  const Context& ctx_;
  int port_;
  bool read_ = false;
  bool complete_ = false;
};

}  // namespace

void loopbackServer::state::serve(const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader* reader) {
  exchange ex(req, reader, root.ctx, port);
  mcpAnswer answer = handler(ex);
  if (!ex.clean()) {
    current.closeAfter = true;
    res.set_header("Connection", "close");
  }
  res.status = answer.status;
  if (!answer.contentType.empty()) res.set_content(answer.body, answer.contentType.c_str());
}

loopbackServer::loopbackServer(std::unique_ptr<state> s) : s_(std::move(s)) {}

loopbackServer::~loopbackServer() { Close(); }

int loopbackServer::port() const { return s_->port; }

Result<std::unique_ptr<loopbackServer>> loopbackServer::Start(int port, Duration headerLimit,
                                                              httpHandler handler) {
  auto s = std::make_unique<state>();
  s->headerLimit = headerLimit;
  s->handler = std::move(handler);
  state& st = *s;
  st.http.new_task_queue = [] { return new threadPerConnection; };
  // The library would also set SO_REUSEPORT, which lets a second listener share the port and
  // take its connections; a taken port must fail instead.
  st.http.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Writes wait for a slow reader as long as it takes; Close ends them.
  st.http.set_write_timeout(24 * 3600, 0);
  st.http.set_pre_routing_handler([&st](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "POST") return httplib::Server::HandlerResponse::Unhandled;
    st.serve(req, res, nullptr);
    return httplib::Server::HandlerResponse::Handled;
  });
  st.http.Post(".*", [&st](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) { st.serve(req, res, &reader); });
  st.http.Post(".*", [&st](const httplib::Request& req, httplib::Response& res) {
    st.serve(req, res, nullptr);
  });
  errno = 0;
  if (port == 0) {
    st.port = st.http.bind_to_any_port("127.0.0.1");
    if (st.port <= 0) st.port = -1;
  } else {
    st.port = st.http.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (st.port < 0) {
    const int err = errno != 0 ? errno : EADDRNOTAVAIL;
    return Fail(fmt::format("listen tcp 127.0.0.1:{}: {}", port, std::strerror(err)));
  }
  st.http.widenBacklog();
  st.serving = startThread("mcp-listen", [&st] { st.http.listen_after_bind(); });
  // stop() does nothing before the loop runs, so Close must not come earlier.
  while (!st.http.is_running()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  return std::unique_ptr<loopbackServer>(new loopbackServer(std::move(s)));
}

void loopbackServer::Close() {
  {
    std::lock_guard lock(s_->mu);
    if (s_->closed) return;
    s_->closed = true;
    for (int fd : s_->open) ::shutdown(fd, SHUT_RDWR);
  }
  s_->root.cancel();
  s_->http.stop();
  if (s_->serving.joinable()) s_->serving.join();
}

}  // namespace vantel::agent
