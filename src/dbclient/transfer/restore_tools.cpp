// PostgreSQL and MySQL/MariaDB restores by the engines' client programs: the command line on
// top of the tool connection, the file fed to standard input (or named, for pg_restore), the
// error output kept for progress steps and a short failure summary, the stop on cancel, and
// the mark of a MySQL run that failed after it had begun applying the file.
#include "dbclient/transfer/restore_tools.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "base/process.h"
#include "base/unique_fd.h"
#include "dbclient/core/client.h"
#include "dbclient/transfer/tool_connection.h"

namespace vantel::db {

namespace {

// The size of one read from the restore file, and so also the step in which byte progress is
// reported: a file of 200,000 bytes comes as three reads of 65,536 and one of 3,392.
constexpr size_t kFeedBytes = 64 * 1024;
// What the process layer keeps of the error output; the log keeps the last 16 KiB of it.
constexpr size_t kCapturedStderrBytes = size_t{4} << 20;
constexpr Duration kStopGrace = std::chrono::seconds(1);
// The longest the watcher sleeps between two looks at the error output; a progress step can lag
// the tool by about this much.
constexpr Duration kStderrPoll = std::chrono::milliseconds(50);

// The result is a view into the caller's text, so it holds only while that text lives. Text made
// of blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Only `text` is folded to upper case, so `word` has to be given in capitals: "Error: x" contains
// "ERROR", but a search for "error" would find nothing in it.
bool containsNoCase(std::string_view text, std::string_view word) {
  const auto it =
      std::search(text.begin(), text.end(), word.begin(), word.end(),
                  [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
  return it != text.end();
}

// A random alphanumeric key for psql's restricted mode.
std::string restrictKey() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) return {};
  std::string key;
  for (int i = 0; i < 32; ++i) {
    // Letters and digits only, because the key stands unquoted on the \restrict line. The draw is
    // even over the 62 characters, which the plain remainder of a random byte would not be.
    key += kAlphabet[randombytes_uniform(static_cast<uint32_t>(kAlphabet.size()))];
  }
  return key;
}

}  // namespace

// Appends and picks the last line under the lock, then reports after releasing it. The bytes may
// end in mid-line, so a reported step can be the beginning of a line that a later call completes.
void toolLog::Write(std::string_view bytes) {
  std::string last;
  {
    std::lock_guard lock(mu_);
    buf_.append(bytes);
    // Cuts from the front, since the end of the output tells why a tool stopped: 16,000 bytes kept
    // plus 1,000 new ones make 17,000, so the oldest 616 go. The first line kept may then lack its
    // beginning.
    if (buf_.size() > kRestoreStderrBytes) buf_.erase(0, buf_.size() - kRestoreStderrBytes);
    std::string_view text(buf_);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const size_t nl = text.rfind('\n');
    // Copied while the lock is held, because `text` points into buf_, which a later append can
    // move.
    last.assign(nl == std::string_view::npos ? text : text.substr(nl + 1));
  }
  if (report_ != nullptr) report_->send(-1, 0, sanitizeDumpStderr(last, secret_), false);
}

std::string toolLog::tail() const {
  std::lock_guard lock(mu_);
  return buf_;
}

std::string toolLog::failure() const {
  // The lines below are views into this copy, so it has to outlive them; it also lets the search
  // run without the lock.
  const std::string kept = tail();
  std::vector<std::string_view> lines;
  std::string_view text = trim(kept);
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  std::vector<std::string_view> marked;
  for (std::string_view l : lines) {
    if (containsNoCase(l, "ERROR") || containsNoCase(l, "FATAL")) marked.push_back(trim(l));
  }
  if (marked.empty()) marked = lines;
  std::string joined;
  // With five lines the loop starts at index 2 and joins 2, 3 and 4; with three or fewer it starts
  // at 0.
  for (size_t i = marked.size() > 3 ? marked.size() - 3 : 0; i < marked.size(); ++i) {
    if (!joined.empty()) joined += " / ";
    joined.append(marked[i]);
  }
  return sanitizeDumpStderr(joined, secret_);
}

bool mysqlConnectFailure(std::string_view text) {
  static const RE2 kConnect(
      R"(ERROR (1040|1044|1045|1049|1129|1130|1251|2002|2003|2005|2026|2059|2061|3159) \()");
  return RE2::PartialMatch(text, kConnect) && text.find(" at line ") == std::string_view::npos;
}

// Works as a small state machine whose state and held bytes last from call to call, so a switch
// split between two chunks is still found. In `pass` and `drop` the rest of the line is handled in
// one piece; in `start` bytes are taken one at a time until the line's kind is known.
void psqlRestrictFilter::feed(std::string_view bytes, std::string& out) {
  static constexpr std::string_view kRestrict = "\\restrict";
  static constexpr std::string_view kUnrestrict = "\\unrestrict";
  while (!bytes.empty()) {
    if (state_ == state::pass || state_ == state::drop) {
      const size_t nl = bytes.find('\n');
      const std::string_view part =
          bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl + 1);
      if (state_ == state::pass) out.append(part);
      bytes.remove_prefix(part.size());
      if (nl != std::string_view::npos) state_ = state::start;
      continue;
    }
    // At a line's start: hold bytes until they decide whether the line is one of the file's
    // own restrict switches.
    held_ += bytes.front();
    bytes.remove_prefix(1);
    const bool restrictLine = held_.starts_with(kRestrict) || held_.starts_with(kUnrestrict);
    // True while the held bytes could still grow into a switch: "\re" waits for more, while "\rx"
    // matches neither word and is released at once.
    const bool mayBe = kRestrict.starts_with(held_) || kUnrestrict.starts_with(held_);
    if (restrictLine) {
      state_ = held_.back() == '\n' ? state::start : state::drop;
      held_.clear();
    } else if (!mayBe) {
      out += held_;
      // An empty line is decided by its own line feed, so the next byte already begins a new line.
      state_ = held_.back() == '\n' ? state::start : state::pass;
      held_.clear();
    }
  }
}

