// A generic JSON value: what error details and other free-form data hold. An object keeps
// each key once, its members in ascending byte order of the key, and is written in that
// order; so two equal values always give the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <set>
#include <variant>
#include <vector>

namespace vnt::json {

struct Member;

// Orders object members by key; also compares a member with a bare key.
struct MemberLess {
  using is_transparent = void;
  template <class M>
  static std::string_view key_of(const M& member) {
    return member.key;
  }
  static std::string_view key_of(std::string_view key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return key_of(a) < key_of(b);
  }
};

class Value {
 public:
  enum class Kind { Null, Boolean, Unsigned, Signed, Float, String, Array, Object };
  using Array = std::vector<Value>;
  // Ordered by key, keys unique, so that building an object of n members in any order costs
  // n·log n; change it only through the member functions below.
  using Object = std::set<Member, MemberLess>;

  // Defined below Member, which must be complete first.
  Value();
  Value(std::nullptr_t);
  Value(bool b);
  template <class I,
            std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  Value(I number);
  Value(double number);
  Value(std::string text);
  Value(std::string_view text);
  Value(const char* text);
  Value(Array elements);

  static Value array();
  static Value object();

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Boolean; }
  bool is_number() const;
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors assert the kind.
  bool as_bool() const { return std::get<bool>(data_); }
  uint64_t as_unsigned() const { return std::get<uint64_t>(data_); }
  int64_t as_signed() const { return std::get<int64_t>(data_); }
  double as_double() const;  // any number
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const;

  // Objects. `find` returns nullptr when the key is absent or this is no object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Inserts or replaces the member; a null value becomes an empty object first.
  Value& set(std::string_view key, Value value);
  // Returns the member, inserting null when absent; a null value becomes an object first.
  Value& operator[](std::string_view key);
  bool erase(std::string_view key);
  // Inserts a member whose key is not held yet; when the key sorts after every key held, no
  // search is made. Keys in any other order still end up in their place.
  void append_in_order(std::string_view key, Value value);

  // Arrays: a null value becomes an empty array first.
  void push_back(Value element);

  // Elements of an array or members of an object; 0 for other kinds.
  std::size_t size() const;

  // Compact text: no white space, object members in key order, strings escaped as every
  // JSON text of the system is, finite floats in their shortest form (1.5, 3.0, 1e20),
  // non-finite floats as null.
  std::string dump() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object>
      data_;
};

struct Member {
  std::string key;
  // The order of an object depends on the key alone, so the value may change in place.
  mutable Value value;
  friend bool operator==(const Member&, const Member&) = default;
};


inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : data_(b) {}
template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int>>
Value::Value(I number) {
  if constexpr (std::is_signed_v<I>) {
    if (number < 0) {
      data_ = static_cast<int64_t>(number);
      return;
    }
  }
  data_ = static_cast<uint64_t>(number);
}
inline Value::Value(double number) : data_(number) {}
inline Value::Value(std::string text) : data_(std::move(text)) {}
inline Value::Value(std::string_view text) : data_(std::string(text)) {}
inline Value::Value(const char* text) : data_(std::string(text)) {}
inline Value::Value(Array elements) : data_(std::move(elements)) {}
inline Value Value::array() { return Value(Array{}); }

}  // namespace vnt::json
