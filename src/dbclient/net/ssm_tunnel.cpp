/*
 * Runs the aws program as a child process and turns its port-forwarding session into a hop that
 * database connections dial through a loopback port. startTunnel builds the command line, starts
 * the process, wraps it in an ssmHop and blocks in awaitReady until the output shows that the port
 * accepts connections. Two threads per hop watch the process, one for its exit and one for its
 * output, and report through flags guarded by one mutex and signalled on one condition variable.
 * close stops the process and joins both threads, so it must run without that mutex held and not
 * on either thread.
 */
#include "dbclient/net/ssm_tunnel.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/json.h"
#include "base/process.h"
#include "base/process_errors.h"
#include "dbclient/core/route.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/aws_names.h"
#include "dbclient/net/tcp_dial.h"
#include "dbclient/sql/ascii.h"
#include "re2/re2.h"

namespace vantel::db {
namespace {

constexpr std::string_view kPhase = "Starting AWS SSM tunnel";
constexpr std::string_view kReadyLine = "Waiting for connections...";

// One running aws port-forwarding process. The waiter thread raises `exited` once the process
// ended; the reader thread keeps the output's tail, finds the port and ready lines, and drains
// the pipe to its end so that the process never blocks writing.
class ssmHop final : public hop {
 public:
  explicit ssmHop(Process process) : process_(std::move(process)) {
    // The read context comes from the background one, not from the start's, so that output is
    // still drained after the start's context ends. It must be in place before the reader thread
    // starts, since that thread uses it at once.
    auto [ctx, cancel] = WithCancel(Context::Background());
    readCtx_ = ctx;
    cancelRead_ = cancel;
    waiter_ = std::thread([this] { waitExit(); });
    reader_ = std::thread([this] { readOutput(); });
  }
  ~ssmHop() override { close(); }
  ssmHop(const ssmHop&) = delete;
  ssmHop& operator=(const ssmHop&) = delete;

  void close() override {
    // Later calls do nothing, and a concurrent one waits until the first has finished. That lets
    // awaitReady close a failed hop and the destructor close it again.
    std::call_once(closeOnce_, [this] {
      stopProcessGroup(&process_, false);
      std::unique_lock lock(mu_);
      // The group gets kSSMCloseWait to end after the first stop and is then stopped by force. The
      // second wait has no limit, because the waiter thread must see the exit before it can be
      // joined.
      if (!cv_.wait_for(lock, kSSMCloseWait, [this] { return exited_; })) {
        lock.unlock();
        stopProcessGroup(&process_, true);
        lock.lock();
        cv_.wait(lock, [this] { return exited_; });
      }
      // A member that left the group may still hold the pipe: the reader stops anyway.
      cv_.wait_for(lock, std::chrono::seconds(1), [this] { return read_; });
      // Both threads take the mutex to raise their last flag, so joining them with it held would
      // deadlock.
      lock.unlock();
      cancelRead_();
      waiter_.join();
      reader_.join();
    });
  }

  // The host and port arguments are ignored: the remote end was fixed when the session started,
  // and every dial goes to the same local port.
  Result<UniqueFd> dial(const Context& ctx, std::string_view, std::string_view) override {
    if (ended()) return Fail(ssmTunnelEnded());
    auto fd = tcpDial(ctx, "127.0.0.1:" + port_);
    // The listener may be bound to only one loopback family, so IPv6 is tried when IPv4 fails and
    // the context still has time.
    if (!fd && !ctx.IsDone()) fd = tcpDial(ctx, "[::1]:" + port_);
    // The process may have ended while the dials ran; that is then reported instead of a bare
    // connection error.
    if (!fd && ended()) return Fail(ssmTunnelEnded());
    return fd;
  }

  bool ended() const override {
    std::lock_guard lock(mu_);
    return exited_;
  }

  Error explain(Error error) override {
    return hopExplain(
        std::move(error),
        [this](Duration d) {
          // Gives hopExplain a bounded wait for the exit, since a broken connection can be noticed
          // before the waiter thread has raised its flag.
          std::unique_lock lock(mu_);
          return cv_.wait_for(lock, d, [this] { return exited_; });
        },
        ssmTunnelEnded());
  }

