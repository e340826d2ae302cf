#include "vantorel/json/value.h"

#include <algorithm>

#include "vantorel/json/json.h"

namespace vnt::json {
Value Value::object() {
  Value v;
  v.data_ = Object{};
  return v;
}

bool Value::is_number() const {
  Kind k = kind();
  return k == Kind::Unsigned || k == Kind::Signed || k == Kind::Float;
}

double Value::as_double() const {
  switch (kind()) {
    case Kind::Unsigned: return static_cast<double>(as_unsigned());
    case Kind::Signed: return static_cast<double>(as_signed());
    default: return std::get<double>(data_);
  }
}

const Value::Object& Value::as_object() const { return std::get<Object>(data_); }

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& object = as_object();
  auto it = object.find(key);
  return it != object.end() ? &it->value : nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::operator[](std::string_view key) {
  if (is_null()) data_ = Object{};
  Object& object = std::get<Object>(data_);
  auto at = object.lower_bound(key);
  if (at == object.end() || at->key != key) at = object.insert(at, Member{std::string(key), Value()});
  return at->value;
}

Value& Value::set(std::string_view key, Value value) {
  Value& slot = (*this)[key];
  slot = std::move(value);
  return slot;
}

bool Value::erase(std::string_view key) {
  if (!is_object()) return false;
  Object& object = std::get<Object>(data_);
  auto it = object.find(key);
  if (it == object.end()) return false;
  object.erase(it);
  return true;
}

void Value::append_in_order(std::string_view key, Value value) {
  if (is_null()) data_ = Object{};
  Object& object = std::get<Object>(data_);
  object.insert(object.end(), Member{std::string(key), std::move(value)});
}

void Value::push_back(Value element) {
  if (is_null()) data_ = Array{};
  std::get<Array>(data_).push_back(std::move(element));
}

std::size_t Value::size() const {
  if (is_array()) return as_array().size();
  if (is_object()) return as_object().size();
  return 0;
}

std::string Value::dump() const {
  Writer w;
  w.value(*this);
  return w.take();
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

}  // namespace vnt::json
