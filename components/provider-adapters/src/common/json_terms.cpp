#include "common/json_terms.h"

#include <utility>

#include "vantorel/provider-adapters/records.h"

namespace vnt::provider_adapters {

const json::Value& member_of(const json::Value& value, std::string_view key) {
  static const json::Value null_value;
  const json::Value* found = value.find(key);
  return found ? *found : null_value;
}

std::optional<std::string> string_member(const json::Value& value, std::string_view key) {
  const json::Value& m = member_of(value, key);
  if (!m.is_string()) return std::nullopt;
  return m.as_string();
}

std::optional<uint64_t> unsigned_member(const json::Value& value, std::string_view key) {
  const json::Value& m = member_of(value, key);
  if (m.kind() != json::Value::Kind::Unsigned) return std::nullopt;
  return m.as_unsigned();
}

std::optional<bool> bool_member(const json::Value& value, std::string_view key) {
  const json::Value& m = member_of(value, key);
  if (!m.is_bool()) return std::nullopt;
  return m.as_bool();
}

const json::Value::Array& elements_of(const json::Value& value) {
  static const json::Value::Array none;
  return value.is_array() ? value.as_array() : none;
}

std::optional<uint64_t> parse_plain_decimal(std::string_view text, uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (n > (max - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

void set_full_name(ProviderRepository& repository, std::string full_name) {
  repository.full_name = std::move(full_name);
  const auto slash = repository.full_name.rfind('/');
  if (slash == std::string::npos) {
    repository.namespace_.clear();
    repository.name = repository.full_name;
  } else {
    repository.namespace_ = repository.full_name.substr(0, slash);
    repository.name = repository.full_name.substr(slash + 1);
  }
}

Person person_named(std::optional<std::string> login) {
  Person person;
  person.name = login ? std::move(*login) : std::string(kUnknownAuthor);
  return person;
}

bool is_suggestion_body(std::string_view body) {
  return body.find(kSuggestionMarker) != std::string_view::npos;
}

}  // namespace vnt::provider_adapters
