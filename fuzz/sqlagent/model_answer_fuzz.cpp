// Fuzzes the readers of what model servers send: a streamed chat-completions answer fed in
// pieces, the same bytes as a whole answer, and an OpenCode model list. The first byte picks the
// reader and the piece size; the rest is the body. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sqlagent/providers/compat.h"
#include "sqlagent/providers/opencode.h"
#include "sqlagent/providers/stream_lines.h"
#include "sqlagent/text.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

const vantel::agent::compatStep& step() {
  static const vantel::agent::compatStep s = [] {
    vantel::agent::OpenAICompat p;
    auto made = vantel::agent::compatStep::make(p, "", {{"user", "x"}}, {});
    check(made.has_value());
    return std::move(*made);
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::agent;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      compatStep::streamReader reader("host", noUpdate());
      // Small limits, so cut lines and cut bodies are reached too.
      streamLines lines([&](std::string_view line) { return reader.line(line); }, 512, 4096);
      const size_t piece = 1 + data[0] / 3;
      bool ended = false;
      for (size_t at = 0; at < body.size() && !ended; at += piece) {
        ended = !lines.feed(body.substr(at, piece));
      }
      if (!ended) (void)lines.finish();
      if (reader.failure()) break;
      const compatAnswer answer = reader.take();
      check(answer.calls.size() <= 256);
      for (const auto& call : answer.calls) check(call.is_object() && call.contains("function"));
      break;
    }
    case 1: {
      auto answer = step().whole(body, noUpdate());
      if (answer) check(!answer->usage || answer->usage->Input > 0 || answer->usage->Output > 0);
      break;
    }
    default: {
      const vantel::Json list = vantel::Json::parse(body, nullptr, false);
      const auto models = listedModels(list.is_discarded() ? vantel::Json() : list);
      for (size_t i = 0; i < models.size(); ++i) {
        check(!models[i].ID.empty() && models[i].ID.size() <= 128);
        check(models[i].ID.find(' ') == std::string::npos);
        check(!models[i].Name.empty());
        if (i > 0) check(lowerText(models[i - 1].Name) <= lowerText(models[i].Name));
      }
    }
  }
  return 0;
}
