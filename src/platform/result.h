// The one way a step reports failure: a Result holds either the value it
// made or the Error that stopped it. Callers must look (nodiscard), and
// QB_TRY passes an error up without an if at every call.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qb {

// What went wrong. code is the failing layer's own number (an errno, a DOS
// error code, a catalog status), for callers that choose by it; message is
// the text a user is shown, empty where the caller words it.
struct Error {
  int code = 0;
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::decay_t<T>, Error>, "a Result does not hold an Error value");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T ValueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }
  T ValueOr(T fallback) && { return ok() ? std::move(value()) : std::move(fallback); }

  // The error; only when !ok().
  const Error& error() const { return std::get<1>(state_); }
  Error&& TakeError() { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// A step that makes no value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  Error&& TakeError() { return std::move(error_); }

 private:
  bool failed_ = false;
  Error error_;
};

using Status = Result<void>;

inline Status Ok() { return {}; }
inline Error Fail(int code, std::string message = {}) { return Error{code, std::move(message)}; }

}  // namespace qb

// Returns the error of expr from the enclosing function when it failed.
#define QB_TRY(expr)                                    \
  do {                                                  \
    if (auto qbTryResult = (expr); !qbTryResult.ok()) { \
      return qbTryResult.TakeError();                   \
    }                                                   \
  } while (false)

// Declares var as the value of expr, or returns its error from the
// enclosing function.
#define QB_TRY_ASSIGN(var, expr) QB_TRY_ASSIGN_IMPL(var, expr, QB_TRY_NAME(__LINE__))
#define QB_TRY_NAME(line) QB_TRY_NAME_JOIN(qbTryValue, line)
#define QB_TRY_NAME_JOIN(a, b) a##b
#define QB_TRY_ASSIGN_IMPL(var, expr, tmp) \
  auto tmp = (expr);                       \
  if (!tmp.ok()) return tmp.TakeError();   \
  var = std::move(tmp).value()
