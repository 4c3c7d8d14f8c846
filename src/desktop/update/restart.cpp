/*
 * Passes control between an old and a new process through the pending record. restartAt starts the
 * new version and polls the record, while the new process counts its start in startupAt and sets
 * Confirmed in confirmAt. If no confirmation comes, rollback restores the old version and a notice
 * is stored. The functions ending in At work on a given installation; their counterparts find it
 * with locate first.
 */
#include "desktop/update/restart.h"

#include <unistd.h>

#include <fmt/format.h>

#include <memory>
#include <thread>

#include "base/chan.h"
#include "base/thread.h"
#include "desktop/update/build_settings.h"
#include "desktop/update/check.h"

// POSIX leaves this declaration to the program; command copies the environment from it.
extern char** environ;

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;

void RemoveAll(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Gone or confirmed: the new version has taken over.
bool TakenOver(const Result<std::optional<pending>>& record) {
  // A record that cannot be read counts as not taken over, so polling goes on.
  return record && (!*record || (*record)->Confirmed);
}

struct waitOutcome {
  bool confirmed = false;
  std::string reason;  // why the new version did not confirm
};

// Steps 3 and 4 of a restart: poll the record until the child confirms, ends or runs out of time.
waitOutcome WaitForConfirmation(const layout& where, DetachedProcess child, Clock& clock) {
  // The waiting thread and this function both use the process object, for Wait and Kill, and
  // either may finish first, so they share ownership.
  auto watched = std::make_shared<DetachedProcess>(std::move(child));
  auto ended = std::make_shared<Chan<ProcessExit>>(1);
  // The waiter outlives this call when the new version runs on; it only holds shared state.
  startThread("update child", [watched, ended] {
    // A failed Wait still sends a default exit, so the loop learns of the end without running to
    // the time limit.
    auto exit = watched->Wait(Context::Background());
    (void)ended->TrySend(exit ? *exit : ProcessExit{});
  }).detach();
  const SteadyTime started = clock.Steady();
  for (;;) {
    clock.SleepFor(kRestartPoll);
    // The record is read before the exit, so a child that confirmed and then ended between two
    // polls counts as confirmed.
    if (TakenOver(where.readPending())) return {true, ""};
    if (auto exit = ended->TryRecv()) {
      std::string reason = "it exited before opening its window";
      if (!exit->success()) reason += fmt::format(" ({})", exit->Describe());
      return {false, reason};
    }
    if (clock.Steady() - started >= kRestartWait) {
      // The exit is awaited after the kill, so that the rollback in restartAt does not start while
      // the child still runs.
      watched->Kill();
      (void)ended->Recv(Context::Background());
      return {false, "it did not open its window in time"};
    }
  }
}

}  // namespace

ProcessSpec command(const layout& where, const std::vector<std::string>& args) {
  ProcessSpec spec;
  spec.argv.push_back(layout::exe(where.target).string());
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  // The array ends with a null pointer, and environ itself can be null once the environment was
  // cleared.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) spec.env.emplace_back(*e);
  return spec;
}

Result<DetachedProcess> start(const layout& where, const std::vector<std::string>& args) {
  return DetachedProcess::Start(command(where, args));
}

void setNotice(const std::string& text) {
  // The stored state is loaded first so that saving changes only the notice.
  State state = LoadState();
  state.Notice = text;
  (void)state.Save();
}

bool startupAt(const layout& where, const std::vector<std::string>& args) {
  auto read = where.readPending();
  if (!read || !*read || (*read)->Confirmed) {
    RemoveAll(where.work);
    return false;
  }
  pending record = **read;
  const bool mine = record.To == BuildVersion();
  // From Attempts 0, the first start stores 1 and the second 2; the third finds 2 and goes on to
  // the rollback. The count is stored before startup continues, so a later crash still counts.
  if (mine && record.Attempts < 2) {
    ++record.Attempts;
    record.PID = ::getpid();
    (void)where.writePending(record);
    return false;
  }
  const std::string notice =
      mine ? fmt::format("Vantel {} did not start, so {} was restored.", record.To, record.From)
           : fmt::format("Installing Vantel {} was interrupted, so {} was restored.", record.To,
                         record.From);
  // After a failed rollback the running version simply carries on, and no notice claims a restore.
  if (!where.rollback(record)) return false;
  setNotice(notice);
  // When the running program is not the new version it can continue itself, so nothing is started.
  // True is returned only if the start worked, because Startup then ends this process.
  return mine && start(where, args).has_value();
}

void Startup(const std::vector<std::string>& args) {
  auto where = locate();
  // _exit skips exit handlers and static destructors.
  if (where && startupAt(*where, args)) ::_exit(0);
}

void confirmAt(const layout& where) {
  auto read = where.readPending();
  // The version test keeps an old process from confirming a version that has not run.
  if (!read || !*read || (*read)->Confirmed || (*read)->To != BuildVersion()) return;
  pending record = **read;
  record.Confirmed = true;
  // The backup goes only once the confirmation is stored; until then startupAt or restartAt may
  // still roll back.
  if (where.writePending(record)) RemoveAll(where.backup());
}

void Confirm() {
  if (auto where = locate()) confirmAt(*where);
}

std::string installedAt(const layout& where) {
  auto read = where.readPending();
  // If the new version is the one running, no restart is pending.
  if (!read || !*read || (*read)->Confirmed || (*read)->To == BuildVersion()) return "";
  return (*read)->To;
}

std::string Installed() {
  auto where = locate();
  return where ? installedAt(*where) : "";
}

Status restartAt(const layout& where, Clock& clock) {
  VANTEL_TRY(std::optional<pending> first, where.readPending());
  if (!first || first->Confirmed) return Ok();
  std::string reason;
  if (auto child = start(where, {})) {
    waitOutcome waited = WaitForConfirmation(where, std::move(*child), clock);
    if (waited.confirmed) return Ok();
    reason = std::move(waited.reason);
  } else {
    reason = child.error().message();
  }
  // Read again because the child may have confirmed after the last poll or changed the record.
  // Past the TakenOver test a successful read holds a record, so the double dereference is valid;
  // a failed read falls back to the first one.
  auto again = where.readPending();
  if (TakenOver(again)) return Ok();
  const pending record = again ? **again : *first;
  if (Status back = where.rollback(record); !back) {
    return Fail(Error::Wrap(
        fmt::format("Vantel {} did not start and restoring {} failed", record.To, record.From),
        std::move(back).error()));
  }
  setNotice(
      fmt::format("Vantel {} did not start: {}. {} was restored.", record.To, reason, record.From));
  VANTEL_TRY(DetachedProcess restored, start(where, {}));
  return Ok();
}

Status Restart(Clock& clock) {
  VANTEL_TRY(layout where, locate());
  return restartAt(where, clock);
}

}  // namespace vantel::desktop::update
