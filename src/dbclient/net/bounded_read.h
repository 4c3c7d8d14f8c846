// Bounded reads of the user's small text files (SSH client configuration and key files, AWS
// configuration, credentials and token caches), so that a huge or endless file costs no more
// than the cap.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace vantel::db {

// Reads the first `cap` bytes of the regular file at `path` into `out` (replacing what it held);
// a longer file is cut at the cap without any mark. An open error, or a path that is not a
// regular file (a FIFO, a device, a folder), fails with `out` empty; a read error fails with
// the bytes read before it kept. The file is opened non-blocking, so a FIFO never hangs.
[[nodiscard]] Status readBounded(const std::string& path, std::size_t cap, std::string& out);

}  // namespace vantel::db
