/*
 * Checks the first stage of intent matching: splitting a request into tokens, scoring those tokens
 * against one catalogue entry, and picking the winning entry. `tokenize` feeds `intent_score`, and
 * `match_intent` takes the raw text and answers a pointer to an entry, or null when no score is
 * high enough. The tables pin exact scores as well as winners, so a changed weight or stop word
 * shows up even where the same entry still wins.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue_entry.h"
#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {
namespace {

using Tokens = std::vector<std::string>;

struct TokenCase {
  const char* name;
  std::string text;
  Tokens tokens;
};

TEST(Tokenize, LowerCasesKeepsLettersDigitsAndHyphensAndDropsStopWords) {
  // In the first row the apostrophe cuts "can't" into "can" and "t"; "can" is dropped as a stop
  // word while "t" stays. The ill-formed row is built from two literals because a `\x` escape
  // takes in all hex digits that follow, so "cd" written directly after `\xff` would become part
  // of the escape.
  const std::vector<TokenCase> cases = {
      {"apostrophe splits", "Why can't I switch branches?", {"t", "switch", "branches"}},
      {"hyphen kept", "cherry-pick --rebase", {"cherry-pick", "--rebase"}},
      {"punctuation separates", "snake_case/path.file,x;y", {"snake", "case", "path", "file", "x", "y"}},
      {"order and duplicates kept", "pull PULL the pull", {"pull", "pull", "pull"}},
      {"accents kept, upper case lowered", "RÉCUPÉRER la Branche", {"récupérer", "la", "branche"}},
      {"final sigma of the full mapping", "ΟΔΟΣ", {"οδος"}},
      {"capital sharp s", "ẞ", {"ß"}},
      {"numbers of every class", "3 Ⅻ ² ٣", {"3", "ⅻ", "²", "٣"}},
      {"symbols separate", "ok👍done", {"ok", "done"}},
      {"ill-formed bytes separate", std::string("ab\xff") + "cd", {"ab", "cd"}},
      {"unicode white space", "stash\u00a0work\u3000now", {"stash", "work", "now"}},
      {"only stop words", "Why? How? Please, do it!", {}},
      {"empty", "", {}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokenize(c.text), c.tokens) << c.name;
}

// One request with the expected winner. Rows without a winner still name an entry in `scored`,
// which shows how far below the threshold the request stays.
struct MatchCase {
  std::string text;
  std::optional<std::string> intent;  // none: nothing matches
  // The score of `scored` (the matched entry when there is one).
  std::string scored;
  double score;
};

TEST(MatchIntent, ScoresRequestsAsSpecifiedAndPicksAtMostOne) {
  // The rows bracket the threshold: 2.9 is not enough for a match, 3.2 is. The two tie rows give
  // the score of the losing entry, 4.0, to show that the winner was chosen by catalogue order and
  // not by a higher score.
  const std::vector<MatchCase> cases = {
      {"I committed on the wrong branch", "wrong-branch", "wrong-branch", 6.0},
      {"wrong branch", "wrong-branch", "wrong-branch", 4.0},
      {"commited on wrong branch", "wrong-branch", "wrong-branch", 4.0},
      {"me equivoqué de rama", "wrong-branch", "wrong-branch", 3.2},
      {"falsche branch", std::nullopt, "wrong-branch", 2.9},
      {"undo the last pull", "undo-pull", "undo-pull", 6.0},
      {"Undo the LAST pull.", "undo-pull", "undo-pull", 6.0},
      {"undo pull", std::nullopt, "undo-pull", 2.9},
      {"deshacer el pull", "undo-pull", "undo-pull", 3.7},
      {"annuler le pull", "undo-pull", "undo-pull", 3.7},
      {"pull rückgängig", std::nullopt, "undo-pull", 2.9},
      {"gelöschten branch wiederherstellen", "recover-deleted-branch", "recover-deleted-branch",
       3.7},
      {"récupérer la branche supprimée", "recover-deleted-branch", "recover-deleted-branch", 4.0},
      {"RÉCUPÉRER LA BRANCHE SUPPRIMÉE", "recover-deleted-branch", "recover-deleted-branch", 4.0},
      // No accent folding: the plain letters are other tokens.
      {"recuperer la branche supprimee", std::nullopt, "recover-deleted-branch", 1.6},
      {"guardar mi trabajo", "save-work-safely", "save-work-safely", 3.2},
      {"sauvegarder mon travail", "save-work-safely", "save-work-safely", 3.2},
      {"arbeit sichern", std::nullopt, "save-work-safely", 2.4},
      {"save my work", std::nullopt, "save-work-safely", 2.9},
      {"nettoyer en toute sécurité", "clean-safely", "clean-safely", 4.0},
      {"sicher aufräumen", std::nullopt, "clean-safely", 2.4},
      {"push my branch", "push-branch-upstream", "push-branch-upstream", 4.0},
      {"combine the last 3 commits", "combine-commits", "combine-commits", 3.5},
      {"bring a commit from another branch", "bring-from-branch", "bring-from-branch", 6.0},
      {"cherry-pick a commit", std::nullopt, "bring-from-branch", 2.9},
      {"Why can't I switch branches?", "why-cant-switch", "why-cant-switch", 6.0},
      {"lost work", std::nullopt, "find-yesterday", 2.9},
      {"stash", std::nullopt, "save-work-safely", 0.8},
      {"pull", std::nullopt, "undo-pull", 1.5},
      {"", std::nullopt, "wrong-branch", 0.0},
      {"... the, a, an!!!", std::nullopt, "wrong-branch", 0.0},
      // Equal best scores go to the earlier entry, whichever way the words come.
      {"wrong branch push my branch", "wrong-branch", "push-branch-upstream", 4.0},
      {"push my branch wrong branch", "wrong-branch", "push-branch-upstream", 4.0},
  };
  for (const MatchCase& c : cases) {
    const IntentDefinition* match = match_intent(c.text);
    if (c.intent) {
      // Has to be fatal: the next line dereferences the pointer. A failure here therefore also
      // ends the remaining rows.
      ASSERT_NE(match, nullptr) << c.text;
      EXPECT_EQ(match->id, *c.intent) << c.text;
    } else {
      EXPECT_EQ(match, nullptr) << c.text << " matched " << (match ? match->id : "");
    }
    // Compared with a tolerance because sums of decimals such as 0.8 are not exact in binary
    // floating point.
    EXPECT_NEAR(intent_score(tokenize(c.text), entry_named(c.scored)), c.score, 1e-9) << c.text;
  }
}

// Each utterance position found in the query gives 1, a shared pair of neighbouring tokens 1.5,
// finding all positions 1.0, and any overlap 0.5. So "wrong branch" against the same entry adds up
// as 2 + 1.5 + 0.5 = 4.0, the score in the table above.
TEST(IntentScore, CountsRepeatsPairsOnceAndTheOverlapBonusOnlyWithOverlap) {
  const IntentDefinition& wrong = entry_named("wrong-branch");
  // Utterance tokens: committed, wrong, branch. Every position found, two pairs shared: the
  // pair bonus counts once (3 + 1.5 + 1.0 = 5.5, plus 0.5).
  EXPECT_NEAR(intent_score({"committed", "wrong", "branch", "committed", "wrong", "branch"}, wrong),
              6.0, 1e-9);
  // A token repeated in the query counts once per utterance position, not per repeat.
  EXPECT_NEAR(intent_score({"branch", "branch", "branch"}, wrong), 1.5, 1e-9);
  // A query token the utterance repeats counts at each of its positions.
  IntentDefinition repeated = wrong;
  // "pull" stands at two of the three positions, so the score is 2 + 0.5 = 2.5. "push" is not
  // found, which keeps the bonus for a full match out, and a query of one token has no pair.
  repeated.utterance = "pull pull push";
  // Without phrases the score can come from the utterance alone.
  repeated.phrases = {};
  EXPECT_NEAR(intent_score({"pull"}, repeated), 2.5, 1e-9);
  // Without utterance overlap the phrase value stands alone, without the 0.5.
  EXPECT_NEAR(intent_score({"mauvaise", "branche"}, wrong), 2.4, 1e-9);
  // An empty query earns no bonus either, so it cannot reach the threshold.
  EXPECT_NEAR(intent_score({}, wrong), 0.0, 1e-9);
}

}  // namespace
}  // namespace vnt::intent
