/*
 * Keeps one process-wide table of engines, built on first use, and answers each lookup by a linear
 * scan in table order. Built-in rows view string literals; a plug-in row views text that
 * AddPluginEngine first copies into a deque that is never emptied. Adding takes a mutex, runs its
 * checks through the same lookups and only then appends. Lookups take no lock, so adds must be
 * done before other threads read.
 */
#include "dbclient/drivers/engines.h"

#include <fmt/format.h>

#include <deque>
#include <mutex>

namespace vantel::db {

namespace {

bool rdsPostgres(std::string_view name) { return name.find("postgres") != std::string_view::npos; }
// The substring test takes "aurora-mysql", while plain "aurora" must match whole, or
// "aurora-postgresql" would pass here too.
bool rdsMySQL(std::string_view name) {
  return name.find("mysql") != std::string_view::npos || name == "aurora";
}
bool rdsMariaDB(std::string_view name) { return name == "mariadb"; }

// The built-in engines as rows; a field a row leaves out keeps its empty value, which g++
// would otherwise report for every designated initializer that skips one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Built-ins first; plug-in entries are appended in room reserved up front, so the entries never
// move and pointers to them stay valid.
std::vector<Engine>& table() {
  static std::vector<Engine> engines = [] {
    std::vector<Engine> t;
    // The 6 counts the rows pushed below: with 64 plug-ins the room is 70 entries. Raise it with
    // each new built-in, or plug-ins lose a place.
    t.reserve(6 + kMaxPluginEngines);
    // No Schemes, which is what makes File() true for this row.
    t.push_back({.ID = "sqlite", .Dialect = "sqlite", .Name = "SQLite"});
    t.push_back({
        .ID = "postgres",
        .Dialect = "postgres",
        .Name = "PostgreSQL",
        .Schemes = {"postgres", "postgresql"},
        .DefaultPort = "5432",
        .DefaultDatabase = "postgres",
        .OptionalDatabase = true,
        .TLSModes = {"verify-full", "verify-ca", "require", "prefer", "allow", "disable"},
        .TLSLabels = {"verify-full (recommended)", "verify-ca", "require (encryption only)",
                      "prefer (may use plaintext)", "allow (may use plaintext)",
                      "disable (plaintext)"},
        .CertFiles = true,
        .RDSDiscovery = true,
        .AWSIAM = true,
        .AWSSecret = true,
        .SecretWords = {"postgres"},
        .RDSName = rdsPostgres,
    });
    const Engine mysql{
        .ID = "mysql",
        .Dialect = "mysql",
        .Name = "MySQL",
        .Schemes = {"mysql"},
        .DefaultPort = "3306",
        .OptionalDatabase = true,
        .TLSModes = {"true", "skip-verify", "false"},
        .TLSLabels = {"true (verified TLS)", "skip-verify (insecure)", "false (plaintext)"},
        .CertFiles = true,
        .RDSDiscovery = true,
        .AWSIAM = true,
        .AWSSecret = true,
        .SecretWords = {"mysql"},
        .RDSName = rdsMySQL,
    };
    t.push_back(mysql);
    // MariaDB speaks MySQL's protocol and dialect; only its names differ.
    Engine maria = mysql;
    maria.ID = "mariadb";
    maria.Name = "MariaDB";
    maria.Schemes = {"mariadb"};
    maria.SecretWords = {"maria"};
    // Needed because the copied rdsMySQL rejects "mariadb", so EngineByRDS would find no engine
    // for that name.
    maria.RDSName = rdsMariaDB;
    t.push_back(std::move(maria));
    t.push_back({
        .ID = "sqlserver",
        .Dialect = "sqlserver",
        .Name = "SQL Server",
        .Preview = true,
        .PreviewShort = "Preview: reads and writes work; some catalog views are limited.",
        .PreviewDetail =
            "SQL Server support is a preview. Queries, table pages and reviewed writes work; "
            "explain plans need SHOWPLAN permission, and TLS mode strict (TDS 8.0) is not "
            "available in this build.",
        .Schemes = {"sqlserver"},
        .DefaultPort = "1433",
        .OptionalDatabase = true,
        .TLSModes = {"strict", "true", "false", "disable"},
        .TLSLabels = {"strict (TDS 8.0, verified)", "true (verified)", "false (insecure)",
                      "disable (plaintext)"},
        .CertFiles = true,
    });
    // Shares SQLite's dialect, but its scheme makes File() false, so the dialect alone does not
    // tell a local file engine.
    t.push_back({
        .ID = "turso",
        .Dialect = "sqlite",
        .Name = "Turso",
        .Preview = true,
        .PreviewShort = "Preview: libSQL over HTTP; results are read whole, not streamed.",
        .PreviewDetail =
            "Turso and libSQL support is a preview. Statements travel over HTTP and each result "
            "is read whole before it is shown; SSH and SSM tunnels are not supported. Use the "
            "database token as the password.",
        .Schemes = {"libsql"},
        .TLSModes = {"true", "false"},
        .TLSLabels = {"true (verified TLS)", "false (local sqld HTTP)"},
    });
    // Elided or moved, not copied, on the way out; a copy need not keep the reserved capacity.
    return t;
  }();
  return engines;
}

#pragma GCC diagnostic pop

// The text a plug-in entry's views point into; a deque never moves what it holds.
struct pluginText {
  PluginEngineInfo info;
  // Views into info.Schemes of this same object, so a copied pluginText would still view the
  // source's strings.
  std::vector<std::string_view> schemes;
};

std::deque<pluginText>& pluginTexts() {
  static std::deque<pluginText> texts;
  return texts;
}

std::mutex& addMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

std::span<const Engine> Engines() { return table(); }

std::string PluginTunnelRefusal(const Engine& engine) {
  return fmt::format("engine {} does not support SSH or SSM tunnels; connect directly",
                     engine.Name);
}

Result<const Engine*> AddPluginEngine(const PluginEngineInfo& info) {
  std::lock_guard lock(addMutex());
  std::vector<Engine>& t = table();
  if (info.ID.empty()) return Fail("a plug-in engine needs an ID");
  // EngineByID and EngineByScheme take no lock, so calling them while holding this non-recursive
  // mutex cannot deadlock.
  if (EngineByID(info.ID) != nullptr) {
    return Fail(fmt::format("engine {} is already in the engine table", info.ID));
  }
  if (info.Schemes.empty()) return Fail(fmt::format("engine {} names no URL scheme", info.ID));
  for (const std::string& scheme : info.Schemes) {
    if (const Engine* other = EngineByScheme(scheme); other != nullptr) {
      return Fail(
          fmt::format("URL scheme {} of engine {} belongs to {}", scheme, info.ID, other->Name));
    }
  }
  // One more push_back at full capacity would reallocate and leave earlier returned pointers
  // dangling. The checks all come before the first store, so a refused engine leaves nothing
  // behind.
  if (t.size() == t.capacity()) return Fail("the engine table is full");
  pluginText& text = pluginTexts().emplace_back();
  text.info = info;
  // The views must be taken from the stored copy, after the assignment: views of the argument
  // would dangle once the caller drops it.
  for (const std::string& scheme : text.info.Schemes) text.schemes.emplace_back(scheme);
  Engine e;
  e.ID = text.info.ID;
  e.Dialect = text.info.Dialect;
  e.Name = text.info.Name.empty() ? text.info.ID : text.info.Name;
  e.Schemes = text.schemes;
  e.DefaultPort = text.info.DefaultPort;
  e.OptionalDatabase = true;
  e.Plugin = &text.info.Plugin;
  t.push_back(std::move(e));
  return &t.back();
}

const Engine* EngineByID(std::string_view id) {
  for (const Engine& e : table()) {
    if (e.ID == id) return &e;
  }
  return nullptr;
}

const Engine* EngineByScheme(std::string_view scheme) {
  for (const Engine& e : table()) {
    for (std::string_view s : e.Schemes) {
      if (s == scheme) return &e;
    }
  }
  return nullptr;
}

// Plug-in entries keep RDSDiscovery false, so they never match. "mariadb" fails the PostgreSQL and
// MySQL tests and reaches MariaDB's.
const Engine* EngineByRDS(std::string_view name) {
  for (const Engine& e : table()) {
    if (e.RDSDiscovery && e.RDSName != nullptr && e.RDSName(name)) return &e;
  }
  return nullptr;
}

std::string EngineNames() {
  std::string out;
  const auto& t = table();
  for (size_t i = 0; i < t.size(); ++i) {
    // With six entries, i = 5 is the last and gets " or "; indexes 1 to 4 get a comma.
    if (i > 0) out += i + 1 == t.size() ? " or " : ", ";
    out += t[i].Name;
  }
  return out;
}

std::string EngineSchemes() {
  std::string out;
  for (const Engine& e : table()) {
    for (std::string_view s : e.Schemes) {
      // Tests the text, not an index: SQLite comes first and adds no scheme, so the list opens
      // with "postgres" and no stray comma.
      if (!out.empty()) out += ", ";
      out += s;
    }
  }
  return out;
}

}  // namespace vantel::db
