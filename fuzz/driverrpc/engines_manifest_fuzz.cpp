// A fetched engines manifest envelope, and the same bytes decoded and validated as if they were
// a signed payload (no trusted key lets anything through the signature step).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/update/manifest.h"
#include "driverrpc/engines_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)rpc::VerifyEngines(bytes, {});
  (void)desktop::Verify(bytes, {});
  if (auto m = rpc::DecodeEnginesManifest(bytes)) (void)m->validate();
  return 0;
}
