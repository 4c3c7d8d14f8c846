// A profile turned into the settings of one open: its URL, and the SSH or SSM tunnel and AWS
// sign-in it asks for. Kept beside the routes because it builds them; the connection settings
// themselves (drivers/config.h) know only the tunnel and sign-in interfaces.
#pragma once

#include <string_view>

#include "base/error.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/profile.h"

namespace vantel::db {

// The connection settings of a profile with its secrets (both may be empty). The error names
// the field at fault.
[[nodiscard]] Result<Config> ConfigOf(const Profile& profile, std::string_view password,
                                      std::string_view passphrase);

}  // namespace vantel::db
