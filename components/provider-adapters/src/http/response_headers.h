// Readings of the provider answer's headers that the client acts on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vnt::provider_adapters {

// The URL inside the angle brackets of the first entry of a "Link" value that holds the
// exact text rel="next"; none when no entry does, or when that entry lacks its brackets
// (later entries are not looked at).
std::optional<std::string> parse_next_link(std::string_view link);

// "Retry-After" as seconds: an optional '+' and ASCII digits only, within 64 bits; an
// HTTP date or anything else is none.
std::optional<uint64_t> parse_retry_after(std::string_view value);

// Whether "X-RateLimit-Remaining" says nothing is left: a decimal of the same form within 32
// bits that equals 0 ("+0" and "000" do; "-0" does not).
bool rate_limit_exhausted(std::string_view value);

}  // namespace vnt::provider_adapters
