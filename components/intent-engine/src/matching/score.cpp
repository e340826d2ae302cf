// Deterministic scoring of query tokens against the catalogue.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {
namespace {

// Picks the catalogue entry that best fits a request by counting shared tokens. The request is
// tokenized once, then each entry taking part is scored on its utterance and on its best phrase,
// both put through the same tokenizer. The highest score at or above kMatchThreshold wins. Nothing
// is kept between calls.
constexpr double kPairBonus = 1.5;
constexpr double kCompletenessBonus = 1.0;
constexpr double kPhraseWeight = 0.8;
constexpr double kOverlapBonus = 0.5;

bool contains(const std::vector<std::string>& tokens, const std::string& token) {
  return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// How many positions of `tokens` hold a token the query has (repeats count each time).
std::size_t present_count(const std::vector<std::string>& tokens,
                          const std::vector<std::string>& query) {
  return static_cast<std::size_t>(std::count_if(
      tokens.begin(), tokens.end(), [&](const std::string& t) { return contains(query, t); }));
}

bool shares_adjacent_pair(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    for (std::size_t k = 0; k + 1 < b.size(); ++k)
      if (a[i] == b[k] && a[i + 1] == b[k + 1]) return true;
  return false;
}

double utterance_overlap(const std::vector<std::string>& query,
                         const std::vector<std::string>& utterance) {
  // Without this check an empty utterance would count as fully present, 0 of 0, and earn the
  // completeness bonus.
  if (utterance.empty() || query.empty()) return 0;
  const std::size_t present = present_count(utterance, query);
  double c = static_cast<double>(present);
  if (utterance.size() >= 2 && query.size() >= 2 && shares_adjacent_pair(utterance, query))
    c += kPairBonus;
  if (present == utterance.size()) c += kCompletenessBonus;
  return c;
}

// A phrase found whole earns one extra point before weighting: 2 of 2 tokens give 3 * 0.8 = 2.4,
// while 2 of 3 give 1.6. Token order plays no part.
double phrase_value(const std::vector<std::string>& query, const std::vector<std::string>& phrase) {
  if (phrase.empty() || query.empty()) return 0;
  const std::size_t found = present_count(phrase, query);
  const std::size_t points = found == phrase.size() ? found + 1 : found;
  return static_cast<double>(points) * kPhraseWeight;
}

}  // namespace

double intent_score(const std::vector<std::string>& query, const IntentDefinition& entry) {
  const double c = utterance_overlap(query, tokenize(entry.utterance));
  double d = 0;
  for (const std::string& phrase : entry.phrases)
    d = std::max(d, phrase_value(query, tokenize(phrase)));
  // The overlap bonus needs at least one utterance token in the request. For "undo pull" against
  // "Undo the last pull." the utterance gives 2, the phrase "undo pull" gives 2.4, and the result
  // is 2.4 + 0.5 = 2.9.
  return c > 0 ? std::max(c, d) + kOverlapBonus : d;
}

const IntentDefinition* match_intent(std::string_view text) {
  return match_intent(text, [](const IntentDefinition&) { return true; });
}

const IntentDefinition* match_intent(std::string_view text,
                                     const std::function<bool(const IntentDefinition&)>& takes_part) {
  const std::vector<std::string> query = tokenize(text);
  const IntentDefinition* best = nullptr;
  double best_score = 0;
  for (const IntentDefinition& entry : intent_catalogue()) {
    if (!takes_part(entry)) continue;
    const double score = intent_score(query, entry);
    if (score < kMatchThreshold) continue;
    // The strict comparison lets the earlier catalogue entry keep a tie. If no entry reaches the
    // threshold, the result stays null.
    if (best == nullptr || score > best_score) {
      best = &entry;
      best_score = score;
    }
  }
  return best;
}

}  // namespace vnt::intent
