// The request a tab (or an agent tool) hands to its workspace and the response it gets back.
// Plain values: copy or move freely. A Response carries its result set by inheritance, so it
// can be passed wherever a ResultSet is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/records.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// A cell-driven exploration of a table: Mode "equal", "exclude", "column" or "distinct".
struct Exploration {
  std::string Mode;
  db::Column Column;  // the selected cell's column; only its Name is read
  Cell Value;
};

// Byte offsets in a request's Query; equal offsets are a caret without a selection.
struct Selection {
  long Anchor = 0;
  long Caret = 0;
};

struct Request {
  std::string Action;    // the request word ("connect", "browse", "query", ...)
  std::string Path;      // file path or URL locator ("connect", "restore")
  std::string Table;     // table identity as the catalog lists it
  std::string Query;     // draft text, or one statement for tool reads
  std::string Filter;    // WHERE text of a browse
  bool Refresh = false;  // bypass the dataset cache and read afresh
  int Page = 0;          // 0-based table page
  std::string OrderColumn;
  bool OrderDescending = false;
  std::optional<db::Exploration> Exploration;  // "build"
  db::Selection Selection;
  bool WriteMode = false;  // "write_mode": true opens the writer, false closes it
  ParamValues Params;
  bool InTransaction = false;  // the screens believe a transaction is open
  std::shared_ptr<db::Tunnel> Tunnel;
  std::shared_ptr<db::AWSAuth> Auth;
  int64_t Timeout = 0;  // query timeout in whole seconds; 0 = unset
  int RowLimit = 0;     // 1..100,000; 1,000 when 0 or less
  int Limit = 0;        // row limit of a fetch-more run, at most 100,000
  PoolSettings Pool;
  bool Tool = false;  // a read made by an agent or gateway tool (at most 10,000 rows)
};

// The rows a table page holds, and one more read to learn whether another page exists.
inline constexpr int kTablePageRows = 200;
inline constexpr int kTablePageRead = kTablePageRows + 1;

// The page part of a browsed table's response.
struct TablePage {
  int Page = 0;
  int Size = kTablePageRows;
  bool HasNext = false;  // a further row existed past this page
  std::string Filter;
  std::string OrderColumn;
  bool OrderDescending = false;
  std::string OrderNote;
  std::vector<std::string> Key;  // the columns that identify a row; empty when none is known
  bool Keyset = false;           // read by a keyset seek instead of an offset

  // {"page","size","has_next","filter","order_column","order_descending","order_note",
  // "key"? (left out when empty),"keyset"? (left out when false)}
  [[nodiscard]] std::string MarshalJSON() const {
    std::string out = "{\"page\":" + std::to_string(Page) + ",\"size\":" + std::to_string(Size) +
                      ",\"has_next\":" + (HasNext ? "true" : "false") + ",\"filter\":";
    AppendGoJSONString(out, Filter);
    out += ",\"order_column\":";
    AppendGoJSONString(out, OrderColumn);
    out += std::string(",\"order_descending\":") + (OrderDescending ? "true" : "false");
    out += ",\"order_note\":";
    AppendGoJSONString(out, OrderNote);
    if (!Key.empty()) {
      out += ",\"key\":[";
      for (size_t i = 0; i < Key.size(); ++i) {
        if (i > 0) out += ',';
        AppendGoJSONString(out, Key[i]);
      }
      out += ']';
    }
    if (Keyset) out += ",\"keyset\":true";
    out += '}';
    return out;
  }
};

struct Response : ResultSet {
  std::string Database;  // display name of the database
  std::string Dialect;
  std::vector<std::string> Tables;     // catalog names: plain on SQLite, quoted elsewhere
  std::vector<TableIdentity> Catalog;  // one identity per entry of Tables
  bool CatalogLimited = false;
  std::string Table;  // the browsed table
  std::string Query;  // the statement run
  ParamValues Params;
  QuerySummary Summary;
  bool WriteMode = false;  // a writer session exists
  bool Committed = false;
  bool NeedsWrite = false;  // the read-only session refused the statement as a write
  std::string Error;        // ErrorText of the failure; empty on success
  double DurationMS = 0;
  long QueryAt = 0;  // 1-based byte position of the statement in the draft; 0 for none
  long ErrorAt = 0;  // 1-based byte position of the error in the draft; 0 for none
  uint64_t SessionID = 0;
  uint64_t DatasetID = 0;                  // 0 for none
  SystemTime FetchedAt{};                  // zero when not fetched
  std::optional<db::TablePage> TablePage;  // only on a page of a browsed table
  std::string MetadataNote;
  std::string Definition;
  db::Plan Plan;
  std::vector<Reference> References;
  bool AWSLogin = false;                  // the request needs an AWS SSO sign-in
  std::optional<vantel::Error> SSHTrust;  // an SSH host key waits to be trusted
  int64_t Timeout = 0;                    // the connection's query timeout, whole seconds
  int RowLimit = 0;
  std::string LimitNote;
  std::string Status;  // script statement status word
  int64_t Affected = -1;
};

}  // namespace vantel::db
