// The JSON forms of the assistant's records: every member always written, in the order of
// the tables (a consent record's members are in byte order of their names), and the wire
// texts of the enumerations.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/json/json.h"

// The array holds no enumerator names, so position alone ties a text to its value: Local, the
// first enumerator, is "local" and EnterprisePrivate, the sixth, is "enterprise-private". A new
// enumerator needs its text at the same place here.
template <>
struct vnt::json::Enum<vnt::ai_gateway::ProviderKind> {
  static constexpr std::string_view texts[] = {"local",           "byok-anthropic",
                                               "byok-google",     "byok-openrouter",
                                               "vantorel-hosted", "enterprise-private"};
};

// Matched by position as well. These are the wire texts only; database rows hold
// `data_class_stored_text` instead, so Class2CodeDerived is "class2-code-derived" here and
// "class-2" there.
template <>
struct vnt::json::Enum<vnt::ai_gateway::DataClass> {
  static constexpr std::string_view texts[] = {"class0-safe-metadata", "class1-repo-metadata",
                                               "class2-code-derived", "class3-sensitive"};
};

template <>
struct vnt::json::Enum<vnt::ai_gateway::AiMessageRole> {
  static constexpr std::string_view texts[] = {"system", "user", "assistant"};
};

template <>
struct vnt::json::Record<vnt::ai_gateway::AiCapabilities> {
  using T = vnt::ai_gateway::AiCapabilities;
  static constexpr std::string_view name = "AiCapabilities";
  static constexpr auto fields = std::tuple{
      required("structuredOutput", &T::structured_output), required("streaming", &T::streaming),
      required("toolCalling", &T::tool_calling),
      required("maxContextTokens", &T::max_context_tokens)};
};

// The status entry "ai_providers_list" answers with.
template <>
struct vnt::json::Record<vnt::ai_gateway::AiProviderInfo> {
  using T = vnt::ai_gateway::AiProviderInfo;
  static constexpr std::string_view name = "AiProviderStatus";
  // `note` is required although it is empty for a configured provider, so readers then get an
  // empty string rather than a missing member. `kind` and `capabilities` are written through their
  // own specialisations above.
  static constexpr auto fields =
      std::tuple{required("kind", &T::kind), required("configured", &T::configured),
                 required("capabilities", &T::capabilities),
                 required("retentionDeclaration", &T::retention_declaration),
                 required("note", &T::note)};
};

// The token counts of the assistant's answer envelope.
template <>
struct vnt::json::Record<vnt::ai_gateway::AiUsage> {
  using T = vnt::ai_gateway::AiUsage;
  static constexpr std::string_view name = "AiUsage";
  static constexpr auto fields =
      std::tuple{required("inputTokens", &T::input_tokens), required("outputTokens", &T::output_tokens)};
};

template <>
struct vnt::json::Record<vnt::ai_gateway::RedactionHit> {
  using T = vnt::ai_gateway::RedactionHit;
  static constexpr std::string_view name = "RedactionHit";
  static constexpr auto fields = std::tuple{required("kind", &T::kind), required("count", &T::count)};
};

// Only the hits are written, not the sum: for hits of 2 and 1 a reader has to add up the 3 that
// `total()` would return.
template <>
struct vnt::json::Record<vnt::ai_gateway::RedactionReport> {
  using T = vnt::ai_gateway::RedactionReport;
  static constexpr std::string_view name = "RedactionReport";
  static constexpr auto fields = std::tuple{required("hits", &T::hits)};
};

template <>
struct vnt::json::Record<vnt::ai_gateway::FeatureConsent> {
  using T = vnt::ai_gateway::FeatureConsent;
  static constexpr std::string_view name = "FeatureConsent";
  // `data_class` and `provider` are plain strings here, so they bypass the enumerations above and
  // keep the stored form, such as "class-2". `grantedAt` is the one nullable member: a consent
  // that is switched off carries null there.
  static constexpr auto fields =
      std::tuple{required("dataClass", &T::data_class), required("enabled", &T::enabled),
                 required("feature", &T::feature), nullable("grantedAt", &T::granted_at),
                 required("provider", &T::provider),
                 required("requiresPreview", &T::requires_preview)};
};
