// The inside of a Workspace, shared by the files that implement its request words. Not part of
// the public interface: include only from src/dbclient/core.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

struct Workspace::state {
  mutable std::mutex mu;  // guards every field below
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;  // read-only; null before connect
  std::shared_ptr<Session> writer;   // Writing mode only
  uint64_t id = 0;                   // new with every connection
  std::vector<std::string> tables;
  std::vector<TableIdentity> catalog;
  bool catalogLimited = false;
  std::shared_ptr<datasetCache> cache;
  bool background = false;
  std::shared_ptr<db::catalogCache> catalogEdges;  // made by the catalog code on first use
};

// The text every request that needs a connection answers without one.
inline constexpr const char* kNoConnection = "Open a connection first.";

// A client's catalog lists as the workspace keeps them.
struct catalogLists {
  std::vector<std::string> names;
  std::vector<TableIdentity> identities;
  bool limited = false;
};
[[nodiscard]] Result<catalogLists> readCatalog(const Context& ctx, Client& client);

// One run of Execute: the request, its answer being built, and the steps of each request word
// (defined in workspace_connect.cpp, workspace_read.cpp, workspace_views.cpp and
// workspace_write.cpp).
class Workspace::requestRun {
 public:
  requestRun(Workspace& w, const Context& ctx, const EmitFunc& emit, const Request& req,
             Response& r)
      : w_(w), s_(*w.s_), ctx_(ctx), emit_(emit), req_(req), r_(r) {}

  vantel::Status connect();
  vantel::Status catalog();
  vantel::Status browse();
  vantel::Status schema();
  vantel::Status metadataView();
  vantel::Status build();
  vantel::Status query();
  vantel::Status explain();
  vantel::Status explainAnalyze();
  vantel::Status writeMode();
  vantel::Status transaction();

 private:
  // The client and read session, or kNoConnection.
  vantel::Status connected(std::shared_ptr<Client>& client, std::shared_ptr<Session>& session);
  vantel::Status loading();
  // Runs a read on `session`, collecting its result into the response (and passing its events
  // on when `stream`).
  vantel::Status read(Session& session, const Statement& st, bool stream);
  // Answers from the dataset cache when a matching response is there.
  bool fromCache(const Response& templ);
  void remember();
  // The statement at the request's selection, with QueryAt set.
  Result<StatementAt> statementAt(const std::string& dialect);
  int queryRowLimit(const Client& client) const;
  vantel::Status tableView(std::string_view table, const Statement& st);
  void replaceClient(std::shared_ptr<Client> client, std::shared_ptr<Session> session,
                     catalogLists lists);

  Workspace& w_;
  Workspace::state& s_;
  const Context& ctx_;
  const EmitFunc& emit_;
  const Request& req_;
  Response& r_;
};

// A new session id for a connection: one counter for the process, so ids never repeat across
// tabs.
[[nodiscard]] uint64_t nextSessionID();

// The catalog identity of a catalog name: schema "main" and the name on SQLite, the parts of
// the quoted identity elsewhere.
[[nodiscard]] Result<TableIdentity> catalogIdentity(std::string_view dialect,
                                                    std::string_view name);

// Whether a failed read was refused because it would write: the database refused it as a
// write, or the read-only check refused what Writing mode would run.
[[nodiscard]] bool refusedAsWrite(const Error& error, std::string_view sql,
                                  std::string_view dialect);

}  // namespace vantel::db
