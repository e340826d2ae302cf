// The JSON forms of policy decisions and diff display options.
// Kept apart from policy.h so that only writers and readers of JSON pay for the templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/git-domain/policy.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Enum<vnt::PolicyScope> {
  static constexpr std::string_view texts[] = {"organization", "team", "workspace",
                                               "repository"};
};
template <>
struct vnt::json::Enum<vnt::PolicyEffect> {
  static constexpr std::string_view texts[] = {"advisory", "warning", "approval-required",
                                               "blocking"};
};
template <>
struct vnt::json::Enum<vnt::DiffWhitespaceMode> {
  static constexpr std::string_view texts[] = {"show", "ignore-space-change", "ignore-all"};
};

template <>
struct vnt::json::Record<vnt::PolicyDecision> {
  using T = vnt::PolicyDecision;
  static constexpr std::string_view name = "PolicyDecision";
  // Keys follow the struct's order, so "policyId" comes first here, while
  // PolicyDecision::to_json_value sorts by key and starts with "description".
  static constexpr auto fields = std::tuple{
      json::required("policyId", &T::policy_id),
      json::required("policyName", &T::policy_name),
      json::required("ruleId", &T::rule_id),
      json::required("effect", &T::effect),
      json::required("description", &T::description),
      json::required("source", &T::source),
      json::required("scope", &T::scope),
      json::optional("precedenceNote", &T::precedence_note)};
};

template <>
struct vnt::json::Record<vnt::DiffDisplayOptions> {
  using T = vnt::DiffDisplayOptions;
  static constexpr std::string_view name = "DiffDisplayOptions";
  // No range is checked here: a contextLines of 12 fits the uint8_t member, and only
  // DiffDisplayOptions::validate refuses it, so a reader has to run that check afterwards.
  static constexpr auto fields = std::tuple{
      json::defaulted("whitespace", &T::whitespace),
      json::optional("contextLines", &T::context_lines)};
};
