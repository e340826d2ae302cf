/*
 * Builds the notice that trim_flight_history emits once, after its last repository and only for a
 * total above zero; nothing is sent from here.
 */
#include "trim_notification.h"

#include <string>

#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {

Notification flight_trim_notification(std::uint64_t total, std::string_view display_name) {
  Notification notification;
  notification.id = "ntf-" + crypto::uuid_v4();
  // The same kind as the expired-capsule notice of the sweep; only title and body tell them apart.
  notification.kind = NotificationKind::RecoveryRetentionExpiring;
  notification.title = "Flight history trimmed by retention";
  notification.body = std::to_string(total) + " older flight event(s) expired for " +
                      std::string(display_name) +
                      ". Pinned checkpoints and events linked to unfinished operations are "
                      "never removed.";
  notification.created_at = now_utc_text();
  return notification;
}

}  // namespace vnt::core
