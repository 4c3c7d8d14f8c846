// Feeds arbitrary bytes to the readers of profiles.json and of a shared project.json. Whatever
// decodes must encode to bytes that decode again to the same encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "stores/profile_codec.h"

using namespace vantel::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!vantel::ValidUTF8(bytes)) return 0;  // the file readers refuse these before decoding
  if (auto doc = detail::decodeProfiles(bytes)) {
    (void)validateOrganization(doc->groups, doc->meta);
    for (const auto& p : doc->profiles) (void)validateSavedProfile(p);
    const std::string first = detail::encodeProfiles(doc->profiles, doc->groups, doc->meta);
    auto again = detail::decodeProfiles(first);
    if (!again || detail::encodeProfiles(again->profiles, again->groups, again->meta) != first) {
      std::abort();
    }
  }
  if (auto file = detail::decodeProjectFile(bytes)) {
    const std::string first = detail::encodeProjectFile(*file);
    auto again = detail::decodeProjectFile(first);
    if (!again || detail::encodeProjectFile(*again) != first) std::abort();
  }
  return 0;
}
