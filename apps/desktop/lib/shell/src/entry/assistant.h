// The entry points of the assistant: the hosted provider's listing and the feature consents,
// plain-language intents, and the commit composer's proposals and their application.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void ai_providers_list(const ShellState& state, CommandInvocation& call);
void ai_feature_consent_set(const ShellState& state, CommandInvocation& call);
void ai_feature_consent_list(const ShellState& state, CommandInvocation& call);
void intent_list(const ShellState& state, CommandInvocation& call);
void intent_resolve(const ShellState& state, CommandInvocation& call);
void composer_propose(const ShellState& state, CommandInvocation& call);
void composer_apply(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
