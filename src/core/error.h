// Failures that cross module boundaries: an Error with a message, and a
// Result<T> holding either a value or an Error.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace skill {

struct Error {
  std::string Message;
};

// Wraps `cause` under a context text: the context comes first, then the
// cause's message, as "%w" formats need ("读取 js_script_path 失败: " + cause).
inline Error wrapError(const std::string& context, const Error& cause) {
  return Error{context + cause.Message};
}

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// For operations that produce nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status okStatus() { return Unit{}; }

}  // namespace skill
