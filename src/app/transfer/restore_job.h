// The restore dialog seen from the driver: the review texts of an inspected dump file, and the
// job record a running restore updates on the request worker while the UI thread shows its
// progress, its final message and the text of its audit entry.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "app/transfer/transfer.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/transfer/restore.h"

namespace vantel::db {
class Workspace;
}

namespace vantel::app {}  // namespace vantel::app
