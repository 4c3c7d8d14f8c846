// The backup task: runs a backup of a tab's database on its own thread and reports to the
// backup dialog only through the driver's backup event queue. Progress is offered and dropped
// when the queue is full; the final event waits for room unless the driver is shutting down.
#pragma once

#include <memory>

#include "app/loop/queues.h"
#include "app/loop/signal.h"
#include "app/loop/wait_group.h"
#include "base/context.h"
#include "dbclient/transfer/backup.h"

namespace vantel::db {
class Client;
}

namespace vantel::app {

// The task's body: `closes` already counts it, and it leaves it on every way out, after
// cancelling `cancel` and dropping its hold on `client`.
void runBackup(const std::shared_ptr<waitGroup>& closes, const CancelFunc& cancel,
               const queue<backupEvent>& events, const std::shared_ptr<Signal>& stop,
               std::shared_ptr<db::Client> client, const Context& ctx,
               const db::BackupOptions& options);

// Adds the task to `closes` and starts it on a thread of its own.
void startBackup(std::shared_ptr<waitGroup> closes, CancelFunc cancel, queue<backupEvent> events,
                 std::shared_ptr<Signal> stop, std::shared_ptr<db::Client> client, Context ctx,
                 db::BackupOptions options);

}  // namespace vantel::app
