// Running a reviewed CSV import: the plan of the mapping, the multi-row INSERT statements it
// runs, the review text and the run itself on the write session with its progress counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/transfer/import_csv.h"

namespace vantel::db {

struct ImportPlan {
  std::string Table;  // the target table identity
  std::string Path;
  CSVOptions Options;
  int Fields = 0;                    // fields per record, as the preview found them
  std::vector<int> Source;           // per target column: the CSV field that feeds it
  std::vector<std::string> Columns;  // target column names, in INSERT order
  int Batch = 0;                     // the user's rows per INSERT
  bool KeepBatches = false;          // commit after each INSERT

  [[nodiscard]] Status validate() const;
  [[nodiscard]] int rowsPerStatement(std::string_view dialect, std::string_view prefix) const;
};

// Counters of a running import, read by the user interface while it runs.
struct ImportProgress {
  std::atomic<int64_t> Rows{0};       // rows inserted by the statements executed so far
  std::atomic<int64_t> Committed{0};  // rows committed so far
  std::atomic<int64_t> Bytes{0};      // bytes of the file read so far
};

struct reviewedImport {
  std::string SQL;
  int Rows = 0;  // rows per INSERT
};

// A batch is sent early once its values pass this many bytes (8 MiB).
inline constexpr int64_t kImportBatchBytes = int64_t{8} << 20;

// "INSERT INTO <table> (<columns>) VALUES ".
[[nodiscard]] Result<std::string> insertPrefix(const Client& client, const ImportPlan& plan);
// The prefix and `rows` groups of `columns` placeholders, numbered across the statement.
[[nodiscard]] std::string insertSQL(const Client& client, std::string_view prefix, int rows,
                                    int columns);

[[nodiscard]] Result<reviewedImport> reviewImport(const Client& client, const ImportPlan& plan);
// Runs the plan on `writer` (null when Writing mode is off); `progress` may be null.
[[nodiscard]] Status importCSV(const Context& ctx, const Client& client,
                               const std::shared_ptr<Session>& writer, ImportProgress* progress,
                               const ImportPlan& plan);

// The same on the workspace's client and write session.
[[nodiscard]] Result<reviewedImport> ImportReview(Workspace& ws, const ImportPlan& plan);
[[nodiscard]] Status ImportCSV(const Context& ctx, Workspace& ws, ImportProgress* progress,
                               const ImportPlan& plan);

}  // namespace vantel::db
