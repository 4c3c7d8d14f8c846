// The audit-export action: the audit log copied next to the user's downloads under a new,
// dated name ("vantel-audit-yyyymmdd-hhmmss.csv" or ".jsonl"), never over an existing file.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::store {

// The audit log as the export sees it: its own file and its copy into a new file.
class auditSource {
 public:
  virtual ~auditSource() = default;
  [[nodiscard]] virtual std::filesystem::path Path() const = 0;
  // Writes every entry to a new file at `output` as "csv" or "jsonl"; the number of entries.
  [[nodiscard]] virtual Result<std::int64_t> Export(const std::filesystem::path& output,
                                                    std::string_view format) = 0;
};

// "Downloads" in `home` when that folder exists, else `home`, with the dated name for the
// local time `now` and the format.
[[nodiscard]] std::filesystem::path auditExportPath(const std::filesystem::path& home,
                                                    std::time_t now, std::string_view format);

// The sentence that tells an export's outcome, and whether the file was written.
struct auditExport {
  std::string Text;
  bool Exported = false;
};

// Exports `log` (null in demo mode) as `format` and tells the outcome, success or failure.
[[nodiscard]] auditExport exportAudit(auditSource* log, std::string_view format);

}  // namespace vantel::store
