// Kinds of failure of starting a child process that callers word for their users.
#pragma once

#include "base/error.h"

namespace vantel {

// A pipe for the child's standard streams could not be made (out of file descriptors, say);
// nothing was started.
inline constexpr ErrorKind kPipeFailed{"cannot make a pipe"};

}  // namespace vantel
