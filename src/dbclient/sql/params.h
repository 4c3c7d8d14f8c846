// Named statement parameters (":name") and the names a statement mentions. A parameter is a
// colon directly followed by [A-Za-z_][A-Za-z0-9_]*, outside quotes, comments and dollar
// strings, and not right after another colon (so PostgreSQL's "::int" casts and MySQL's ":="
// are no parameters).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::db {

// A named parameter's value: a text, or NULL.
struct ParamValue {
  std::string Text;
  bool Null = false;

  friend bool operator==(const ParamValue&, const ParamValue&) = default;
};
// Parameter name (without the colon) to value; iterates in sorted name order.
using ParamValues = std::map<std::string, ParamValue, std::less<>>;

// The parameter names (without the colon), each once, in order of first use. Text that does not
// tokenize gives the names before the fault.
[[nodiscard]] std::vector<std::string> Params(std::string_view sql, std::string_view dialect);

// A one-line excerpt around the first use of :name (at most 44 bytes before it and 24 after it,
// within its line), for the parameter dialog; empty when the name is not used.
[[nodiscard]] std::string ParamContext(std::string_view sql, std::string_view dialect,
                                       std::string_view name);
inline constexpr size_t kParamContextBefore = 44;
inline constexpr size_t kParamContextAfter = 24;

// The comment block that lists bound values; empty without values.
[[nodiscard]] std::string ParamsNote(const ParamValues& values);

// The statement with each :name use replaced by the dialect's next placeholder ($n, @pn or ?)
// and the values to bind in order (nullopt for NULL). A name without a value fails with
// "fill in a value for :%s".
struct BoundSQL {
  std::string sql;
  std::vector<std::optional<std::string>> args;
};
[[nodiscard]] Result<BoundSQL> bindParams(std::string_view sql, std::string_view dialect,
                                          const ParamValues& values);

// Every identifier-like word outside literals (keywords included) as a chain of parts (a.b.c
// gives a, b, c; quotes removed and doubled quotes undone), and the contents of the string
// literals apart.
struct SQLNameList {
  std::vector<std::vector<std::string>> names;
  std::vector<std::string> literals;
};
[[nodiscard]] Result<SQLNameList> SQLNames(std::string_view sql, std::string_view dialect);

}  // namespace vantel::db
