// The table of built-in engines: what each one is called, which dialect it speaks, how its URLs
// look and which connection-form options it offers. One static list; an engine's index is its
// position in the table (the connection form relies on it). Plug-in engines are appended after
// the built-ins (AddPluginEngine), so built-in indexes never move.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::db {

// What only a plug-in engine has: the program that serves it.
struct EnginePlugin {
  std::string Executable;  // path of the installed program
  std::string Version;     // the installed release
  // Whether it has transactions: reads then run between its begin and rollback.
  bool Transactions = true;
};

struct Engine {
  std::string_view ID;                    // the word a profile stores: "sqlite", "postgres", ...
  std::string_view Dialect;               // "sqlite", "postgres", "mysql", "sqlserver"
  std::string_view Name;                  // display name
  bool Preview = false;                   // shown as Name + " (Preview)"
  std::string_view PreviewShort;          // under 160 bytes
  std::string_view PreviewDetail;         // under 384 bytes
  std::vector<std::string_view> Schemes;  // URL schemes; empty for a file engine
  std::string_view DefaultPort;
  std::string_view DefaultDatabase;
  bool OptionalDatabase = false;
  std::vector<std::string_view> TLSModes;   // mode words, in the form's order
  std::vector<std::string_view> TLSLabels;  // parallel to TLSModes
  bool CertFiles = false;
  bool RDSDiscovery = false;
  bool AWSIAM = false;
  bool AWSSecret = false;
  std::vector<std::string_view> SecretWords;

  // Whether the engine name AWS reports (a proxy's engine family lower-cased) is this engine.
  bool (*RDSName)(std::string_view name) = nullptr;

  // Set for a plug-in engine; null for the built-ins.
  const EnginePlugin* Plugin = nullptr;

  [[nodiscard]] bool File() const { return Schemes.empty(); }
};

// The engines in table order: SQLite, PostgreSQL, MySQL, MariaDB, SQL Server, Turso, then the
// plug-in engines in the order they were added. The span is valid until the next AddPluginEngine.
[[nodiscard]] std::span<const Engine> Engines();

// How a plug-in engine enters the table. Plain data; the table keeps its own copy.
struct PluginEngineInfo {
  std::string ID;
  std::string Name;
  std::string Dialect;
  std::vector<std::string> Schemes;
  std::string DefaultPort;
  EnginePlugin Plugin;
};

// Most plug-in engines the table holds.
inline constexpr size_t kMaxPluginEngines = 64;

// Appends a plug-in engine after the built-ins and returns its entry, which stays valid for the
// life of the process. Fails when its ID or a scheme is taken, a scheme is missing, or the table
// is full. Meant for start-up: call it before other threads read the table.
[[nodiscard]] Result<const Engine*> AddPluginEngine(const PluginEngineInfo& info);

// Why a plug-in engine refuses an SSH or AWS SSM route: the plug-in dials its database itself.
[[nodiscard]] std::string PluginTunnelRefusal(const Engine& engine);

// The engine with that ID, or null.
[[nodiscard]] const Engine* EngineByID(std::string_view id);
// The engine one of whose schemes is `scheme` (exact, lower case), or null.
[[nodiscard]] const Engine* EngineByScheme(std::string_view scheme);
// The first engine in table order with RDS discovery whose RDS name test accepts `name`; null
// when none does.
[[nodiscard]] const Engine* EngineByRDS(std::string_view name);

// "SQLite, PostgreSQL, MySQL, MariaDB, SQL Server or Turso".
[[nodiscard]] std::string EngineNames();
// Every engine's schemes in table order, joined by ", ".
[[nodiscard]] std::string EngineSchemes();

}  // namespace vantel::db
