// Result<T>: a value or one error text; the core's way of passing failures across layers.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvel {

// The failure side of a Result: one human-readable text.
struct Err {
  std::string text;
};

// Err converts implicitly to a Result of whatever type the function returns, so a failing path can
// end with return fail(text).
inline Err fail(std::string text) { return Err{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err err) : v_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Needs ok() to be true: std::get throws std::bad_variant_access while the error is held, also
  // through the arrow and star operators.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  // Moves the text out so it can be returned as a Result of another type; ok() stays false
  // afterwards.
  Err take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Err> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Err err) : err_(std::move(err.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return err_; }
  Err take_error() && { return Err{std::move(err_)}; }

 private:
  std::string err_;
  // Kept apart from the text so that a failure with an empty text, or one emptied by take_error(),
  // still counts as a failure.
  bool failed_ = false;
};

}  // namespace korvel
