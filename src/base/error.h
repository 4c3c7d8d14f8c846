// Errors as values: Error carries a message, an optional cause and an identity for Is checks;
// Result<T> is std::expected<T, Error>. Errors never travel as exceptions across libraries.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vantel {

// The identity of a family of errors, compared by address (like a Go sentinel error). Define
// one as `inline constexpr ErrorKind kNotFound{"not found"};` in a header; its name is the
// message an error of that kind carries when made without one of its own.
struct ErrorKind {
  const char* name;
};

class Error {
 public:
  Error() = default;  // an empty error; only for containers, never returned as a failure

  // A new error with a message and no identity.
  explicit Error(std::string message) : message_(std::move(message)) {}

  // An error of a kind, with the kind's name as its message or with a message of its own.
  static Error Of(const ErrorKind& kind) { return Error(kind.name, &kind, nullptr); }
  static Error Of(const ErrorKind& kind, std::string message) {
    return Error(std::move(message), &kind, nullptr);
  }

  // An error of a kind with a message of its own that keeps cause for Is and Cause.
  static Error Of(const ErrorKind& kind, std::string message, Error cause) {
    return Error(std::move(message), &kind, std::make_shared<const Error>(std::move(cause)));
  }

  // A new error whose message is `context + ": " + cause.message()`, keeping cause for Is and
  // Cause (Go's fmt.Errorf("context: %w", cause)).
  static Error Wrap(std::string_view context, Error cause) {
    std::string text(context);
    text += ": ";
    text += cause.message_;
    return Error(std::move(text), nullptr, std::make_shared<const Error>(std::move(cause)));
  }

  // A new error with its own full message that still answers Is for cause's identities.
  static Error WithCause(std::string message, Error cause) {
    return Error(std::move(message), nullptr, std::make_shared<const Error>(std::move(cause)));
  }

  const std::string& message() const { return message_; }
  const ErrorKind* kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any cause in its chain has the given identity.
  bool Is(const ErrorKind& kind) const {
    for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
      if (e->kind_ == &kind) return true;
    }
    return false;
  }

 private:
  Error(std::string message, const ErrorKind* kind, std::shared_ptr<const Error> cause)
      : message_(std::move(message)), kind_(kind), cause_(std::move(cause)) {}

  std::string message_;
  const ErrorKind* kind_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// The failure side of a Result: `return Fail("bad input");` or `return Fail(std::move(err));`.
inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(const char* message) {
  return std::unexpected<Error>(Error(std::string(message)));
}
inline std::unexpected<Error> Fail(const ErrorKind& kind) {
  return std::unexpected<Error>(Error::Of(kind));
}

// A successful Status.
inline Status Ok() { return {}; }

}  // namespace vantel

// Propagates a failure: `VANTEL_TRY(auto rows, ReadRows(ctx));` or `VANTEL_TRY_STATUS(Flush());`.
#define VANTEL_CONCAT_INNER(a, b) a##b
#define VANTEL_CONCAT(a, b) VANTEL_CONCAT_INNER(a, b)
#define VANTEL_TRY_IMPL(tmp, decl, expr)                             \
  auto tmp = (expr);                                                 \
  if (!tmp.has_value()) return std::unexpected(std::move(tmp).error()); \
  decl = std::move(tmp).value()
#define VANTEL_TRY(decl, expr) VANTEL_TRY_IMPL(VANTEL_CONCAT(vantel_try_, __LINE__), decl, expr)
#define VANTEL_TRY_STATUS(expr)                                                      \
  do {                                                                               \
    auto vantel_try_status = (expr);                                                 \
    if (!vantel_try_status.has_value())                                              \
      return std::unexpected(std::move(vantel_try_status).error());                  \
  } while (0)
