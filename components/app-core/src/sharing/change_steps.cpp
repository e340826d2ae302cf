/*
 * Builds the path of a share change after checking its preview id and the ids it names, and
 * fetches required members from answers. The templates in the header call change_path first, so a
 * refused id stops a change before its body is encoded or sent.
 */
#include "change_steps.h"

#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core::sharing {

Result<void> preview_id_gate(Side side, const std::optional<std::string>& mutation_preview_id,
                             std::string_view label) {
  if (side == Side::Preview) return share::forbid_mutation_preview_id(mutation_preview_id, label);
  return share::require_mutation_preview_id(mutation_preview_id, label);
}

Result<std::string> change_path(const ChangeRoute& route, Side side,
                                const std::optional<std::string>& mutation_preview_id,
                                std::optional<ShareAt> below, std::initializer_list<PathId> ids) {
  VNT_TRY_VOID(preview_id_gate(side, mutation_preview_id, route.label));
  // The ids are appended to the path exactly as given, so each must pass the identifier rule
  // first.
  for (const PathId& id : ids) VNT_TRY_VOID(share::check_share_identifier(id.value, id.label));
  std::string path;
  if (below) {
    VNT_TRY(path, share::share_path(below->org_id, below->share_id));
  }
  std::string_view rest = side == Side::Preview ? route.preview_path : route.apply_path;
  for (const PathId& id : ids) {
    // Each id fills the next slot: "/a/{}/b" with "x" gives "/a/x/b". The route must hold one "{}"
    // per id, because the result of find is used directly.
    const std::size_t slot = rest.find("{}");
    path += rest.substr(0, slot);
    path += id.value;
    rest.remove_prefix(slot + 2);
  }
  path += rest;
  return path;
}

Result<json::Value*> required_member(json::Value& answer, std::string_view key,
                                     std::string_view missing) {
  json::Value* member = answer.find(key);
  if (!member) return cloud_sync_error(missing);
  // The pointer refers into `answer`, which must outlive it.
  return member;
}

}  // namespace vnt::core::sharing
