// Fuzzes the reading of a model's answer to a described filter: the bytes are the whole answer.
// An accepted answer holds 1 to 12 rules with known operators; a refusal has a message, and an
// error the model wrote comes back cut. Any broken invariant traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlagent/describe_filter.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

class fixedAnswer final : public vantel::agent::Provider {
 public:
  std::string answer;
  vantel::Result<std::string> Turn(const vantel::Context&, std::string_view,
                                   const std::vector<vantel::agent::Message>&,
                                   vantel::agent::Toolbox*,
                                   const vantel::agent::UpdateFunc&) override {
    return answer;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel;
  static const std::vector<std::string_view> ops = {
      "=",  "<>",     "<",       "<=",      ">",           ">=",       "LIKE",        "NOT LIKE",
      "IN", "NOT IN", "BETWEEN", "IS NULL", "IS NOT NULL", "IS EMPTY", "IS NOT EMPTY"};
  fixedAnswer model;
  model.answer.assign(reinterpret_cast<const char*>(data), size);
  db::Column column;
  column.Name = "c";
  column.DatabaseType = "TEXT";
  auto got = agent::DescribeFilter(Context::Background(), model, agent::kAccessSchema, "t",
                                   "sqlite", {column}, "rows");
  if (!got) {
    check(!got.error().message().empty());
    return 0;
  }
  check(!got->Rules.empty() && got->Rules.size() <= 12);
  for (const db::FilterRule& rule : got->Rules) {
    check(std::find(ops.begin(), ops.end(), rule.Op) != ops.end());
  }
  return 0;
}
