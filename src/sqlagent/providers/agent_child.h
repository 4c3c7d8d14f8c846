// What the providers that hand a turn to a local agent program share: the turn's private
// folder, the program's environment, and the running program itself, one JSON object a line
// each way, killed with its whole group and its folder removed however the turn ends.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "base/process.h"

namespace vantel::agent {

// The start of the name of every turn folder.
inline constexpr std::string_view kAgentFolderPrefix = "vantel-agent-";

// A message could not be written because the program is gone or no longer reads its input;
// the providers report it as the program's early end.
inline constexpr ErrorKind kAgentGone{"the agent program stopped reading"};

// A new folder (mode 0700) in $TMPDIR, else /tmp, named "vantel-agent-" and six random
// characters; the object removes it with its contents when it goes.
class agentFolder {
 public:
  [[nodiscard]] static Result<agentFolder> Make();
  agentFolder(agentFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  agentFolder& operator=(agentFolder&&) = delete;
  ~agentFolder() { Remove(); }

  [[nodiscard]] const std::string& path() const { return path_; }
  // Removes the folder now; calling it again does nothing.
  void Remove();

 private:
  explicit agentFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// This process's environment with `extra` ("NAME=value") added; an entry replaces a variable of
// the same name.
[[nodiscard]] std::vector<std::string> agentEnvironment(const std::vector<std::string>& extra = {});

// One agent program of a turn. Lines are read by one task; writes may come from several and
// are serialised by the object's lock.
class agentChild {
 public:
  // Starts `program`, found on this process's PATH, with args in `dir`; stderr is drained and
  // dropped. The program's start error (not found, cannot run) comes back as it is.
  [[nodiscard]] static Result<std::unique_ptr<agentChild>> Start(
      std::string_view program, const std::vector<std::string>& args, std::string dir,
      std::vector<std::string> env);
  ~agentChild();

  // The next line; nothing once the output ended. A line over maxLine bytes is an error.
  [[nodiscard]] Result<std::optional<std::string>> ReadLine(const Context& ctx, size_t maxLine);
  // Writes one message and a line feed under the lock. A failure while ctx still runs is of
  // kind kAgentGone.
  [[nodiscard]] Status Send(const Context& ctx, const Json& message);
  // The lock every write takes; held, it also guards what a provider keeps beside the writes.
  std::mutex& writeLock() { return mu_; }
  // Writes one message while the caller already holds writeLock().
  [[nodiscard]] Status SendLocked(const Context& ctx, const Json& message);

  // Kills the program's group; safe from any thread.
  void Kill() { process_.Kill(); }
  // Closes stdin, kills the group and waits for it, giving up on the pipes after one second.
  void Finish();

 private:
  explicit agentChild(Process p) : process_(std::move(p)) {}
  std::mutex mu_;
  Process process_;
  bool finished_ = false;
};

// The id of a message as its compact JSON text ("1" and "\"1\"" differ); empty without one.
[[nodiscard]] std::string idText(const Json* id);

}  // namespace vantel::agent
