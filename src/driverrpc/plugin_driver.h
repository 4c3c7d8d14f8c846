// Engine plug-ins as database engines: a driver behind the database core's driver seam
// (dbclient/drivers/driver.h), so a plug-in engine gets sessions, streaming and the workspace like
// any built-in engine.
//
// - Every driver connection is one plug-in process (PluginConn), opened with the connection
//   URL's user, password, database and "tls" option. The URL the plug-in receives has its
//   password taken out: the password travels only in the open request's own field.
// - A connection whose plug-in was lost (crash, broken framing, a remote error marked lost) fails
//   the request that met the loss with "session connection failed; it reopens on the next
//   request", and its next statement starts and opens a fresh process. Inside a transaction of
//   the user it does not: the transaction went with the process, so every request fails until
//   the session replaces the connection (and reports the transaction as lost).
// - "BEGIN", "COMMIT" and "ROLLBACK" run as the protocol's own operations.
// - Rows stream from the plug-in through a queue of a few replies; values are clipped to the
//   preview size (or checked against the full-read limits) here, whatever the plug-in sends.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/engines.h"
#include "driverrpc/engines_manifest.h"
#include "driverrpc/installer.h"
#include "driverrpc/plugin_conn.h"

namespace vantel::rpc {

// A driver whose connections start `spec`; `dialect` is the SQL dialect the engine speaks. A
// plug-in with `transactions` runs each read outside the user's transaction between its begin
// and a rollback, so nothing the read does persists; without, the statement check alone guards.
// When the program `spec` names is absent, engine `id` is installed through the engine
// installer (installer_slot.h) at connect, or the connect fails while none is configured.
[[nodiscard]] std::unique_ptr<db::engineDriver> MakePluginDriver(std::string dialect,
                                                                 PluginSpec spec,
                                                                 bool transactions = true,
                                                                 std::string id = {});

// Appends engine `entry` to the engine table (after the built-ins) and registers its driver,
// whose connections start `spec`. Fails as db::AddPluginEngine and db::RegisterDriver do.
[[nodiscard]] Result<const db::Engine*> RegisterPluginEngine(const EngineEntry& entry,
                                                             PluginSpec spec);

// The same for an installed engine, started as SpecFor describes.
[[nodiscard]] Result<const db::Engine*> RegisterInstalledEngine(const InstalledEngine& engine);

}  // namespace vantel::rpc