  // The start's wait: the first of the context's end, the process's end, the 3-s ready limit
  // after the port line, and the ready line.
  Status awaitReady(const Context& ctx, std::string_view profile) {
    // The callback takes the mutex so that its signal cannot fall between the context check and
    // the wait below, where it would be lost and leave the loop asleep.
    AfterCancelHandle wake = AfterCancel(ctx, [this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    std::optional<std::chrono::steady_clock::time_point> readyBy;
    for (;;) {
      // Checked first, so a tunnel that became ready wins over a context that ended at the same
      // moment. The ready flag is raised only after a port was reported, so the value is present
      // here.
      if (ready_) {
        port_ = std::to_string(*reported_);
        return Ok();
      }
      if (ctx.IsDone()) {
        // The mutex is released first because the wake callback and close both take it; the other
        // failure branches follow the same order.
        lock.unlock();
        wake.Stop();
        close();
        Status ended = ctx.Err();
        // A cancellation is passed on unchanged; any other end of the context becomes a message
        // about the time limit.
        if (ended.error().Is(kCanceled)) return ended;
        return Fail(connectionFailure(
            kPhase,
            "AWS SSM tunnel did not start in time; check network access to AWS and the target, "
            "then retry"));
      }
      if (exited_) {
        // The exit can be seen before the last output has been read, so the reader gets up to a
        // second to finish and the failure text is not cut short.
        cv_.wait_for(lock, std::chrono::seconds(1), [this] { return read_; });
        lock.unlock();
        wake.Stop();
        close();
        return Fail(awsFailure(kPhase, failureOutput(), profile,
                               "AWS denied ssm:StartSession; ask for permission to start "
                               "AWS-StartPortForwardingSessionToRemoteHost sessions on this target",
                               "AWS SSM tunnel could not start; run the same aws ssm "
                               "start-session command in a terminal for details"));
      }
      // Set once and not moved by later wake-ups: a port line noticed at 10 s gives a limit of 13
      // s, however many lines follow. Before the port line only the context or the exit ends the
      // wait.
      if (reported_ && !readyBy) readyBy = std::chrono::steady_clock::now() + kSSMReadyWait;
      if (readyBy && std::chrono::steady_clock::now() >= *readyBy) {
        lock.unlock();
        wake.Stop();
        close();
        return Fail(connectionFailure(kPhase,
                                      "the SSM Agent on the target is too old for concurrent "
                                      "connections; update the SSM Agent and retry"));
      }
      if (readyBy) {
        cv_.wait_until(lock, *readyBy);
      } else {
        cv_.wait(lock);
      }
    }
  }

 private:
  void waitExit() {
    (void)process_.Wait(Context::Background());
    std::lock_guard lock(mu_);
    exited_ = true;
    cv_.notify_all();
  }

  void readOutput() {
    // "Port 54321 opened for sessionId x" yields 54321. At most five digits are accepted, so the
    // number fits an int.
    static const RE2 portLine("^Port ([0-9]{1,5}) opened for sessionId ");
    for (;;) {
      auto line = process_.ReadLine(readCtx_, kSSMOutputLimit);
      if (!line || !*line) break;
      const std::string_view text = asciiTrim(**line);
      int found = 0;
      // Read without the mutex because this thread is the only one that writes the reported port.
      // The first port line counts and later ones are only kept as output.
      const bool isPort = !reported_ && RE2::PartialMatch(text, portLine, &found);
      std::lock_guard lock(mu_);
      keep(text);
      if (isPort) reported_ = found;
      // The ready line counts only after a port line and must match in full once trimmed.
      if (text == kReadyLine && reported_ && !ready_) ready_ = true;
      cv_.notify_all();
    }
    // A line too long for the reading, or the end: drain what is left until the pipe closes.
    for (;;) {
      auto rest = process_.Read(readCtx_);
      if (!rest || rest->empty()) break;
    }
    std::lock_guard lock(mu_);
    read_ = true;
    cv_.notify_all();
  }

  // Appends one line to the kept output, which holds only its last kSSMOutputLimit bytes.
  void keep(std::string_view line) {
    output_.append(line);
    output_ += '\n';
    if (output_.size() > kSSMOutputLimit) output_.erase(0, output_.size() - kSSMOutputLimit);
  }

  // The kept standard output and then what the process wrote on standard error, cut to the
  // same last kSSMOutputLimit bytes.
  std::string failureOutput() {
    // Standard error is appended last, so its end survives the cut. The lines go into the kept
    // output itself, so a second call would add them again; awaitReady calls this once, after
    // close has joined the reader.
    std::string err = process_.err();
    std::lock_guard lock(mu_);
    for (std::string_view rest(err); !rest.empty();) {
      const size_t nl = rest.find('\n');
      keep(asciiTrim(rest.substr(0, nl)));
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    return output_;
  }

  Process process_;
  Context readCtx_ = Context::Background();
  CancelFunc cancelRead_;
  std::string port_;  // set once ready, then read-only

  mutable std::mutex mu_;  // guards what follows
  std::condition_variable cv_;
  bool exited_ = false;
  bool read_ = false;
  bool ready_ = false;
  std::optional<int> reported_;
  std::string output_;

  std::once_flag closeOnce_;
  std::thread waiter_;
  std::thread reader_;
};

}  // namespace

Status SSMTunnel::validate() const {
  // FullMatch needs no anchors. "i-0123abcd" passes with eight hex digits; "i-0123abc", upper-case
  // digits and an empty target are refused.
  static const RE2 target("(i|mi)-[0-9a-f]{8,17}");
  if (!RE2::FullMatch(Target, target)) {
    return Fail("enter the SSM target as a managed instance ID (i-… or mi-…)");
  }
  if (!Profile.empty() && !validProfileName(Profile)) {
    return Fail("enter an AWS profile name from your AWS configuration, or leave it empty");
  }
  if (!Region.empty() && !validRegion(Region)) {
    return Fail("enter an AWS region such as us-east-1, or leave it empty to use the profile's");
  }
  return Ok();
}

Result<std::shared_ptr<hop>> SSMTunnel::start(const Context& ctx, std::string_view host,
                                              std::string_view port) {
  return startTunnel(ctx, Profile, Region, Target, host, port);
}

Result<std::shared_ptr<hop>> startTunnel(const Context& ctx, std::string_view profile,
                                         std::string_view region, std::string_view target,
                                         std::string_view host, std::string_view port) {
  const awsLocation aws = findAWS();
  if (aws.program.empty()) {
    return Fail(connectionFailure(
        kPhase,
        "aws CLI not found; install AWS CLI v2 and the Session Manager plugin, then retry"));
  }
  // The session document takes each parameter as a list of strings, the port included:
  // {"host":["db.internal"],"portNumber":["5432"]}.
  Json parameters = Json::object();
  parameters["host"] = Json::array({std::string(host)});
  parameters["portNumber"] = Json::array({std::string(port)});
  ProcessSpec spec;
  spec.argv = {aws.program,
               "ssm",
               "start-session",
               "--target",
               std::string(target),
               "--document-name",
               "AWS-StartPortForwardingSessionToRemoteHost",
               "--parameters",
               GoJSON(parameters)};
  if (!profile.empty()) {
    spec.argv.emplace_back("--profile");
    spec.argv.emplace_back(profile);
  }
  if (!region.empty()) {
    spec.argv.emplace_back("--region");
    spec.argv.emplace_back(region);
  }
  spec.env = awsEnvironment(aws.searchPath);
  spec.stderr_limit = kSSMOutputLimit;
  auto process = Process::Start(spec);
  // A failed pipe points to exhausted system resources, while other start failures point to the
  // aws program itself, hence the two messages.
  if (!process && process.error().Is(kPipeFailed)) {
    return Fail(
        connectionFailure(kPhase, "AWS SSM tunnel could not start; check system resources"));
  }
  if (!process) {
    return Fail(connectionFailure(
        kPhase, "aws CLI could not be started; check its installation and permissions"));
  }
  auto tunnel = std::make_shared<ssmHop>(std::move(*process));
  // On failure awaitReady has already closed the hop, so dropping the last reference here leaves
  // no process or thread behind.
  VANTEL_TRY_STATUS(tunnel->awaitReady(ctx, profile));
  return std::shared_ptr<hop>(std::move(tunnel));
}

}  // namespace vantel::db
