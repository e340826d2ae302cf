// The commit explanation's contract with any AI provider: the messages sent (fixed rules and
// the answer's shape, then the repository facts fenced as untrusted data), the schema and
// limits that travel with them, and the reading of whatever text comes back (clean JSON,
// JSON cut short, prose, nothing) into the eight lists of an explanation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/json/json.h"
#include "vantorel/json/value.h"

namespace vnt::core::ai {

inline constexpr std::string_view EXPLAIN_COMMIT_FEATURE = "explain-commit";

// What the model is asked to do with one commit's facts.
inline constexpr std::string_view EXPLAIN_COMMIT_INSTRUCTION =
    "Explain why this commit exists: what it changed (from the diff summary), its likely "
    "purpose, how it relates to the current branch and nearby history, what impact the "
    "touched files imply, and what remains unknown from this data alone. Keep observed facts "
    "strictly separate from inference.";

// The answer template shown to the model: one line per list, each with its hint.
inline constexpr std::string_view EXPLANATION_SHAPE =
    "{\n"
    "  \"summary\": [\"one or two sentences: what this change actually is\"],\n"
    "  \"observed\": [\"fact strings taken only from the supplied data\"],\n"
    "  \"inference\": [\"clearly-labelled interpretations: likely purpose, and how it relates "
    "to the surrounding history\"],\n"
    "  \"impact\": [\"files or areas the supplied data shows are affected, and why they "
    "matter\"],\n"
    "  \"recommendation\": [\"at most three concrete options\"],\n"
    "  \"risk\": [\"what could go wrong\"],\n"
    "  \"unknowns\": [\"what the data does not show\"],\n"
    "  \"deterministicNextActions\": [\"actions the app can perform for the user\"]\n"
    "}";

// The eight lists, in the order the shape shows them and an answer is read in.
inline constexpr std::array<std::string_view, 8> kExplanationLists = {
    "summary", "observed", "inference", "impact", "recommendation", "risk", "unknowns",
    "deterministicNextActions"};

inline constexpr std::uint32_t kExplanationMaxTokens = 2400;

// An answer longer than this many bytes is not read: the fallback stands in for it.
inline constexpr std::size_t kAnswerMaxBytes = 1'048'576;

// The fixed rules, the instruction after the first sentence, and the answer shape last.
std::string system_prompt(std::string_view instruction, std::string_view answer_shape);

// `data` between the opening marker (with `label`) and the closing one, after a line that
// says it is data. The data goes in as given: the caller makes sure it cannot hold a marker.
std::string untrusted_data_block(std::string_view label, std::string_view data);

// {"name": "explanation", "schema": {...}}: every list an array of strings; summary,
// observed, inference, recommendation, risk and unknowns required.
json::Value explanation_schema();

// The request of an explanation: the system prompt with EXPLANATION_SHAPE, then the facts
// as compact JSON in a "facts" data block, with "<" and ">" written as \u003c and \u003e so
// that no text of the repository can close the block; the schema, 2400 tokens, repository
// metadata (class 1) and the provider given. Cannot fail.
ai_gateway::AiRequest compose_request(std::string_view feature,
                                      ai_gateway::ProviderKind provider,
                                      std::string_view instruction, const json::Value& facts);

// The eight lists of an explanation. Elements are normally texts but keep whatever JSON value
// the provider gave.
struct ExplanationResult {
  std::vector<json::Value> deterministic_next_actions;
  std::vector<json::Value> impact;
  std::vector<json::Value> inference;
  std::vector<json::Value> observed;
  std::vector<json::Value> recommendation;
  std::vector<json::Value> risk;
  std::vector<json::Value> summary;
  std::vector<json::Value> unknowns;
  friend bool operator==(const ExplanationResult&, const ExplanationResult&) = default;
};

// Null is no element, an array its elements, anything else one element.
std::vector<json::Value> json_list(const json::Value& value);

// Reads the provider's answer; never fails. The object the answer holds (found between its
// first "{" and last "}", or completed where the answer was cut short) gives the lists; when
// there is none, the object fills none of the eight lists, or the answer is longer than
// kAnswerMaxBytes or nested deeper than the JSON reader reads, the result is built from
// `commit_facts` (the commit metadata tool's value):
// observed lines of its subject, author, id, file count and merge, and one unknowns line.
ExplanationResult parse_explanation_result(std::string_view answer,
                                           const json::Value& commit_facts);

}  // namespace vnt::core::ai

// Members in ascending byte order of the names, as every free-form value of the assistant.
template <>
struct vnt::json::Record<vnt::core::ai::ExplanationResult> {
  using T = vnt::core::ai::ExplanationResult;
  static constexpr std::string_view name = "ExplanationResult";
  static constexpr auto fields = std::tuple{
      json::required("deterministicNextActions", &T::deterministic_next_actions),
      json::required("impact", &T::impact),
      json::required("inference", &T::inference),
      json::required("observed", &T::observed),
      json::required("recommendation", &T::recommendation),
      json::required("risk", &T::risk),
      json::required("summary", &T::summary),
      json::required("unknowns", &T::unknowns)};
};
