/*
 * Reads single header values with no shared state: next-link parsing walks comma-separated
 * entries, while the two numeric readers treat text that does not parse as no answer.
 */
#include "http/response_headers.h"

#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"

namespace vnt::provider_adapters {

std::optional<std::string> parse_next_link(std::string_view link) {
  while (true) {
    const std::size_t comma = link.find(',');
    const std::string_view entry = text::trim_ascii_whitespace(link.substr(0, comma));
    if (entry.find("rel=\"next\"") != std::string_view::npos) {
      const std::size_t open = entry.find('<');
      if (open == std::string_view::npos) return std::nullopt;
      const std::size_t close = entry.find('>', open + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(entry.substr(open + 1, close - open - 1));
    }
    if (comma == std::string_view::npos) return std::nullopt;
    // Reached only when a comma was found; with npos, comma + 1 would wrap to 0, remove nothing
    // and loop forever.
    link.remove_prefix(comma + 1);
  }
}

std::optional<uint64_t> parse_retry_after(std::string_view value) {
  return text::parse_unsigned<uint64_t>(value);
}

bool rate_limit_exhausted(std::string_view value) {
  const auto remaining = text::parse_unsigned<uint32_t>(value);
  return remaining && *remaining == 0;
}

}  // namespace vnt::provider_adapters
