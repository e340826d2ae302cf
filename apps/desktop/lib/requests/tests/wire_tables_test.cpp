// The wire-name table of every enumeration that crosses the IPC boundary, and the key tables
// of the request records: the texts are the contract with the user interface, so each is
// checked against the list it must equal, in variant and field order.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <tuple>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/diff_json.h"
#include "vantorel/git-native-adapter/log_json.h"
#include "vantorel/git-native-adapter/status_json.h"
#include "vantorel/requests/requests.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/git-domain/records_json.h"
#include "vantorel/git-domain/share_rules_json.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::requests {
namespace {

// Joins the table's texts with single spaces, so that one string comparison checks spelling, order
// and missing or extra entries together. For `GroupRisk` the string grows as "low", "low medium",
// "low medium high".
template <class E>
std::string texts_of() {
  std::string out;
  for (std::string_view text : json::Enum<E>::texts) {
    // The separator is written only after earlier output, so the result starts with the first text
    // and not with a space that would break the comparison.
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

// The counterpart of `texts_of` for records. It reads the field table of the type itself, so no
// record is built and a key is listed whatever value its field would hold.
template <class T>
std::string keys_of() {
  std::string out;
  // The field descriptors sit in a tuple, which a range loop cannot walk, so `std::apply` unpacks
  // them. The comma fold runs strictly left to right, which is what keeps the keys in field order;
  // for `DiffDisplayOptions` it appends "whitespace", then " " and "contextLines".
  std::apply(
      [&](const auto&... field) {
        ((out += (out.empty() ? "" : " "), out += field.key), ...);
      },
      json::Record<T>::fields);
  return out;
}

// The expected lists are literals and not derived from the enumerations, so renaming, adding or
// reordering a text fails here until the list is changed as well.
TEST(WireTables, EnumerationTextsInVariantOrder) {
  struct Case {
    const char* name;
    // An owning string, because `texts_of` returns a temporary that a view or pointer would
    // outlive. It also makes the later `EXPECT_EQ` compare characters and not two addresses.
    std::string texts;
    const char* expected;
  } cases[] = {
      {"ConflictKind", texts_of<git::ConflictKind>(), "content add-add delete-modify submodule"},
      {"PrunableReason", texts_of<git::PrunableReason>(), "moved missing stale"},
      {"DiffLineKind", texts_of<git::DiffLineKind>(), "context add del hunk-header meta"},
      {"GitBackend", texts_of<GitBackend>(), "native libgit2 gix"},
      {"ObjectFormat", texts_of<ObjectFormat>(), "sha1 sha256"},
      {"RefFormat", texts_of<RefFormat>(), "files reftable"},
      {"RepositoryType", texts_of<RepositoryType>(),
       "standard bare worktree-link nested submodule"},
      {"LaneEdgeKind", texts_of<git::LaneEdgeKind>(), "parent merge"},
      {"SignatureState", texts_of<git::SignatureState>(),
       "signed-valid signed-invalid unknown unsigned"},
      {"RemoteProtocol", texts_of<RemoteProtocol>(), "https ssh file"},
      {"RemoteAuthState", texts_of<RemoteAuthState>(), "ok expired missing untested"},
      {"RemoteAccessStatus", texts_of<RemoteAccessStatus>(),
       "ok network host-unreachable repository-not-found access-denied credentials-required "
       "credentials-expired host-key certificate failed"},
      {"ProviderKind", texts_of<ProviderKind>(), "github gitlab bitbucket azure-devops"},
      {"Confidence", texts_of<Confidence>(), "low medium high confirmed"},
      {"SimulationConfidence", texts_of<SimulationConfidence>(),
       "deterministic high advisory unavailable"},
      {"RiskLevel", texts_of<RiskLevel>(), "informational safe caution destructive blocked"},
      {"OperationStatus", texts_of<OperationStatus>(),
       "requested preflighted checkpointing ready simulating awaiting-confirmation executing "
       "validating succeeded partially-succeeded failed rolled-back compensated "
       "requires-intervention cancelled"},
      {"OperationType", texts_of<OperationType>(),
       "commit amend stage unstage discard checkout switch-branch branch-checkout-remote "
       "branch-create branch-delete branch-rename branch-set-upstream branch-unset-upstream "
       "lost-work-recover tag-create tag-delete fetch pull push force-push remote-add "
       "remote-rename remote-set-url remote-remove remote-prune remote-branch-delete merge "
       "rebase interactive-rebase cherry-pick revert operation-continue operation-skip "
       "operation-abort reset restore clean stash-create stash-apply stash-branch stash-drop "
       "stash-clear worktree-create worktree-remove worktree-lock worktree-unlock "
       "worktree-prune submodule-update lfs-fetch capsule-create capsule-restore repair "
       "maintenance agent-session change-set-sync clone init"},
      {"ShareRuleKind", texts_of<ShareRuleKind>(), "include exclude"},
      {"DiffWhitespaceMode", texts_of<DiffWhitespaceMode>(), "show ignore-space-change ignore-all"},
      {"GitAuthorIdentityScope", texts_of<GitAuthorIdentityScope>(), "repository global"},
      {"CapsuleDomain", texts_of<CapsuleDomain>(),
       "refs index staged-changes working-changes untracked-files operation-state config "
       "complete"},
      {"GroupRisk", texts_of<GroupRisk>(), "low medium high"},
      {"ExternalLink", texts_of<ExternalLink>(),
       "website onboarding releases security accountDevices"},
      {"BisectVerdict", texts_of<BisectVerdict>(), "good bad skip"},
      {"DataClass", texts_of<DataClass>(),
       "class0-safe-metadata class1-repo-metadata class2-code-derived class3-sensitive"},
      {"ShareGrantRole", texts_of<ShareGrantRole>(), "read write"},
      {"ProviderKind (assistant)", texts_of<assistant::ProviderKind>(),
       "local byok-anthropic byok-google byok-openrouter vantorel-hosted enterprise-private"},
  };
  // `EXPECT_EQ` does not stop the loop, so one run reports each table that differs, and the name
  // tells which row it was.
  for (const Case& c : cases) EXPECT_EQ(c.texts, c.expected) << c.name;
  // The joined string cannot show where one text ends: a single text "a b" and the two texts "a"
  // and "b" join alike. The count pins the entries themselves, 57 for the 57 words listed above;
  // the `u` suffix keeps the comparison unsigned on both sides.
  EXPECT_EQ(std::size(json::Enum<OperationType>::texts), 57u);
}

// Works as the enumeration test does, over `keys_of`. Moving a field within a record's table
// changes the joined string, so a mere reordering fails too.
TEST(WireTables, RecordKeysInFieldOrder) {
  struct Case {
    const char* name;
    std::string keys;
    const char* expected;
  } cases[] = {
      {"CommitRequest", keys_of<CommitRequest>(),
       "requestId message description amend profileId newBranchName sign "
       "expectedIndexTreeOid expectedStagedPaths expectedHeadRef expectedHeadOid rawExpectedStagedPaths"},
      {"GitAuthorIdentityUpdate", keys_of<GitAuthorIdentityUpdate>(), "scope name email"},
      {"DiffDisplayOptions", keys_of<DiffDisplayOptions>(), "whitespace contextLines"},
      {"ConflictResolutionRequest", keys_of<git::ConflictResolutionRequest>(),
       "path expectedStateToken resolution rawPath"},
      {"PlanOperationRequest", keys_of<PlanOperationRequest>(),
       "requestId repositoryId type intent parameters"},
      {"ExecuteOperationRequest", keys_of<ExecuteOperationRequest>(), "operationId confirmedAt"},
      {"RestoreRequest", keys_of<RestoreRequest>(),
       "repositoryId checkpointId capsuleId flightEventId domains"},
      {"SettingsWritePatch", keys_of<SettingsWritePatch>(), "groupId key value"},
      {"CommitGroupProposal", keys_of<CommitGroupProposal>(),
       "id purpose suggestedMessage filePaths hunkIds dependsOnGroupIds validationCommands "
       "risk uncertaintyNote warnings rawFilePaths"},
  };
  // A mismatch in one record does not hide those in the records after it.
  for (const Case& c : cases) EXPECT_EQ(c.keys, c.expected) << c.name;
}

// Written enumerations use the same table they are read with.
TEST(WireTables, WritersSpellAsReadersRead) {
  // The raw literals include the quotation marks because `to_json` returns a complete JSON string
  // and not the bare text.
  EXPECT_EQ(json::to_json(OperationType::ChangeSetSync), R"("change-set-sync")");
  EXPECT_EQ(json::to_json(CapsuleDomain::StagedChanges), R"("staged-changes")");
  // This text is in camel case while the two above use hyphens, so a writer that derived its
  // spelling from one general naming rule could not pass all three checks.
  EXPECT_EQ(json::to_json(ExternalLink::AccountDevices), R"("accountDevices")");
  // Covers an alternative that carries data: the kind comes first, then its content, with no white
  // space between them.
  EXPECT_EQ(json::to_json(git::ConflictResolution{git::ResolveWrite{"x"}}),
            R"({"kind":"write","content":"x"})");
}

}  // namespace
}  // namespace vnt::requests
