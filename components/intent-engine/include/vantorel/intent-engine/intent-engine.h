// The intent engine: a fixed catalogue of plain-language requests ("undo the last pull",
// "me equivoqué de rama"), deterministic token scoring that picks at most one of them, and
// the resolution of a matched intent into planner parameters, prompts for what is missing,
// a preview and a plain-language explanation. No language model is involved and nothing
// leaves the machine; the repository is only read, through the planner's Git probes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::intent {

// ---------------------------------------------------------------------------------------
// Catalogue and matching

enum class IntentCategory { Recover, Change, Synchronize, Understand, CleanUp };

// One entry of the catalogue; every text is fixed.
struct IntentDefinition {
  std::string id;          // kebab-case, unique
  std::string utterance;   // the canonical sentence shown to the user; also scored
  std::string description; // what the plan does; also the fallback explanation
  std::vector<std::string> phrases;  // lower-case trigger phrases, scored
  OperationType operation_type = OperationType::Fetch;
  RiskLevel risk_level = RiskLevel::Informational;
  IntentCategory category = IntentCategory::Recover;
  bool works_offline = true;
  friend bool operator==(const IntentDefinition&, const IntentDefinition&) = default;
};

// The fifteen entries in their fixed order (the order decides ties). Built on first use,
// safely when several threads ask at once, and never changed; the reference stays valid for
// the life of the process.
const std::vector<IntentDefinition>& intent_catalogue();

// Full Unicode lower-casing, then every character that is neither alphabetic nor numeric
// (Unicode's classes) nor '-' separates tokens; the English stop words are dropped. Order
// and duplicates are kept. Ill-formed UTF-8 counts as U+FFFD, a separator.
std::vector<std::string> tokenize(std::string_view text);

// How well the query tokens fit the entry: the overlap with its utterance (with the pair
// and completeness bonuses) against its best trigger phrase, plus 0.5 when the utterance
// overlaps at all.
double intent_score(const std::vector<std::string>& query, const IntentDefinition& entry);

// The score an entry needs to be matched.
inline constexpr double kMatchThreshold = 3.0;

// The catalogue's entry with the highest score of at least kMatchThreshold, the earlier one
// on a tie; null when no entry reaches it. The entry lives as long as the catalogue.
const IntentDefinition* match_intent(std::string_view text);
// The same over the entries `takes_part` accepts.
const IntentDefinition* match_intent(std::string_view text,
                                     const std::function<bool(const IntentDefinition&)>& takes_part);

// ---------------------------------------------------------------------------------------
// Resolution

// A reference deleted recently, as the flight record saw it: its full name (for example
// under "refs/heads/") and the object id it pointed to.
struct RecentDeletion {
  std::string reference;
  std::string tip;
  friend bool operator==(const RecentDeletion&, const RecentDeletion&) = default;
};

// The facts of the context, each found by one probe.
enum class ContextFact {
  Divergence,
  WorkingTree,
  Upstream,
  OperationInProgress,
  OrigHead,
  HeadMovements
};

// A probe whose Git run failed, and Git's error.
struct ProbeFailure {
  ContextFact fact;
  VntError error;
  friend bool operator==(const ProbeFailure&, const ProbeFailure&) = default;
};

// What the repository looked like when the request came.
struct IntentContext {
  std::vector<RecentDeletion> recent_deletions;  // newest first
  std::optional<std::string> upstream;           // the current branch's, such as "origin/main"
  std::uint32_t ahead = 0;                       // 0 and 0 without an upstream
  std::uint32_t behind = 0;
  std::uint64_t staged = 0;
  std::uint64_t unstaged = 0;
  std::uint64_t conflicted = 0;
  bool operation_in_progress = false;
  std::optional<std::string> orig_head;
  // Where HEAD stood before the last pull, only when the newest movements of HEAD are that
  // pull's (see tip_before_pull); none when HEAD last moved for any other reason.
  std::optional<std::string> pre_pull_tip;
  // The facts left at their empty value because their probe's Git run failed, in probe
  // order. Resolution refuses to answer from such a fact (see resolve_intent).
  std::vector<ProbeFailure> failed_probes;

  // Runs the probes one after the other: the upstream and, with one, ahead and behind; the
  // working-tree counts; the upstream again; whether an operation is in progress; ORIG_HEAD;
  // the newest movements of HEAD (its reflog). Never fails: a probe whose run failed leaves
  // its fact empty (no upstream, zero counts, false, no ORIG_HEAD, no pull) and is listed in
  // failed_probes. The deletions are kept as given.
  static IntentContext gather(const git::GitContext& repository,
                              std::vector<RecentDeletion> recent_deletions);

  friend bool operator==(const IntentContext&, const IntentContext&) = default;
};

// How a matched intent becomes a preview: the caller's plan builder.
class IntentPlanner {
 public:
  virtual ~IntentPlanner() = default;
  virtual Result<OperationPreview> plan(const git::GitContext& repository, OperationType type,
                                        const orchestrator::ParameterMap& parameters) = 0;
};

// A value the plan still needs from the user, and the question to ask.
struct IntentParameter {
  std::string key;
  std::string prompt;
  friend bool operator==(const IntentParameter&, const IntentParameter&) = default;
};

struct IntentResolution {
  std::string intent_id;
  std::vector<IntentParameter> missing_parameters;  // at most one in this catalogue
  orchestrator::ParameterMap parameters;            // keys in byte order
  OperationPreview preview;
  std::string plain_language_explanation;
  friend bool operator==(const IntentResolution&, const IntentResolution&) = default;
};

// The tip HEAD had before the last pull, read from HEAD's movements newest first: the
// leading movements must be a pull's (a reflog action "pull", "pull <arguments>" or "pull
// --rebase (…)"), or the merge commit that concluded a pull's conflicted merge ("commit
// (merge)" of a "Merge branch '…' of …" message); the tip is that of the first movement
// before them. None when HEAD last moved for another reason, or no movement precedes.
std::optional<std::string> tip_before_pull(const std::vector<git::ReflogEntry>& newest_first);

// Matches the text and answers the matched intent: none when nothing matches. undo-pull
// takes part in the matching only when the context holds a pre-pull tip (or its probe
// failed, whose error is then the answer), so a request made with no pull behind it falls to
// the next best intent or to none. A value still
// missing gives its prompt and an informational preview; the explaining intents
// (why-ahead-behind, why-cant-switch, find-yesterday) and the refused one (remove-secret)
// answer an informational or blocked preview; every other intent is planned by `planner`,
// whose error ends the resolution unchanged. When the matched intent relies on a fact whose
// probe failed (HEAD's movements for undo-pull, the working-tree counts for restore-staged-only and
// why-cant-switch, also the in-progress check for the latter, the upstream and the counts of
// ahead and behind for why-ahead-behind), that probe's error is the answer, never an answer
// built from the empty value. Runs no Git itself but for combine-commits, whose action list
// (the oldest of the last n commits picked, the rest squashed into it) is read along HEAD's
// first parents with the planner's probes; a failed read is the answer.
Result<std::optional<IntentResolution>> resolve_intent(const git::GitContext& repository,
                                                       std::string_view text,
                                                       const IntentContext& context,
                                                       IntentPlanner& planner);

// A preview that only states `summary`: no commands, no checkpoint, nothing to roll back.
OperationPreview informational_preview(const IntentDefinition& entry, std::string_view summary,
                                       RiskLevel risk);

// What the plan of the entry does, in plain words, with the parameters and facts it names.
std::string plain_language_explanation(const IntentDefinition& entry,
                                       const orchestrator::ParameterMap& parameters,
                                       const IntentContext& context);

}  // namespace vnt::intent
