/*
 * Binds the assistant's commands to the core's services, one row each. A row's readers run in the
 * order written, and the first refusal ends the call before the method runs. Most arguments use
 * the binder's stock readers, while the commit groups need one of their own because a whole list
 * of proposals is parsed from a single value.
 */
#include "assistant.h"

#include <string>
#include <vector>

#include "binder.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"
#include "vantorel/app-core/assistant.h"
#include "vantorel/intent-engine/intent-engine.h"
#include "vantorel/intent-engine/intent_json.h"
#include "vantorel/semantic-composer/proposal_json.h"

namespace vnt::shell::entry {
namespace {

// The groups as the page sent them back, read by the proposals' own list reader.
struct ProposalGroups {
  using type = std::vector<semantic_composer::CommitGroupProposal>;
  // Follows the binder's reader contract: none means the refusal has already been answered, so the
  // caller must not answer again.
  static std::optional<type> read(CommandInvocation& call) {
    const json::Value* sent = read_argument_value(call, "groups");
    if (!sent) return std::nullopt;
    auto groups = requests::commit_group_proposal_list_from_value(*sent);
    if (!groups) {
      // The parser only returns its error, so it is answered here under the "groups" key.
      answer_argument_error(call,
                            requests::argument_error(call_of(call), "groups", groups.error().message));
      return std::nullopt;
    }
    return std::move(*groups);
  }
};

}  // namespace

using core::AppCore;

constinit const EntryPoint ai_providers_list =
    command<&AppCore::assistant, &core::Assistant::ai_providers_list>;
// Every known provider reads; the core alone decides which one may be given consent.
constinit const EntryPoint ai_feature_consent_set =
    command<&AppCore::assistant, &core::Assistant::ai_feature_consent_set, Text<"feature">,
            Arg<requests::assistant::ProviderKind, "provider">,
            Arg<requests::DataClass, "dataClass">, Arg<bool, "enabled">,
            Arg<bool, "requiresPreview">>;
constinit const EntryPoint ai_feature_consent_list =
    command<&AppCore::ai_gateway, &ai_gateway::AiGateway::consent_list>;
// Called without a handle of the core, yet the binder still takes the core first and fails the
// call if it is absent.
constinit const EntryPoint intent_list = command<no_room, &intent::intent_catalogue>;
constinit const EntryPoint intent_resolve =
    command<&AppCore::assistant, &core::Assistant::intent_resolve, Text<"repoId">, Text<"text">>;
constinit const EntryPoint composer_propose =
    command<&AppCore::assistant, &core::Assistant::composer_propose, Text<"repoId">>;
// "repoId" is read first, so a call refused for it never has its groups parsed.
constinit const EntryPoint composer_apply =
    command<&AppCore::assistant, &core::Assistant::composer_apply, Text<"repoId">, ProposalGroups>;

}  // namespace vnt::shell::entry
