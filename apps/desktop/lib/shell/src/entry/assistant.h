// The entry points of the assistant: the hosted provider's listing and the feature consents,
// plain-language intents, and the commit composer's proposals and their application.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint ai_providers_list;
extern const EntryPoint ai_feature_consent_set;
extern const EntryPoint ai_feature_consent_list;
extern const EntryPoint intent_list;
extern const EntryPoint intent_resolve;
extern const EntryPoint composer_propose;
extern const EntryPoint composer_apply;

}  // namespace vnt::shell::entry
