#include "vantorel/git-domain/error.h"

#include <nlohmann/json.hpp>

#include "vantorel/base/text.h"

namespace vnt {

VntError VntError::new_static(std::string_view code, std::string_view summary,
                              std::string_view what_happened, std::string_view what_remains_safe,
                              std::string_view recommended_action) {
  return VntError{std::string(code),          std::string(summary),
                  std::string(what_happened), std::string(what_remains_safe),
                  std::string(recommended_action), std::nullopt};
}

VntError VntError::from_texts(std::string code, std::string summary, std::string what_happened,
                              std::string what_remains_safe, std::string recommended_action) {
  return VntError{std::move(code),          std::move(summary),
                  std::move(what_happened), std::move(what_remains_safe),
                  std::move(recommended_action), std::nullopt};
}

VntError VntError::new_with_summary(std::string code, std::string summary,
                                    std::string what_happened, std::string what_remains_safe,
                                    std::string recommended_action) {
  return from_texts(std::move(code), std::move(summary), std::move(what_happened),
                    std::move(what_remains_safe), std::move(recommended_action));
}

VntError VntError::with_details(std::string_view details_json) && {
  // Round-trip through the generic value so that object members are held in key order.
  nlohmann::json value = nlohmann::json::parse(details_json, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) value = std::string(details_json);
  details = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return std::move(*this);
}

VntError VntError::with_planning_details() && {
  nlohmann::json object = nlohmann::json::object();
  if (details) {
    nlohmann::json held = nlohmann::json::parse(*details, nullptr, false);
    if (held.is_object())
      object = std::move(held);
    else
      object["originalDetails"] = std::move(held);
  }
  object["authorizationCreated"] = false;
  object["lifecyclePhase"] = "planning";
  details = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return std::move(*this);
}

std::string VntError::fmt_display() const { return code + ": " + summary; }

std::string VntError::to_json() const {
  auto str = [](const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string out = "{\"code\":" + str(code) + ",\"summary\":" + str(summary) +
                    ",\"whatHappened\":" + str(what_happened) +
                    ",\"whatRemainsSafe\":" + str(what_remains_safe) +
                    ",\"recommendedAction\":" + str(recommended_action);
  if (details) out += ",\"details\":" + *details;
  out += '}';
  return out;
}

bool VntError::is_permission_denied() const {
  std::string lower = text::ascii_lowercase(what_happened);
  return lower.find("permission denied") != std::string::npos ||
         lower.find("operation not permitted") != std::string::npos;
}

}  // namespace vnt
