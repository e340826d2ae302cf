#include "vantorel/provider-adapters/records.h"

#include <string>

#include "common/json_terms.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"

namespace vnt::provider_adapters {

Result<json::Value> parse_provider_json(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed)
    return provider_unreachable_error("invalid JSON from provider: " + parsed.error().message);
  return std::move(*parsed);
}

Result<std::string> required_json_string(const json::Value& value, std::string_view key) {
  if (auto text = string_member(value, key)) return std::move(*text);
  return provider_unreachable_error("missing field \"" + std::string(key) +
                                    "\" in provider response");
}

namespace {

std::vector<std::string> collect_texts(const json::Value::Array& elements, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& element : elements)
    if (auto text = string_member(element, key)) out.push_back(std::move(*text));
  return out;
}

}  // namespace

std::vector<std::string> collect_logins(const json::Value::Array& elements) {
  return collect_texts(elements, "login");
}
std::vector<std::string> collect_full_paths(const json::Value::Array& elements) {
  return collect_texts(elements, "full_path");
}
std::vector<std::string> collect_names(const json::Value::Array& elements) {
  return collect_texts(elements, "name");
}

std::string percent_encode_path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                      byte == '_' || byte == '~';
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace vnt::provider_adapters
