/*
 * Wraps db::Backup for a thread of its own and reports to the UI only through queued events.
 * startBackup counts the task in the wait group and moves its arguments into a detached thread
 * running runBackup. There each progress report becomes an event, and the result becomes one last
 * event with either `done` or `failed` set.
 */
#include "app/transfer/backup_job.h"

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "app/loop/wake.h"
#include "app/transfer/csv_import.h"
#include "base/text.h"
#include "dbclient/sql/text.h"

namespace vantel::app {

namespace {

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

void runBackup(const std::shared_ptr<waitGroup>& closes, const CancelFunc& cancel,
               const queue<backupEvent>& events, const std::shared_ptr<Signal>& stop,
               std::shared_ptr<db::Client> client, const Context& ctx,
               const db::BackupOptions& options) {
  // Whoever waits on `closes` may close the client next.
  struct leave {
    const std::shared_ptr<waitGroup>& closes;
    const CancelFunc& cancel;
    // Refers to runBackup's own parameter, so the reset below gives up the task's share itself.
    std::shared_ptr<db::Client>& client;
    ~leave() {
      if (cancel) cancel();
      // Comes last, since a waiter it releases must not find this task still holding the client.
      client.reset();
      closes->Done();
    }
  } guard{closes, cancel, client};

  auto onProgress = [&events](const db::BackupProgress& p) {
    backupEvent e;
    e.running = true;
    e.bytes = p.Bytes;
    e.elapsed = seconds(p.Elapsed);
    if (events->TrySend(std::move(e))) wakeUI();
  };
  Result<db::BackupResult> done = db::Backup(ctx, client.get(), options, onProgress);
  backupEvent last;
  if (done) {
    last.bytes = done->Bytes;
    last.elapsed = seconds(done->Elapsed);
    last.message = fmt::format("Saved {} bytes using {} in {:.1f}s to {}.", done->Bytes,
                               done->Method, last.elapsed, done->Path);
    last.done = true;
  } else {
    const Error& e = done.error();
    last.message =
        e.Is(kCanceled) || e.Is(kDeadlineExceeded) ? "Backup cancelled." : db::ErrorText(e);
    last.failed = true;
  }
  // Paths and error texts have no length limit of their own, hence the cut.
  last.message = std::string(CutUTF8(last.message, kFinalMessageBytes));
  // Gives up only when the driver stops reading the queue.
  (void)sendToUI(*events, *stop, std::move(last));
}

void startBackup(std::shared_ptr<waitGroup> closes, CancelFunc cancel, queue<backupEvent> events,
                 std::shared_ptr<Signal> stop, std::shared_ptr<db::Client> client, Context ctx,
                 db::BackupOptions options) {
  // Counted before the thread exists; a task that added itself could come too late for a waiter
  // that already saw zero.
  closes->Add();
  std::thread([closes = std::move(closes), cancel = std::move(cancel), events = std::move(events),
               stop = std::move(stop), client = std::move(client), ctx = std::move(ctx),
               options = std::move(options)]() mutable {
    // Moved, because a share left in the closure would outlive the guard's reset.
    runBackup(closes, cancel, events, stop, std::move(client), ctx, options);
  }).detach();
}

}  // namespace vantel::app
