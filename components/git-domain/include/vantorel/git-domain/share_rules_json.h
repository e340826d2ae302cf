// The JSON forms of share rules.
// Kept apart from share_rules.h so that only writers and readers of JSON pay for the templates.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/git-domain/share_rules.h"
#include "vantorel/json/json.h"

template <>
struct vnt::json::Enum<vnt::ShareRuleKind> {
  static constexpr std::string_view texts[] = {"include", "exclude"};
};
template <>
struct vnt::json::Enum<vnt::SharePathState> {
  static constexpr std::string_view texts[] = {"not-shared", "shared-explicit",
                                               "shared-inherited", "partial", "excluded"};
};

// All three keys are required when a rule is read; other keys are skipped.
template <>
struct vnt::json::Record<vnt::ShareRule> {
  using T = vnt::ShareRule;
  static constexpr std::string_view name = "ShareRule";
  static constexpr auto fields =
      std::tuple{json::required("path", &T::path), json::required("kind", &T::kind),
                 json::required("isDir", &T::is_dir)};
};
