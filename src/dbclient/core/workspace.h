// A Workspace is the database engine of one tab: its client, the read-only session, the writer
// of Writing mode, the catalog lists and the dataset cache. Execute runs one request word and
// never fails as a call. Thread-safety: one caller runs Execute at a time (the tab's request
// worker); a background twin made by Background runs Prefetch on another thread at the same
// time, sharing the client and the cache; Transaction, Dialect, Quote and the accessors are
// safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/core/client.h"
#include "dbclient/core/dataset_cache.h"
#include "dbclient/core/request.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"

namespace vantel::db {

// Receives a request's events on the calling thread: (context, session id, event kind, result-set
// index, columns, rows). An error stops the request and becomes its Error. The receiver may move
// the rows of a "rows" event out: the response then holds only the rows left in, and the rows
// taken are the receiver's to keep as the result's.
using EmitFunc = std::function<vantel::Status(
    const Context& ctx, uint64_t sessionID, std::string_view kind, int set,
    const std::vector<Column>& columns, std::vector<Row>& rows)>;

// Prefetch's source of requests (false when none is left) and its sink of answers.
using PrefetchNext = std::function<std::pair<Request, bool>()>;
using PrefetchEmit = std::function<void(const Request& request, const Response& response)>;

// Tool reads return at most this many rows.
inline constexpr int kToolRowLimit = 10'000;
// Limits of a read ahead.
inline constexpr Duration kPrefetchTimeout = std::chrono::seconds(5);
inline constexpr int kPrefetchFreeSlots = 2;
inline constexpr int kPrefetchFailures = 3;

// The note every catalog view ("indexes", "constraints", "ddl") carries.
inline constexpr const char* kMetadataNote =
    "Catalog visibility depends on privileges. Empty results do not prove absence; NULL means "
    "unknown or not applicable.";

// The catalog code's cache of one workspace (its foreign-key edges with the dataset-cache
// generation they were read at); defined by the catalog code (references.h).
struct catalogCache;

// What a request about a shown result answers when the result was read on an earlier
// connection of the tab.
inline constexpr const char* kPreviousConnection =
    "this result belongs to a previous connection; run it again first";

// A cell's whole value.
struct CellValue {
  std::string Data;
  db::Kind Kind = db::Kind::Null;
};

class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Runs one request. `emit` may be empty: rows are then collected, not streamed. Every
  // failure, an ended context too, comes back as Response.Error.
  [[nodiscard]] Response Execute(const Context& ctx, const EmitFunc& emit, const Request& request);

  // The writer while it holds an open transaction, else the read-only session (null before
  // connect).
  [[nodiscard]] std::shared_ptr<Session> reader() const;
  // (a transaction is open on the writer, the writer's connection was lost while it was open)
  [[nodiscard]] std::pair<bool, bool> Transaction() const;
  // The client's dialect word; empty without a client.
  [[nodiscard]] std::string Dialect() const;
  // An identifier quoted for the client's dialect (double quotes without a client).
  [[nodiscard]] std::string Quote(std::string_view identifier) const;

  // A twin for reads ahead sharing this workspace's client, id, catalog lists and dataset
  // cache (made here when missing); null without a client or a read session.
  [[nodiscard]] std::unique_ptr<Workspace> Background();
  // Background twins only: runs the wanted requests from `next` on a read-only session of its
  // own (5 s each, no events), emitting each request with its response (empty when not wanted
  // or failed). Returns the third failure's text, the pool-full error when fewer than 2 pool
  // slots are free, or the context's error when `next` runs dry.
  [[nodiscard]] vantel::Status Prefetch(const Context& ctx, const PrefetchNext& next,
                                        const PrefetchEmit& emit);
  // Fills the dataset cache from a reopened tab's results: only table reads without an error.
  void Seed(const std::vector<Response>& responses);
  // The SQL of a catalog view request ("schema": the column statement; "indexes",
  // "constraints", "ddl": the metadata statement); the cache key of such views. Empty when the
  // request names no such view or no client is open.
  [[nodiscard]] std::string metadataSQL(const Request& request) const;
  // The whole value of a cell of `shown`: taken from it when held in full, else read again by
  // the page's key columns (bound as parameters) in a full read.
  [[nodiscard]] Result<CellValue> FullValue(const Context& ctx, size_t row, size_t column,
                                            const Response& shown);
  // Re-reads the catalog lists; on failure they stay as they were.
  [[nodiscard]] vantel::Status refreshCatalog(const Context& ctx);
  // Clears the cache and closes the client (its sessions and pool). Fine when never connected.
  vantel::Status Close();

  // --- state, for the app and the catalog code; each a snapshot under the workspace lock ---
  [[nodiscard]] std::shared_ptr<Client> client() const;
  [[nodiscard]] std::shared_ptr<Session> session() const;
  [[nodiscard]] std::shared_ptr<Session> writer() const;
  [[nodiscard]] std::shared_ptr<datasetCache> cache() const;
  [[nodiscard]] uint64_t id() const;
  [[nodiscard]] std::vector<std::string> tables() const;
  [[nodiscard]] std::vector<TableIdentity> catalog() const;
  [[nodiscard]] bool catalogLimited() const;
  [[nodiscard]] bool background() const;
  // The catalog code's cache of this workspace, made by `make` on first use; it goes with the
  // connection.
  [[nodiscard]] std::shared_ptr<catalogCache> catalogCacheOf(
      const std::function<std::shared_ptr<catalogCache>()>& make);

 private:
  struct state;
  class requestRun;
  friend class requestRun;
  using requestStep = vantel::Status (requestRun::*)();
  // The step that runs a request word; null for an unknown word.
  [[nodiscard]] static requestStep stepOf(std::string_view action);

  // Fills the response's session id, database and catalog lists from the workspace.
  void answerState(Response& r) const;
  // Whether the dataset cache holds the answer to a read-ahead request.
  [[nodiscard]] bool cached(const Request& request) const;

  std::unique_ptr<state> s_;
};

// Opens the target with a read-only session of its own, runs a trivial read and closes
// everything again.
[[nodiscard]] vantel::Status TestConnection(const Context& ctx, const Config& config);

}  // namespace vantel::db
