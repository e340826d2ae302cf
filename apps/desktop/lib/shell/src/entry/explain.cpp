#include "explain.h"

#include <string>

#include "binder.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/app-core/assistant.h"

namespace vnt::shell::entry {

using core::AppCore;

// The page sends a null provider; a kind given reads by its text, and the core judges it.
constinit const EntryPoint ai_explain_commit =
    command<&AppCore::assistant, &core::Assistant::ai_explain_commit, Text<"repoId">, Text<"oid">,
            Arg<bool, "forceRegenerate">, Optional<requests::assistant::ProviderKind, "provider">>;
constinit const EntryPoint ai_load_saved_commit_report =
    command<&AppCore::assistant, &core::Assistant::ai_load_saved_commit_report, Text<"repoId">,
            Text<"oid">>;

}  // namespace vnt::shell::entry
