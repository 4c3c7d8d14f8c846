/*
 * Derives the per-user engines directory from the environment, without creating or checking it,
 * and builds the error for an engine that cannot be downloaded.
 */
#include "driverrpc/engines_dir.h"

#include <fmt/format.h>

#include <cstdlib>

namespace vantel::rpc {

Result<std::string> DefaultEnginesDir() {
  std::string cache;
  // An empty variable counts as unset, but a relative one fails without trying HOME. HOME=/home/u
  // gives /home/u/.cache/vantel/engines.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') {
    cache = xdg;
    if (cache[0] != '/') return Fail("path in $XDG_CACHE_HOME is relative");
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      return Fail("neither $XDG_CACHE_HOME nor $HOME are defined");
    }
    if (home[0] != '/') return Fail("path in $HOME is relative");
    cache = std::string(home) + "/.cache";
  }
  return cache + "/vantel/engines";
}

Error DownloadsNotConfigured(std::string_view executable) {
  return Error(fmt::format(
      "engine program {} is not installed and engine downloads are not configured in this build",
      executable));
}

}  // namespace vantel::rpc
