// Feeds arbitrary bytes to the workspace.json decoder and the open-time checks. Whatever
// decodes must encode to bytes that decode again to the same encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "stores/workspace_codec.h"
#include "stores/workspace_store.h"
#include "stores/workspace_validate.h"

using namespace vantel::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!vantel::ValidUTF8(bytes)) return 0;  // the file reader refuses these before decoding
  auto state = decodeWorkspace(bytes);
  if (!state) return 0;
  std::string first = encodeWorkspace(*state);
  auto again = decodeWorkspace(first);
  if (!again || encodeWorkspace(*again) != first) std::abort();

  workspaceOpenOptions options;
  options.savedLocator = [](std::string_view locator) -> vantel::Result<std::string> {
    return std::string(locator);
  };
  (void)checkWorkspace(*state, options);
  return 0;
}
