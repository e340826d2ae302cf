// The per-intent rules of resolution: which values each intent plans with, what it asks
// for when one is missing, which facts it answers from, and the values read from the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {

struct FilledParameters {
  orchestrator::ParameterMap parameters;
  std::vector<IntentParameter> missing;
};

// The parameters of the entry and the prompts of those that could not be filled.
FilledParameters fill_parameters(const IntentDefinition& entry, std::string_view text,
                                 const IntentContext& context);

// The facts of the context that the entry's parameters, answer or explanation use.
std::vector<ContextFact> facts_relied_on(const IntentDefinition& entry);

// The request as typed, split on Unicode white space; empty pieces are dropped.
std::vector<std::string_view> split_on_whitespace(std::string_view text);
// The first piece that is a decimal count from 1 to 50 (optionally after "+") or one of
// the lower-case words "two" to "ten".
std::optional<std::uint32_t> find_commit_count(std::string_view text);
// The first piece that, with non-hexadecimal characters cut from both ends, is 7 to 40
// hexadecimal digits; as typed.
std::optional<std::string> find_commit_id(std::string_view text);

// The interactive-rebase action list that squashes the last `count` commits of HEAD's first
// parents into the oldest of them, oldest first, as the compact JSON array the planner reads
// ({"action","message","oid","subject"}, members in byte order). A history shorter than
// `count` gives the commits it has (the planner then refuses the base); a failed read is the
// error.
Result<std::string> combine_actions(const git::GitContext& repository, std::uint32_t count);

// The summary of an intent answered by explanation alone (find-yesterday, why-cant-switch,
// why-ahead-behind); none for every other entry.
std::optional<std::string> explanation_summary(const IntentDefinition& entry,
                                               const IntentContext& context);

}  // namespace vnt::intent
