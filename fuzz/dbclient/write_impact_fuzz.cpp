// Statements previewed before Run All come from the user and the agent: recognising one and
// counting it on a small SQLite file never crashes, and a counted UPDATE or DELETE never matches
// more rows than the table holds.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbclient/core/workspace.h"
#include "dbclient/writes/write_impact.h"

namespace {

// A connected workspace over a small file, removed again when the run ends.
struct Fixture {
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("write_impact_fuzz_" + std::to_string(::getpid()) + ".sqlite");
  vantel::db::Workspace w;

  Fixture() {
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, a INT, name TEXT);"
                 "INSERT INTO t VALUES (1, 1, 'x'), (2, NULL, 'y'), (3, 3, NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    vantel::db::Request c;
    c.Action = "connect";
    c.Path = file.string();
    if (!w.Execute(vantel::Context::Background(), nullptr, c).Error.empty()) std::abort();
  }
  ~Fixture() {
    (void)w.Close();
    std::filesystem::remove(file);
  }
};

vantel::db::Workspace* Connected() {
  static Fixture fixture;
  return &fixture.w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  const std::string sql(reinterpret_cast<const char*>(data), size);
  ParamValues params = {{"v", {"1"}}, {"id", {"2"}}};
  WriteImpact impact = PreviewWrite(*Connected(), vantel::Context::Background(), sql, params);
  if (impact.Counted && !impact.Insert && (impact.Matched > impact.Total || impact.Total > 3)) {
    std::abort();
  }
  if (impact.Counted != impact.Reason.empty()) std::abort();
  return 0;
}
