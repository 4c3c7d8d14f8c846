// The converter behind audit::Log::Export: audit log lines in, CSV or JSON lines out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "desktop/logs/log_files.h"

namespace vantel::desktop::audit {

// What a conversion did: the entries written and, when it stopped early or an output write
// failed, why (the reading's and the CSV writer's errors together).
struct Exported {
  std::int64_t entries = 0;
  std::optional<vantel::Error> error;
};

// Reads log lines from `in` and writes them to `out` as `format` ("csv" or "jsonl"). Empty lines
// are skipped; a line that is not a valid entry stops it with "audit log line %d is not a valid
// entry; nothing was exported" (counting non-empty lines from 1).
[[nodiscard]] Exported exportEntries(logs::ByteReader& in, logs::ByteWriter& out,
                                     std::string_view format);

}  // namespace vantel::desktop::audit
