/*
 * Runs a local agent program as a child process and exchanges JSON lines with it, in a private
 * temporary folder and with a copied environment. Start resolves the program and wraps the running
 * Process in an agentChild whose destructor calls Finish, so dropping the object ends the program.
 * Send and Finish share one lock, which keeps two messages from mixing in the pipe.
 */
#include "sqlagent/providers/agent_child.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace vantel::agent {

Result<agentFolder> agentFolder::Make() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // TMPDIR=/var/tmp/ gives /var/tmp/vantel-agent-XXXXXX; a lone "/" stays, as it must not become
  // empty.
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string templ = base + "/" + std::string(kAgentFolderPrefix) + "XXXXXX";
  // mkdtemp overwrites the six X in place, so from here templ holds the folder's real path.
  if (::mkdtemp(templ.data()) == nullptr) {
    return Fail("mkdtemp " + templ + ": " + std::strerror(errno));
  }
  // mkdtemp makes it 0700 already; say so in case of an unusual umask.
  ::chmod(templ.c_str(), 0700);
  return agentFolder(std::move(templ));
}

void agentFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload reports failures without throwing, which matters because the
  // destructor calls this.
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

std::vector<std::string> agentEnvironment(const std::vector<std::string>& extra) {
  auto nameOf = [](std::string_view item) { return item.substr(0, item.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view item(*e);
    bool replaced = false;
    // Whole names are compared: "HOME=/x" in extra drops the inherited "HOME=/root" but keeps
    // "HOMEPAGE=y".
    for (const std::string& x : extra) replaced = replaced || nameOf(x) == nameOf(item);
    if (!replaced) env.emplace_back(item);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

Result<std::unique_ptr<agentChild>> agentChild::Start(std::string_view program,
                                                      const std::vector<std::string>& args,
                                                      std::string dir,
                                                      std::vector<std::string> env) {
  const char* path = std::getenv("PATH");
  VANTEL_TRY(std::string found, LookPath(program, path != nullptr ? path : ""));
  ProcessSpec spec;
  spec.argv.push_back(std::move(found));
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = std::move(env);
  spec.dir = std::move(dir);
  spec.stderr_limit = 0;
  VANTEL_TRY(Process p, Process::Start(spec));
  return std::unique_ptr<agentChild>(new agentChild(std::move(p)));
}

agentChild::~agentChild() { Finish(); }

Result<std::optional<std::string>> agentChild::ReadLine(const Context& ctx, size_t maxLine) {
  return process_.ReadLine(ctx, maxLine);
}

Status agentChild::Send(const Context& ctx, const Json& message) {
  std::lock_guard lock(mu_);
  return SendLocked(ctx, message);
}

Status agentChild::SendLocked(const Context& ctx, const Json& message) {
  std::string line = GoJSON(message);
  line += '\n';
  Status written = process_.Write(ctx, line);
  // Once ctx is done the error goes back unchanged, so a cancelled turn is not taken for a program
  // that quit.
  if (!written && !ctx.IsDone()) {
    return Fail(Error::Of(kAgentGone, written.error().message(), written.error()));
  }
  return written;
}

void agentChild::Finish() {
  if (finished_) return;
  finished_ = true;
  {
    std::lock_guard lock(mu_);
    process_.CloseStdin();
  }
  process_.Kill();
  // The wait has its own context, since the turn's may already be cancelled when Finish runs.
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(1));
  (void)process_.Wait(ctx);
  cancel();
}

std::string idText(const Json* id) {
  if (id == nullptr) return {};
  return GoJSON(*id);
}

}  // namespace vantel::agent
