// Fuzzes the decoding of a tool call's arguments, the JSON text a model writes: decoding either
// refuses the text or fills a record no larger than the text. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sqlagent/records.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<vantel::agent::toolArgs> args = vantel::agent::decodeArgs(text);
  if (!args) return 0;
  check(args->Steps.size() <= size);
  check(args->Tables.size() <= size && args->Columns.size() <= size);
  check(args->SQL.size() <= size && args->Table.size() <= size);
  return 0;
}
