// Two small tables of behaviour several features share: the native file dialog's options for
// each file-picker purpose of the screens, and the database name inside a connection URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "desktop/filepicker/filepicker.h"

namespace vantel::app {

// The longest database name a URL takes, exclusive (bytes).
inline constexpr size_t kMaxDatabaseName = 256;

// The dialog for `purpose` (1 to 12, as the screens number them) starting at `current`, with
// the filters ordered by the format hint; none for an unknown purpose.
[[nodiscard]] std::optional<desktop::filepicker::Options> pickOptions(int purpose,
                                                                      std::string_view current,
                                                                      std::string_view format);

// `url` with its database replaced by `name`; user, password, host, port and query stay.
[[nodiscard]] Result<std::string> switchURLDatabase(std::string_view url, std::string_view name);

// The database name of `url`; empty when it does not parse or names none.
[[nodiscard]] std::string urlDatabaseName(std::string_view url);

}  // namespace vantel::app
