// The program run in a child process, so that a test can stop it (SIGSTOP) while the window's
// events queue up and resume it (SIGCONT): everything sent meanwhile reaches it within one
// frame, as on a loaded machine. The child reports one line of state whenever it changes and
// runs the commands the test sends it at the top of a frame; the test waits for the report it
// needs, never for a time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/gui.h"
#include "xdotool.h"

namespace vantel::app {

// A report is name=value pairs split by the unit separator.
inline void reportPut(std::string& report, const std::string& name, const std::string& value) {
  if (!report.empty()) report += '\x1f';
  report += name + "=" + value;
}
inline std::string reportField(const std::string& report, const std::string& name) {
  std::string key = "\x1f" + name + "=";
  std::string r = "\x1f" + report;
  size_t at = r.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = r.find('\x1f', at);
  return r.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Where the frame drew a text that starts with `prefix`: the centre of its box as "x y", ""
// when it drew none (the child installs the text tap with gui_test_tap_install).
inline std::string drawnAt(const std::string& prefix) {
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    hob_tap_item t = gui_test_tap_get(i);
    if (std::string(t.text).rfind(prefix, 0) == 0)
      return std::to_string(int(t.x + t.w / 2)) + " " + std::to_string(int(t.y + t.h / 2));
  }
  return "";
}

// A left click at "x y" in the window.
inline bool clickAt(const std::string& window, const std::string& at) {
  size_t space = at.find(' ');
  if (space == std::string::npos) return false;
  return xdotool({"mousemove", "--window", window, at.substr(0, space), at.substr(space + 1)}) &&
         xdotool({"click", "1"});
}

class stoppedRun {
 public:
  using reportFn = std::function<std::string(hob_ctx*)>;
  using commandFn = std::function<void(hob_ctx*, const std::string&)>;

  ~stoppedRun() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the run of `o` in a child; false when the child could not be made.
  bool start(runOptions o, reportFn report, commandFn command) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      fcntl(down[0], F_SETFL, O_NONBLOCK);
      signal(SIGPIPE, SIG_IGN);
      _exit(Child(std::move(o), std::move(report), std::move(command), down[0], up[1]));
    }
    close(up[1]);
    close(down[0]);
    from_ = up[0];
    to_ = down[1];
    return true;
  }

  // Waits for a report that `want` accepts (a guard of two minutes against a hang only);
  // false when none came. `last()` is the newest report either way.
  bool waitFor(const std::function<bool(const std::string&)>& want) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    if (!last_.empty() && want(last_)) return true;
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) continue;
      char buf[65536];
      ssize_t n = read(from_, buf, sizeof buf);
      if (n <= 0) return false;  // the child ended
      pending_.append(buf, static_cast<size_t>(n));
      for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        last_ = Unescape(pending_.substr(0, nl));
        pending_.erase(0, nl + 1);
        if (want(last_)) return true;
      }
    }
    return false;
  }
  const std::string& last() const { return last_; }

  // The child runs `command` at the top of its next frame.
  void send(const std::string& command) {
    std::string line = command + "\n";
    (void)!write(to_, line.data(), line.size());
  }
  bool stop() { return kill(pid_, SIGSTOP) == 0; }
  bool resume() { return kill(pid_, SIGCONT) == 0; }
  // Sends xdotool `keys` to the window while the child is stopped: they all arrive in one frame.
  bool keysWhileStopped(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--window", window};
    args.insert(args.end(), keys.begin(), keys.end());
    bool ok = stop() && xdotool(args);
    return resume() && ok;
  }

  // The X window of the child, found by its process.
  bool findWindow(std::string* window) {
    bool ok = xdotool({"search", "--sync", "--pid", std::to_string(pid_)}, window);
    *window = window->substr(0, window->find('\n'));
    return ok && !window->empty();
  }

  // Ends the run; true when the child ended cleanly.
  bool finish() {
    send("quit");
    int status = 0;
    pid_t done = waitpid(pid_, &status, 0);
    pid_ = -1;
    return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static std::string Escape(const std::string& s) {
    std::string out;
    for (char ch : s) {
      if (ch == '\\')
        out += "\\\\";
      else if (ch == '\n')
        out += "\\n";
      else
        out += ch;
    }
    return out;
  }
  static std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        out += s[i + 1] == 'n' ? '\n' : s[i + 1];
        ++i;
      } else {
        out += s[i];
      }
    }
    return out;
  }

  static int Child(runOptions o, reportFn report, commandFn command, int in, int out) {
    std::string pending, reported;
    bool quit = false;
    auto frame = o.onFrame;
    o.onFrame = [&](hob_app* app, hob_ctx* ui) {
      char buf[4096];
      for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) pending.append(buf, size_t(n));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line == "quit")
          quit = true;
        else
          command(ui, line);
      }
      if (quit) return false;
      return frame ? frame(app, ui) : true;
    };
    auto post = o.onPostFrame;
    o.onPostFrame = [&](hob_app* app, hob_ctx* ui) {
      if (post) post(app, ui);
      std::string now = report(ui);
      if (now != reported) {
        reported = now;
        std::string line = Escape(now) + "\n";
        (void)!write(out, line.data(), line.size());
      }
      hob_request_wakeup(ui, 0.05f);  // frames go on while the test waits for a state
    };
    vantel::Status status = runWithOptions(o);
    return status ? 0 : 1;
  }

  pid_t pid_ = -1;
  int from_ = -1, to_ = -1;
  std::string pending_, last_;
};

}  // namespace vantel::app
