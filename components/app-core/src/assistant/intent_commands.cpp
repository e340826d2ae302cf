// The intent commands: the built-in catalogue, and a typed request matched in the context of
// a repository, with the branches the flight recorder saw deleted as hints and the core's
// own intent preview as the planner.
#include "vantorel/app-core/assistant.h"

#include <string>
#include <utility>
#include <vector>

#include "assistant/intent_planner.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::core {
namespace {

// How many of the newest flight events are searched for deleted references.
constexpr std::uint32_t kHintEvents = 50;

// Newest first, as the events come: one hint per ref-change event whose title says
// "deleted" (exactly so; a title that says "Deleted" gives none), from its first movement
// that knows where the reference pointed before.
std::vector<intent::RecentDeletion> deleted_reference_hints(
    const std::vector<flight::FlightEvent>& events) {
  std::vector<intent::RecentDeletion> hints;
  for (const flight::FlightEvent& event : events) {
    if (event.type != flight::FlightEventType::RefChange) continue;
    if (event.title.find("deleted") == std::string::npos) continue;
    for (const RefMovement& movement : event.ref_movements) {
      if (!movement.before) continue;
      hints.push_back({movement.ref, *movement.before});
      break;
    }
  }
  return hints;
}

}  // namespace

Result<std::optional<intent::IntentResolution>> Assistant::intent_resolve(
    std::string_view repository_id, std::string_view text) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(repository_id));
  // An unreadable history only means there are no hints.
  auto events = flight_recorder_.list_events(repository_id, kHintEvents);
  std::vector<intent::RecentDeletion> hints =
      events ? deleted_reference_hints(*events) : std::vector<intent::RecentDeletion>{};
  const intent::IntentContext context =
      intent::IntentContext::gather(resolved.context, std::move(hints));
  CoreIntentPlanner planner(core_, resolved.repository);
  return intent::resolve_intent(resolved.context, text, context, planner);
}

}  // namespace vnt::core
