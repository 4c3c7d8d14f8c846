// The CSV import dialog seen from the driver: the request its choices make, the preview pushed
// into it, the review of the INSERT script built from its mapping, and the import's progress
// line and final message. Reading the file and running the INSERTs are the transfer layer's.
// Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/tab_parts.h"
#include "app/transfer/transfer.h"
#include "base/clock.h"
#include "base/error.h"
#include "dbclient/transfer/import_csv.h"
#include "dbclient/transfer/import_run.h"

namespace vantel::db {
class Workspace;
}

namespace vantel::app {

// A review's SQL fits the review dialog's 64 KiB buffer, a final message the dialogs' 2048-byte
// outcome line (each with its terminator).
inline constexpr size_t kReviewSQLBytes = 65'535;
inline constexpr size_t kFinalMessageBytes = 2'047;

// `text` cut to at most `max` bytes on a whole character, with "..." added when it was cut.
[[nodiscard]] std::string shortened(std::string_view text, size_t max);

// The dialog's delimiter index: 0 ",", 1 ";", 2 tab, 3 "|"; any other index is ",".
[[nodiscard]] char32_t importDelimiter(int index);
// The dialog's batch index: 0 100, 1 500, 2 1000, 3 5000 rows; any other index is 1000.
[[nodiscard]] int importBatch(int index);

// Pushes a preview, or the error that ended reading it, into the dialog. The user's mapping
// stays when `next` has the header and the target columns of `previous` (null for none).
void importPreviewToC(const std::optional<Error>& error, const db::CSVPreview* previous,
                      const db::CSVPreview& next);

}  // namespace vantel::app
