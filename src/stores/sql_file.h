// SQL files of the user: a draft opened from or saved to a ".sql" file. A save never leaves a
// half-written file under the chosen name: a new file is created exclusively, an existing one
// is replaced only when the user allowed it, through a temporary file and a rename.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantel::store {

// The largest SQL file that opens (32 MiB).
inline constexpr std::uint64_t kSQLFileMaxBytes = 33'554'432;

struct sqlFileResult {
  std::string text;     // the text read (open only), without a leading byte-order mark
  std::string message;  // the sentence for the user; empty on success
};

// Opens `path` (save false) or writes `text` to it (save true; `replace` allows replacing an
// existing file). Every refusal and failure is told by the message.
[[nodiscard]] sqlFileResult sqlFile(std::string_view path, std::string_view text, bool save,
                                    bool replace);

}  // namespace vantel::store
