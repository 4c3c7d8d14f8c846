// A tab's requests: dispatch of the taken action code, request building, the worker start with
// its deadline, and the worker's part of applying a completion. All UI thread unless noted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/driver.h"
#include "base/clock.h"
#include "dbclient/core/request.h"

namespace vantel::app {

inline constexpr int kMaxFetchLimit = 100'000;

// Codes that run to their end (the action table's flag): confirmed writes and file exports. A
// newer request waits behind them instead of cancelling them half done (only code 5, closing
// the tab and quitting cancel them).
[[nodiscard]] bool confirmedWrite(int code);
// Codes the worker runs through Execute.
[[nodiscard]] bool executeCode(int code);
[[nodiscard]] bool profileAction(int code);

// Dispatches a code taken from the screens for tab c (which the screens show).
void dispatchAction(driver& d, int code, conn& c);
// The hand-over of a built request: pending behind a hold, a running request or a confirmed
// write, otherwise the worker starts.
void handOver(driver& d, conn& c, std::shared_ptr<request> r);

// Builds the request of `code` for tab c; none after a refusal, which has already ended the
// busy state and shown its message.
[[nodiscard]] std::optional<request> buildRequest(driver& d, conn& c, int code);

// The time a request may run.
[[nodiscard]] Duration requestDeadline(const conn& c, const request& r);
// Ends the work of the tab's old connection: a running agent turn and the gateway session.
void dropConnectionWork(driver& d, conn& c);
// Starts the tab's worker task with a copy of r.
void startWorker(driver& d, conn& c, std::shared_ptr<request> r);
// The worker's part of applying a completion: the request no longer runs, the busy state ends
// for the current run, and a pending request starts.
void finishRequest(driver& d, const completion& done);
// Installs dispatch, the worker start and (when none is set) the completion application.
void installRequestHooks(driver& d);

// The tab's identity in the audit log.
[[nodiscard]] desktop::audit::Entry auditIdentity(const conn& c);
// One tool step of an agent turn or a gateway call as an audit entry over `base`, which says who
// ran it and where.
[[nodiscard]] desktop::audit::Entry toolAuditEntry(desktop::audit::Entry base,
                                                   const agent::AuditEntry& a);
void recordAudit(driver& d, const conn& c, const std::string& actor, const std::string& action,
                 const std::string& sql, std::int64_t rows, const std::string& outcome,
                 const std::string& error);
void recordScriptAudit(driver& d, const conn& c, const std::string& actor,
                       const std::string& action, const std::vector<db::Response>& statements);
// The entries recordScriptAudit writes, one a statement, over the identity `as`; any thread.
[[nodiscard]] std::vector<desktop::audit::Entry> scriptAuditEntries(
    const desktop::audit::Entry& as, const std::string& actor, const std::string& action,
    const std::vector<db::Response>& statements);
// Shows on tab c that the audit log could not be written, when `s` failed.
void showAuditStatus(const conn& c, const Status& s);

}  // namespace vantel::app
