/*
 * Picks a dated path under the home folder, has the audit source copy itself there, and turns the
 * outcome into a sentence for the user.
 */
#include "stores/audit_download.h"

#include <fmt/format.h>

#include <system_error>

#include "base/home.h"

namespace vantel::store {

namespace fs = std::filesystem;

fs::path auditExportPath(const fs::path& home, std::time_t now, std::string_view format) {
  std::error_code ec;
  // With the error_code overload, a Downloads that is missing or cannot be examined means `home`
  // instead of an exception.
  fs::path dir = fs::is_directory(home / "Downloads", ec) ? home / "Downloads" : home;
  std::tm local{};
  ::localtime_r(&now, &local);
  // 14:05:09 on 1 March 2025 gives "20250301-140509", 15 characters and the NUL.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return dir / fmt::format("vantel-audit-{}.{}", stamp, format);
}

auditExport exportAudit(auditSource* log, std::string_view format) {
  if (log == nullptr)
    return {"Nothing is recorded in demo mode, so there is no audit log to export."};
  std::string home = homeDirectory();
  if (home.empty()) return {"Audit log not exported: the home folder cannot be found"};
  fs::path output = auditExportPath(home, std::time(nullptr), format);
  auto n = log->Export(output, format);
  if (!n) return {"Audit log not exported: " + n.error().message()};
  return {fmt::format("Exported {} audit log entries to {}. The log itself stays at {}.", *n,
                      output.string(), log->Path().string()),
          true};
}

}  // namespace vantel::store
