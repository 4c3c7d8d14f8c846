// What a tab's request worker delivers to the UI thread: the streamed `envelope`s of a running
// request on the tab's event queue, and one `completion` per request on a completion queue.
//
// Plain values, moved through the queues; the UI thread owns them once taken.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "dbclient/catalog/er_diagram.h"
#include "dbclient/core/request.h"

namespace vantel::app {

struct conn;
using connRef = std::shared_ptr<conn>;

// One event of a running request as Execute emitted it (kind "loading", "columns", "rows", ...).
struct envelope {
  std::uint64_t run = 0;
  std::uint64_t session = 0;
  std::string kind{};
  int set = 0;
  std::vector<db::Column> columns{};
  std::vector<db::Row> rows{};
};

// A finished request, profile action, agent turn or gateway call of one tab. `run` tells the
// current request's completion from a cancelled one's late one.
struct completion {
  connRef c{};
  std::uint64_t run = 0;
  int action = 0;
  int tab = 0;
  int mode = 0;
  db::Response result{};
  std::string connection{};  // the request's path in its saved form; empty when unreadable
  std::string workspaceID{};
  bool refresh = false;
  std::string label{};  // a profile connect's environment text
  bool reload = false;
  bool fetchMore = false;  // the run was a fetch of more rows (code 44)
  bool profileOnly = false;  // a profile connect that could not build its settings
  std::string notice{};
  // Answers of the browsing tasks: a row count (60), the server's databases (92), the ER
  // diagram (98); each error is absent on success.
  std::int64_t rowCount = 0;
  std::optional<Error> countError{};
  std::vector<std::string> databases{};
  std::optional<Error> databasesError{};
  db::ERGraph erDiagram{};
  std::optional<Error> erError{};
};

}  // namespace vantel::app
