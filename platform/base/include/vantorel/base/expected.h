// A value or the error that stopped it. The one way failures travel between components:
// nothing throws across a facade.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace vnt {

// Wraps an error so that an Expected whose value type could also be built from the error
// still knows which side is meant.
template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T,
            std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                 !std::is_same_v<std::decay_t<U>, Expected> &&
                                 !std::is_same_v<std::decay_t<U>, E>,
                             int> = 0>
  Expected(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}
  template <class G>
  Expected(Unexpected<G> wrapped) : state_(std::in_place_index<1>, std::move(wrapped.error)) {}

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(state_));
  }
  E& error() & {
    assert(!has_value());
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!has_value());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(state_));
  }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> state_;
};

// Success without a value.
struct Ok {};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  Expected(Ok) {}
  Expected(E error) : error_(std::move(error)), failed_(true) {}
  template <class G>
  Expected(Unexpected<G> wrapped) : error_(std::move(wrapped.error)), failed_(true) {}

  bool has_value() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const { assert(has_value()); }

  E& error() & {
    assert(failed_);
    return error_;
  }
  const E& error() const& {
    assert(failed_);
    return error_;
  }
  E&& error() && {
    assert(failed_);
    return std::move(error_);
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace vnt

// Returns the error of a failed Expected from the enclosing function, which must return an
// Expected (or Result) with the same error type.
#define VNT_TRY_VOID(expr)                          \
  do {                                              \
    auto vnt_try_result_ = (expr);                  \
    if (!vnt_try_result_)                           \
      return std::move(vnt_try_result_).error();    \
  } while (false)

#define VNT_CONCAT_INNER_(a, b) a##b
#define VNT_CONCAT_(a, b) VNT_CONCAT_INNER_(a, b)

// VNT_TRY(auto x, expr): binds the value of a successful Expected, or returns its error.
#define VNT_TRY(decl, expr) VNT_TRY_IMPL_(VNT_CONCAT_(vnt_try_, __LINE__), decl, expr)
#define VNT_TRY_IMPL_(tmp, decl, expr)   \
  auto tmp = (expr);                     \
  if (!tmp)                              \
    return std::move(tmp).error();       \
  decl = std::move(tmp).value()
