// The JSON form of a recipe's view as the repair_recipe command answers it.
#pragma once

#include <string_view>
#include <tuple>

#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation_model_json.h"
#include "vantorel/repair-engine/doctor_json.h"
#include "vantorel/repair-engine/recipes.h"

// Maps a recipe view to JSON through compile-time specializations: one gives the checkpoint policy
// its texts, the other two bind JSON keys to struct members. The view's record holds policy and
// postcondition members, so their specializations stand ahead of it.
template <>
struct vnt::json::Enum<vnt::repair_engine::CheckpointPolicy> {
  // Same order as the enumerators: Full has value 2 and "full" is at index 2. A policy inserted in
  // the enumeration needs its text at the same position.
  static constexpr std::string_view texts[] = {"light", "standard", "full"};
};

template <>
struct vnt::json::Record<vnt::repair_engine::DeclaredPostcondition> {
  using T = vnt::repair_engine::DeclaredPostcondition;
  static constexpr std::string_view name = "ValidationResult";
  // The description is the sole key, so a declared postcondition carries no verdict that could be
  // taken for a checked result.
  static constexpr auto fields = std::tuple{json::required("description", &T::description)};
};

template <>
struct vnt::json::Record<vnt::repair_engine::RepairRecipeView> {
  using T = vnt::repair_engine::RepairRecipeView;
  static constexpr std::string_view name = "RepairRecipeView";
  // Keys are camelCase while members are snake_case, so renaming a member leaves the JSON
  // unchanged. An empty list is still a required member.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("version", &T::version),
      json::required("title", &T::title),
      json::required("summary", &T::summary),
      json::required("applicableCategories", &T::applicable_categories),
      json::required("requiredConfidence", &T::required_confidence),
      json::required("preconditions", &T::preconditions),
      json::required("requiredRecoverySources", &T::required_recovery_sources),
      json::required("checkpointPolicy", &T::checkpoint_policy),
      json::required("simulationStrategy", &T::simulation_strategy),
      json::required("steps", &T::steps),
      json::required("postconditions", &T::postconditions),
      json::required("rollbackSteps", &T::rollback_steps),
      json::required("knownLimitations", &T::known_limitations)};
};
