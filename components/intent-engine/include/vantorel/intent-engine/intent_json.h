// The JSON forms of the intent engine's records. A catalogue entry is written without its
// trigger phrases; a resolution's parameters are an object with its members in byte order.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/intent-engine/intent-engine.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"

// Maps the intent records to JSON by specializing the json library's templates at compile time.
// Each record pairs a camel-case key with a member pointer, so renaming a C++ member leaves the
// JSON key alone, while changing a key string changes the format that readers see.
template <>
struct vnt::json::Enum<vnt::intent::IntentCategory> {
  // No enumerator is named here, so only a text's position can tie it to its category. Reordering
  // the enum or adding to it means changing this list in step.
  static constexpr std::string_view texts[] = {"recover", "change", "synchronize", "understand",
                                               "clean-up"};
};

template <>
struct vnt::json::Record<vnt::intent::IntentDefinition> {
  using T = vnt::intent::IntentDefinition;
  static constexpr std::string_view name = "IntentDefinition";
  // The phrases member is deliberately absent from this tuple, so a definition read back from this
  // form cannot be scored on phrases.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("utterance", &T::utterance),
      json::required("description", &T::description),
      json::required("operationType", &T::operation_type),
      json::required("riskLevel", &T::risk_level),
      json::required("worksOffline", &T::works_offline),
      json::required("category", &T::category)};
};

template <>
struct vnt::json::Record<vnt::intent::IntentParameter> {
  using T = vnt::intent::IntentParameter;
  static constexpr std::string_view name = "IntentParameter";
  static constexpr auto fields =
      std::tuple{json::required("key", &T::key), json::required("prompt", &T::prompt)};
};

template <>
struct vnt::json::Record<vnt::intent::IntentResolution> {
  using T = vnt::intent::IntentResolution;
  static constexpr std::string_view name = "IntentResolution";
  // The preview and the parameters are written through the Record forms of their own types.
  static constexpr auto fields = std::tuple{
      json::required("intentId", &T::intent_id),
      json::required("missingParameters", &T::missing_parameters),
      json::required("parameters", &T::parameters),
      json::required("preview", &T::preview),
      json::required("plainLanguageExplanation", &T::plain_language_explanation)};
};
