/*
 * Looks up an operation parameter by key and reads it as trimmed text or as a flag, with a missing
 * key giving no text or false.
 */
#include "evaluation.h"
#include "vantorel/base/text.h"

namespace vnt::policy::detail {

std::optional<std::string> param_optional(const ParameterMap& parameters, std::string_view key) {
  auto found = parameters.find(std::string(key));
  if (found == parameters.end()) return std::nullopt;
  std::string_view trimmed = text::trim_unicode_whitespace(found->second);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool param_flag(const ParameterMap& parameters, std::string_view key) {
  auto found = parameters.find(std::string(key));
  if (found == parameters.end()) return false;
  // The raw value is compared without trimming, so " true" and "TRUE" both read as false.
  return found->second == "1" || found->second == "yes" || found->second == "true";
}

}  // namespace vnt::policy::detail
