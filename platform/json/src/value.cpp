/*
 * Builds, searches and edits JSON values held in one variant, and turns them into compact text. A
 * null becomes an object or an array on the first write to it; a value of another kind is not
 * converted, and std::get throws std::bad_variant_access. Lookups and edits by key share the
 * object's key order: lower_bound finds the place for a new member, while append_in_order relies
 * on its caller for that order. dump first estimates the length of the text, then has a Writer
 * fill the reserved buffer.
 */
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

// Integers are converted, and those beyond 2^53 may be rounded. A kind that is not a number
// reaches std::get<double>, which throws.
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

// Looking up a missing key through this operator adds it with a null value; find leaves the object
// unchanged.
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

// The key goes in at the end without a search here, so it must sort after those present.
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

namespace {

std::size_t digits(uint64_t n) {
  std::size_t count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// The length of the compact text, exact where no string needs escaping (a float counts as
// its longest form): a large document is written into one buffer, not grown through copies
// whose freeing makes the allocator give memory back and take it again. Containers deeper
// than the writer goes count as the null it writes for them.
std::size_t compact_size(const Value& v, int depth) {
  switch (v.kind()) {
    case Value::Kind::Null: return 4;
    case Value::Kind::Boolean: return v.as_bool() ? 4 : 5;
    case Value::Kind::Unsigned: return digits(v.as_unsigned());
    // Unsigned subtraction gives the magnitude even for the lowest int64_t, whose own negation
    // would overflow: -42 becomes 42, two digits and a sign, so 3.
    case Value::Kind::Signed: return 1 + digits(0 - static_cast<uint64_t>(v.as_signed()));
    case Value::Kind::Float: return 24;
    case Value::Kind::String: return v.as_string().size() + 2;
    case Value::Kind::Array: {
      if (depth >= kMaxNesting) return 4;
      std::size_t size = 2 + (v.size() ? v.size() - 1 : 0);
      for (const Value& element : v.as_array()) size += compact_size(element, depth + 1);
      return size;
    }
    case Value::Kind::Object: {
      if (depth >= kMaxNesting) return 4;
      // Braces and commas first, then 3 per member for two quotation marks and a colon: {"a":1}
      // counts 2 + 0 + 1 + 3 + 1 = 7.
      std::size_t size = 2 + (v.size() ? v.size() - 1 : 0);
      for (const Member& member : v.as_object())
        size += member.key.size() + 3 + compact_size(member.value, depth + 1);
      return size;
    }
  }
  return 0;
}

}  // namespace

std::string Value::dump() const {
  Writer w;
  w.text().reserve(compact_size(*this, 0));
  w.value(*this);
  return w.take();
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

}  // namespace vnt::json