// Has to be called after the last chunk: a file that ends in an undecided "\rest" would otherwise
// lose those bytes.
void psqlRestrictFilter::finish(std::string& out) {
  out += held_;
  held_.clear();
}

// Runs the tool with helper threads for its input, output and error output, so that none of the
// three pipes can fill up and stall the others. The threads use locals of this function by
// reference, so they are joined before the outcome is judged.
Status runRestoreCommand(const Context& ctx, const restoreCommand& cmd, restoreReporter& report) {
  const std::string name(cmd.name);
  toolLog log(cmd.secret, &report);
  UniqueFd input;
  if (!cmd.inputPath.empty()) {
    // Opened before the tool starts, so an unreadable file fails without a process. O_CLOEXEC
    // keeps the descriptor out of the tool.
    input.Reset(::open(cmd.inputPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid()) {
      return Fail(Error::Wrap("cannot read the restore file", Error(std::strerror(errno))));
    }
  }
  ProcessSpec spec;
  spec.argv.push_back(cmd.tool);
  spec.argv.insert(spec.argv.end(), cmd.args.begin(), cmd.args.end());
  spec.env = cmd.env;
  spec.stderr_limit = kCapturedStderrBytes;
  spec.term_grace = std::chrono::duration_cast<std::chrono::milliseconds>(kStopGrace);
  auto started = Process::Start(spec);
  if (!started) return Fail(Error::Wrap("starting " + name, std::move(started).error()));
  Process& proc = *started;

  // The file goes in through its own thread; `fed` is read only after the thread ended.
  int64_t fed = 0;
  std::thread feeder([&] {
    if (input.valid()) {
      std::string buf(kFeedBytes, '\0');
      std::string out;
      psqlRestrictFilter filter;
      if (!cmd.preamble.empty() && !proc.Write(ctx, cmd.preamble)) {
        proc.CloseStdin();
        return;
      }
      for (;;) {
        const ssize_t n = ::read(input.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Counts bytes read from the file, before the filter and before the tool has accepted
        // them, so `fed` can run ahead of what was applied.
        fed += n;
        report.send(fed, report.total(), {}, false);
        std::string_view chunk(buf.data(), static_cast<size_t>(n));
        if (cmd.dropRestrictLines) {
          out.clear();
          filter.feed(chunk, out);
          // Now a view into `out`, which is therefore cleared only at the next round, after the
          // write.
          chunk = out;
        }
        if (!proc.Write(ctx, chunk)) break;
      }
      if (cmd.dropRestrictLines) {
        out.clear();
        filter.finish(out);
        if (!out.empty()) (void)proc.Write(ctx, out);
      }
    }
    // The end of input is what lets a tool reading a script finish. With no input file this is all
    // the thread does.
    proc.CloseStdin();
  });
  // Standard output is read and dropped so the tool never blocks on it.
  std::thread drain([&] {
    for (;;) {
      auto chunk = proc.Read(ctx);
      if (!chunk || chunk->empty()) break;
    }
  });
  // Error output passes into the log as it comes, for the progress steps.
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  size_t seen = 0;
  auto collect = [&] {
    const std::string err = proc.err();
    if (err.size() > seen) {
      log.Write(std::string_view(err).substr(seen));
      seen = err.size();
    }
  };
  std::thread watcher([&] {
    std::unique_lock lock(mu);
    while (!ended) {
      cv.wait_for(lock, kStderrPoll);
      lock.unlock();
      collect();
      lock.lock();
    }
  });
  auto exit = proc.Wait(ctx);
  // Joined before `fed` is read below, which is why the counter needs no lock.
  feeder.join();
  drain.join();
  {
    std::lock_guard lock(mu);
    ended = true;
  }
  cv.notify_all();
  watcher.join();
  // Takes what arrived after the watcher's last look. It must follow the join, since `seen` has no
  // lock of its own.
  collect();

  const std::string tail = log.tail();
  // Whether the script may have been applied in part: either the tool named a script line, or file
  // bytes were fed and the output shows no connect failure. With pg_restore nothing is fed here,
  // so only the first test can hold.
  const bool begun = tail.find(" at line ") != std::string::npos ||
                     (!cmd.inputPath.empty() && fed > 0 && !mysqlConnectFailure(tail));
  auto mark = [&](Error err) {
    if (!begun) return err;
    // The text is taken first because `err` is moved into the new error as its cause.
    std::string text = err.message();
    return Error::Of(errRestoreStarted, std::move(text), std::move(err));
  };
  // Tested before the exit status, so a cancelled run is reported as cancelled and not as a tool
  // failure.
  if (ctx.IsDone()) return Fail(mark(ctx.Err().error()));
  if (!exit) return Fail(mark(Error::Wrap(name + " failed", std::move(exit).error())));
  if (!exit->success()) {
    const std::string summary = log.failure();
    if (!summary.empty()) return Fail(mark(Error(name + " failed: " + summary)));
    // A tool that printed nothing usable is described by how it exited.
    return Fail(mark(Error(name + " failed: " + exit->Describe())));
  }
  return Ok();
}

Status restorePostgres(const Context& ctx, Client& client, restoreReporter& report,
                       const RestoreFile& file) {
  VANTEL_TRY(toolConnection conn, pgToolConnection(ctx, toolSourceOf(client), file.pathEnv));
  restoreCommand cmd{file.Method, file.tool, conn.args, conn.env, conn.secret};
  if (file.Method == "pg_restore") {
    for (const char* a : {"--single-transaction", "--exit-on-error", "--no-owner",
                          "--no-privileges", "--verbose"}) {
      cmd.args.emplace_back(a);
    }
    // pg_restore opens the archive itself, so inputPath stays empty and no byte progress comes
    // from the feeder.
    cmd.args.push_back(file.Path);
  } else {
    // --file=- makes psql keep its one transaction (it does so only for -f or -c); the
    // restricted mode keeps the file's backslash commands, \! included, from running.
    for (const char* a :
         {"--no-psqlrc", "--quiet", "--single-transaction", "--set=ON_ERROR_STOP=1", "--file=-"}) {
      cmd.args.emplace_back(a);
    }
    cmd.inputPath = file.Path;
    cmd.preamble = "\\restrict " + restrictKey() + "\n";
    cmd.dropRestrictLines = true;
  }
  Status run = runRestoreCommand(ctx, cmd, report);
  conn.close();
  return run;
}

Status restoreMySQL(const Context& ctx, Client& client, restoreReporter& report,
                    const RestoreFile& file) {
  VANTEL_TRY(toolConnection conn,
             mysqlToolConnection(ctx, toolSourceOf(client), file.Method, file.tool, file.pathEnv));
  if (conn.database.empty())
    return Fail("MySQL restore requires a database name in the connection");
  // The name is passed as a bare argument, and the client would read a leading '-' as an option.
  if (conn.database.starts_with('-')) {
    return Fail("mysql cannot restore into a database whose name starts with '-'");
  }
  restoreCommand cmd{file.Method, file.tool, conn.args, conn.env, conn.secret};
  // The client runs the file's own client commands (\!, system, source) unless told not to.
  if (mariaDBTool(ctx, file.Method, file.tool, conn.env)) {
    cmd.args.emplace_back("--sandbox");
  } else if (mysqlHelpLists(ctx, file.tool, conn.env, "--system-command")) {
    cmd.args.emplace_back("--system-command=OFF");
  }
  cmd.args.emplace_back("--batch");
  cmd.args.push_back(conn.database);
  cmd.inputPath = file.Path;
  Status run = runRestoreCommand(ctx, cmd, report);
  conn.close();
  // Only a run marked as started becomes errPartlyRestored; a failed sign-in, for one, is returned
  // as it is.
  if (!run && run.error().Is(errRestoreStarted)) {
    Error err = std::move(run).error();
    const std::string text = std::string(errPartlyRestored.name) + ": " + err.message();
    return Fail(Error::Of(errPartlyRestored, text, std::move(err)));
  }
  return run;
}

// Looks for `option` as plain text in the help output. A tool that cannot be run or does not
// answer in time gives false, the same as one that lacks the option.
bool mysqlHelpLists(const Context& ctx, const std::string& tool,
                    const std::vector<std::string>& env, std::string_view option) {
  auto [helpCtx, cancel] = WithTimeout(ctx, std::chrono::seconds(5));
  ProcessSpec spec;
  spec.argv = {tool, "--help"};
  spec.env = env;
  auto out = Run(helpCtx, spec);
  cancel();
  return out && out->out.find(option) != std::string::npos;
}

}  // namespace vantel::db
