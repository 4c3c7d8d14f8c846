// The pieces of the client-tool restores that tests reach: the error-output log, the MySQL
// connect-failure test, psql's restrict-line filter and the command runner.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/transfer/restore.h"

namespace vantel::db {

inline constexpr size_t kRestoreStderrBytes = 16'384;

// Marks a run that had begun applying the file when it failed; keeps the cause.
inline constexpr ErrorKind errRestoreStarted{"restore started"};

// A tool's error output: the last 16 KiB, each new last line reported as the step.
class toolLog {
 public:
  toolLog(std::string secret, restoreReporter* report)
      : secret_(std::move(secret)), report_(report) {}
  void Write(std::string_view bytes);
  [[nodiscard]] std::string tail() const;
  // The last three ERROR or FATAL lines (else the last three lines) joined by " / ", cleaned.
  [[nodiscard]] std::string failure() const;

 private:
  mutable std::mutex mu_;
  std::string buf_;
  std::string secret_;
  restoreReporter* report_;
};

// A MySQL sign-in or connection error that never reached the script.
[[nodiscard]] bool mysqlConnectFailure(std::string_view text);

// Drops the lines that begin with "\restrict" or "\unrestrict" from a stream of bytes, so that
// only the key the restore sends is in force.
class psqlRestrictFilter {
 public:
  void feed(std::string_view bytes, std::string& out);
  void finish(std::string& out);

 private:
  enum class state { start, pass, drop };
  state state_ = state::start;
  std::string held_;
};

struct restoreCommand {
  std::string name;  // the method word of messages
  std::string tool;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string secret;
  std::string inputPath;  // fed to standard input; empty: none
  std::string preamble;   // sent before the file
  bool dropRestrictLines = false;
};

[[nodiscard]] Status runRestoreCommand(const Context& ctx, const restoreCommand& cmd,
                                       restoreReporter& report);

// Whether `tool --help` lists `option` (within 5 s).
[[nodiscard]] bool mysqlHelpLists(const Context& ctx, const std::string& tool,
                                  const std::vector<std::string>& env, std::string_view option);

}  // namespace vantel::db
