/*
 * Pins the intent catalogue as data: which entries are offered, in what order, with what risk and
 * how many phrases, and how they look as JSON. The first test compares the list with a table
 * written out by hand, the second compares it with the full set of definitions minus the one held
 * back, and the third compares serialized text. All three depend on position, so inserting or
 * moving an entry means updating the table, the fixed indexes and the totals together.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "catalogue/definitions.h"
#include "vantorel/intent-engine/intent-engine.h"
#include "vantorel/intent-engine/intent_json.h"
#include "vantorel/json/json.h"

namespace vnt::intent {
namespace {

struct EntryCase {
  const char* id;
  IntentCategory category;
  OperationType type;
  RiskLevel risk;
  // Only the number of phrases is compared, so rewording a phrase passes here while adding or
  // dropping one fails.
  std::size_t phrases;
};

TEST(IntentCatalogue, HoldsTheFifteenEntriesInOrderWithTheirTypesRisksAndPhrases) {
  const std::vector<EntryCase> expected = {
      {"wrong-branch", IntentCategory::Recover, OperationType::BranchCreate, RiskLevel::Safe, 9},
      // A hard reset discards the merge result, so the entry is rated by what it plans.
      {"undo-pull", IntentCategory::Recover, OperationType::Reset, RiskLevel::Destructive, 8},
      {"recover-deleted-branch", IntentCategory::Recover, OperationType::BranchCreate,
       RiskLevel::Safe, 10},
      {"save-work-safely", IntentCategory::Recover, OperationType::StashCreate, RiskLevel::Safe, 8},
      {"move-to-worktree", IntentCategory::Change, OperationType::WorktreeCreate, RiskLevel::Safe,
       5},
      {"update-no-merge", IntentCategory::Synchronize, OperationType::Pull, RiskLevel::Caution, 6},
      {"bring-from-branch", IntentCategory::Change, OperationType::CherryPick, RiskLevel::Safe, 6},
      {"combine-commits", IntentCategory::Change, OperationType::InteractiveRebase,
       RiskLevel::Caution, 6},
      {"remove-secret", IntentCategory::CleanUp, OperationType::Maintenance, RiskLevel::Blocked, 6},
      {"why-ahead-behind", IntentCategory::Understand, OperationType::Fetch,
       RiskLevel::Informational, 5},
      {"why-cant-switch", IntentCategory::Understand, OperationType::Checkout,
       RiskLevel::Informational, 6},
      {"clean-safely", IntentCategory::CleanUp, OperationType::Clean, RiskLevel::Destructive, 7},
      {"restore-staged-only", IntentCategory::Recover, OperationType::Restore, RiskLevel::Caution,
       5},
      {"find-yesterday", IntentCategory::Recover, OperationType::Fetch, RiskLevel::Informational, 6},
      {"push-branch-upstream", IntentCategory::Synchronize, OperationType::Push, RiskLevel::Safe,
       5},
  };
  const std::vector<IntentDefinition>& catalogue = intent_catalogue();
  // A fatal check, because the loop below indexes the catalogue by the table's positions and would
  // run past the end of a shorter list.
  ASSERT_EQ(catalogue.size(), expected.size());
  std::size_t total_phrases = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const IntentDefinition& entry = catalogue[i];
    // Labelled with the index, as the id is the very thing in doubt here; the later checks can use
    // the id.
    EXPECT_EQ(entry.id, expected[i].id) << i;
    EXPECT_EQ(entry.category, expected[i].category) << entry.id;
    EXPECT_EQ(entry.operation_type, expected[i].type) << entry.id;
    EXPECT_EQ(entry.risk_level, expected[i].risk) << entry.id;
    EXPECT_EQ(entry.phrases.size(), expected[i].phrases) << entry.id;
    // Expected even of the entries whose type is Fetch, Pull or Push.
    EXPECT_TRUE(entry.works_offline) << entry.id;
    total_phrases += entry.phrases.size();
  }
  // The sum of the table's last column, 9 + 8 + 10 and so on. Changing a phrase count means
  // changing both the row and this total.
  EXPECT_EQ(total_phrases, 98u);
  // Built once: every call answers the same list.
  EXPECT_EQ(&intent_catalogue(), &catalogue);
}

TEST(IntentCatalogue, KeepsTheHeldBackDefinitionOut) {
  EXPECT_EQ(held_back_ids(), std::vector<std::string>{"split-commit"});
  const std::vector<IntentDefinition> all = all_definitions();
  // Fifteen offered entries and one held back; fatal because index 7 is read next.
  ASSERT_EQ(all.size(), 16u);
  // It sits between bring-from-branch and combine-commits among the definitions.
  EXPECT_EQ(all[7].id, "split-commit");
  EXPECT_EQ(all[7].operation_type, OperationType::InteractiveRebase);
  std::vector<IntentDefinition> offered;
  for (const IntentDefinition& d : all)
    if (d.id != "split-commit") offered.push_back(d);
  // Rebuilding the offered list by filtering shows that holding an entry back neither reorders nor
  // alters the others.
  EXPECT_EQ(offered, intent_catalogue());
  // The held-back wording must find nothing at all, so it must not slide over to a neighbour such
  // as "combine-commits" either.
  EXPECT_EQ(match_intent("split this commit"), nullptr);
  EXPECT_EQ(match_intent("Split my last commit."), nullptr);
}

TEST(IntentCatalogue, JsonFormHasTheMembersInOrderAndNoPhrases) {
  const std::vector<IntentDefinition>& catalogue = intent_catalogue();
  // The adjacent raw literals join into one string, so member order, spacing and the spelling of
  // each value are all compared exactly.
  EXPECT_EQ(json::to_json(catalogue[0]),
            R"({"id":"wrong-branch","utterance":"I committed on the wrong branch.",)"
            R"("description":"Preserve a misplaced commit on a recovery branch",)"
            R"("operationType":"branch-create","riskLevel":"safe","worksOffline":true,)"
            R"("category":"recover"})");
  EXPECT_EQ(json::to_json(catalogue[1]),
            R"({"id":"undo-pull","utterance":"Undo the last pull.",)"
            R"("description":"Reset the branch to the recorded pre-pull tip",)"
            R"("operationType":"reset","riskLevel":"destructive","worksOffline":true,)"
            R"("category":"recover"})");
  // Index 8 is "remove-secret" in the offered list. Its text also shows a slash written unescaped
  // and a category spelled with a hyphen.
  EXPECT_EQ(json::to_json(catalogue[8]),
            R"({"id":"remove-secret","utterance":"Remove a secret/large file from recent history.",)"
            R"("description":"Blocked: guided expert flow required for history rewrites",)"
            R"("operationType":"maintenance","riskLevel":"blocked","worksOffline":true,)"
            R"("category":"clean-up"})");
  const std::string list = json::to_json(catalogue);
  // The first search catches the member name, the second catches phrase wording that leaked out
  // under some other name.
  EXPECT_EQ(list.find("phrases"), std::string::npos);
  EXPECT_EQ(list.find("accidentally committed on"), std::string::npos);
  // The set folds the fifteen entries into their distinct categories and sorts them, so the check
  // does not depend on catalogue order.
  std::set<std::string> categories;
  for (const IntentDefinition& entry : catalogue)
    categories.insert(json::to_json(entry.category));
  EXPECT_EQ(categories, (std::set<std::string>{R"("change")", R"("clean-up")", R"("recover")",
                                               R"("synchronize")", R"("understand")"}));
}

}  // namespace
}  // namespace vnt::intent
