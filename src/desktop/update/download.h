// The download of a signed archive into a file: its size checked while it streams and its
// SHA-256 at the end, for update archives and engine archives alike (`noun` words the texts).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/context.h"
#include "base/error.h"
#include "base/http_client.h"
#include "desktop/update/get.h"
#include "desktop/update/manifest.h"

namespace vantel::desktop::update {

// Called after each chunk with (bytes received so far, archive size).
using progressFn = std::function<void(std::int64_t received, std::int64_t size)>;

// Fetches archive.URL through `get` into `file` (created anew, mode 0600). The bytes are hashed
// and written as they arrive; the first chunk that takes the total past archive.Size ends the
// download unwritten. Failures: "could not download the <thing>: %w", "the <thing> download is
// larger than the signed <manifest> says; it was discarded", "the <thing>'s SHA-256 %s does not
// match the signed <manifest>; it was discarded" (the computed value), "the <thing> download is
// incomplete; it was discarded", "the <thing> download failed: %w". The file is closed on every
// way out; removing it after a failure is the caller's task.
[[nodiscard]] Status download(const Context& ctx, const HttpClient& client, const noun& what,
                              const Archive& archive, const std::filesystem::path& file,
                              const progressFn& progress = nullptr);

}  // namespace vantel::desktop::update
