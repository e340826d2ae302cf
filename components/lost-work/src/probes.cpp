// The two questions every sighting asks: does a local branch or a tag contain the commit,
// and does the object store still hold it.
#include <string>

#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/lost-work/lost-work.h"

namespace vnt::lost_work {
namespace {

// Ids reach Git as revisions; one that is not hexadecimal (a flight-recorder row, a bundle
// head) could otherwise be read as an option or a revision expression.
Result<void> check_id(std::string_view oid) {
  if (!text::is_hex(oid))
    return invalid_request_error("\"" + std::string(oid) + "\" is not a commit id");
  return {};
}

}  // namespace

Result<bool> reachable_from(const git::GitContext& ctx, std::string_view oid) {
  VNT_TRY_VOID(check_id(oid));
  // Either listing saying yes settles it; a failed one only counts when the other says no.
  const Result<bool> on_branch = git::ops::branch_contains(ctx, oid);
  if (on_branch && *on_branch) return true;
  VNT_TRY(const bool on_tag, git::ops::tag_contains(ctx, oid));
  if (on_tag) return true;
  if (!on_branch) return on_branch.error();
  return false;
}

Result<bool> object_exists(const git::GitContext& ctx, std::string_view oid) {
  VNT_TRY_VOID(check_id(oid));
  VNT_TRY(const std::optional<std::string> type, git::ops::object_type(ctx, std::string(oid)));
  return type.has_value();
}

}  // namespace vnt::lost_work
