// The eight built-in repairs. A recipe is a declarative record: which finding categories it
// addresses, what must hold before and after, its steps and how it is undone. The recipe
// list is fixed in the program; nothing read at run time adds, removes or changes a recipe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/repair-engine/doctor_model.h"

namespace vnt::repair_engine {

enum class CheckpointPolicy { Light, Standard, Full };

// The eleven kinds of repair step with their parameters. Texts such as "<lock file>" or
// "<tip>" are the recipe's placeholders, which the runner fills when it runs the step.
namespace steps {
struct ReadParse {
  std::string what;
  friend bool operator==(const ReadParse&, const ReadParse&) = default;
};
struct CopyQuarantine {
  std::string what;  // a file of the Git directory, or a placeholder
  friend bool operator==(const CopyQuarantine&, const CopyQuarantine&) = default;
};
struct CreateTempRef {
  std::string ref;
  std::string revision;
  friend bool operator==(const CreateTempRef&, const CreateTempRef&) = default;
};
struct RunApprovedGit {
  std::vector<std::string> args;  // without the program name
  bool network = false;           // such a step is refused by the runner
  friend bool operator==(const RunApprovedGit&, const RunApprovedGit&) = default;
};
struct RestoreFromCapsule {
  std::vector<std::string> items;
  friend bool operator==(const RestoreFromCapsule&, const RestoreFromCapsule&) = default;
};
struct RebuildDerivedCache {
  std::string what;
  friend bool operator==(const RebuildDerivedCache&, const RebuildDerivedCache&) = default;
};
struct UpdateRefCompareSwap {
  std::string ref;
  std::string new_value;
  friend bool operator==(const UpdateRefCompareSwap&, const UpdateRefCompareSwap&) = default;
};
struct VerifyObject {
  std::string object;
  friend bool operator==(const VerifyObject&, const VerifyObject&) = default;
};
struct ReconstructIndex {
  bool restage = false;
  friend bool operator==(const ReconstructIndex&, const ReconstructIndex&) = default;
};
struct WorktreeRepair {
  friend bool operator==(const WorktreeRepair&, const WorktreeRepair&) = default;
};
struct PromptUser {
  std::string prompt;
  friend bool operator==(const PromptUser&, const PromptUser&) = default;
};
}  // namespace steps

struct RepairStepKind {
  std::variant<steps::ReadParse, steps::CopyQuarantine, steps::CreateTempRef,
               steps::RunApprovedGit, steps::RestoreFromCapsule, steps::RebuildDerivedCache,
               steps::UpdateRefCompareSwap, steps::VerifyObject, steps::ReconstructIndex,
               steps::WorktreeRepair, steps::PromptUser>
      step;

  // "read-parse", "copy-quarantine", ... (a step's stepType).
  std::string_view name() const;
  // The text a step is shown with ("git update-ref <ref> HEAD", "quarantine index").
  std::string describe() const;
  friend bool operator==(const RepairStepKind&, const RepairStepKind&) = default;
};

struct RepairRecipe {
  std::string id;  // kebab-case, the key of every lookup
  std::string version;
  std::string title;    // also the label of a recommended action
  std::string summary;  // also its description
  std::vector<FindingCategory> applicable_categories;
  Confidence required_confidence = Confidence::High;
  std::vector<std::string> preconditions;
  std::vector<RecoverySource> required_recovery_sources;
  CheckpointPolicy checkpoint_policy = CheckpointPolicy::Light;
  SimulationConfidence simulation_strategy = SimulationConfidence::Deterministic;
  std::vector<RepairStepKind> steps;
  std::vector<std::string> postconditions;
  std::vector<std::string> rollback_steps;
  std::vector<std::string> known_limitations;
  friend bool operator==(const RepairRecipe&, const RepairRecipe&) = default;
};

// A postcondition as a recipe declares it: a description without a verdict.
struct DeclaredPostcondition {
  std::string description;
  friend bool operator==(const DeclaredPostcondition&, const DeclaredPostcondition&) = default;
};

// A recipe as the repair_recipe command shows it.
struct RepairRecipeView {
  std::string id;
  std::string version;
  std::string title;
  std::string summary;
  std::vector<FindingCategory> applicable_categories;
  Confidence required_confidence = Confidence::High;
  std::vector<Precondition> preconditions;  // as the caller evaluated them
  std::vector<RecoverySource> required_recovery_sources;
  CheckpointPolicy checkpoint_policy = CheckpointPolicy::Light;
  SimulationConfidence simulation_strategy = SimulationConfidence::Deterministic;
  std::vector<OperationStepRecord> steps;  // pending, safe before start
  std::vector<DeclaredPostcondition> postconditions;
  std::vector<std::string> rollback_steps;
  std::vector<std::string> known_limitations;
  friend bool operator==(const RepairRecipeView&, const RepairRecipeView&) = default;
};

// The eight recipes in their fixed order, built anew for each call.
std::vector<RepairRecipe> recipe_catalogue();
// The recipe whose id has exactly these bytes (no trimming, case folding or prefix match);
// none when no recipe has it. Callers refuse an unknown id with unknown_recipe_error.
std::optional<RepairRecipe> recipe_by_id(std::string_view id);
// VNT-OPERATION-0002 with "unknown repair recipe \"<id>\"".
VntError unknown_recipe_error(std::string_view id);
// The recipe with the caller's preconditions, its steps as planned step records (sequence
// from 1) and its postconditions without a verdict.
RepairRecipeView recipe_view(const RepairRecipe& recipe, std::vector<Precondition> preconditions);

}  // namespace vnt::repair_engine
