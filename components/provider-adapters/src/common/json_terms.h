// The lenient member readers of provider answers: a member counts only when it has the
// right JSON type; looking into something that is not an object finds nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/json/value.h"
#include "vantorel/provider-adapters/pull_requests.h"
#include "vantorel/provider-adapters/records.h"

namespace vnt::provider_adapters {

// The member, or JSON null when it is absent or `value` is no object.
const json::Value& member_of(const json::Value& value, std::string_view key);
// A JSON string.
std::optional<std::string> string_member(const json::Value& value, std::string_view key);
// A JSON number written as a non-negative integer (no fraction, no exponent) within 64 bits.
std::optional<uint64_t> unsigned_member(const json::Value& value, std::string_view key);
std::optional<bool> bool_member(const json::Value& value, std::string_view key);
// The elements of an array value; empty for any other value.
const json::Value::Array& elements_of(const json::Value& value);

// An optional '+' and ASCII digits only, no overflow beyond `max`.
std::optional<uint64_t> parse_plain_decimal(std::string_view text, uint64_t max = UINT64_MAX);

// Sets the full name and splits it at its last '/' into namespace and name (no '/': all name).
void set_full_name(ProviderRepository& repository, std::string full_name);

// A person known only by a login; "unknown" when there is none.
Person person_named(std::optional<std::string> login);

// The body proposes a change.
bool is_suggestion_body(std::string_view body);

}  // namespace vnt::provider_adapters
