// The tagged JSON form of a conflict resolution.
#include "vantorel/git-native-adapter/conflict_json.h"

namespace vnt::json {

using git::ConflictResolutionKind;

void Codec<git::ConflictResolution>::write(Writer& w, const git::ConflictResolution& resolution) {
  // Indexed by the variant's index(), so the order here must match the order of the alternatives
  // in ConflictResolution; a new alternative needs its entry at the same position.
  static constexpr ConflictResolutionKind kKinds[] = {
      ConflictResolutionKind::Write, ConflictResolutionKind::Delete,
      ConflictResolutionKind::UseOurs, ConflictResolutionKind::UseTheirs,
      ConflictResolutionKind::StageExisting};
  w.put('{');
  w.key("kind");
  w.string(enum_text(kKinds[resolution.index()]));
  // Only a write carries content; the other kinds are complete with their tag.
  if (const auto* written = std::get_if<git::ResolveWrite>(&resolution)) {
    w.put(',');
    w.key("content");
    w.string(written->content);
  }
  w.put('}');
}

bool Codec<git::ConflictResolution>::read(Reader& r, git::ConflictResolution& resolution) {
  git::ConflictResolutionWire wire;
  if (!Codec<git::ConflictResolutionWire>::read(r, wire)) return false;
  switch (wire.kind) {
    case ConflictResolutionKind::Write:
      // The wire form lets content be absent because the other kinds do without it, so its
      // presence is checked here, once the kind is known. Content sent with another kind is
      // ignored.
      if (!wire.content) {
        r.fail_missing_field("content");
        return false;
      }
      resolution = git::ResolveWrite{std::move(*wire.content)};
      return true;
    case ConflictResolutionKind::Delete: resolution = git::ResolveDelete{}; return true;
    case ConflictResolutionKind::UseOurs: resolution = git::ResolveUseOurs{}; return true;
    case ConflictResolutionKind::UseTheirs: resolution = git::ResolveUseTheirs{}; return true;
    case ConflictResolutionKind::StageExisting:
      resolution = git::ResolveStageExisting{};
      return true;
  }
  // Reached only by a kind outside the cases above; `resolution` is then left untouched.
  return false;
}

}  // namespace vnt::json
