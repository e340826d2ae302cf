#include "vantorel/git-native-adapter/status_json.h"

#include <optional>
#include <string>

namespace vnt::git {
namespace {

enum class HeadKind { Branch, Detached };

// The head as it appears on the wire, before the tag has been checked against its field.
struct HeadWire {
  HeadKind kind = HeadKind::Detached;
  std::optional<std::string> ref;
  std::optional<std::string> oid;
};

}  // namespace
}  // namespace vnt::git

namespace vnt::json {

template <>
struct Enum<git::HeadKind> {
  static constexpr std::string_view texts[] = {"branch", "detached"};
};

template <>
struct Record<git::HeadWire> {
  using T = git::HeadWire;
  static constexpr std::string_view name = "HeadState";
  static constexpr auto fields = std::tuple{
      required("kind", &T::kind), optional("ref", &T::ref), optional("oid", &T::oid)};
};

void Codec<git::HeadState>::write(Writer& w, const git::HeadState& head) {
  w.put('{');
  w.key("kind");
  if (const auto* branch = std::get_if<git::BranchHead>(&head)) {
    w.string("branch");
    w.put(',');
    w.key("ref");
    w.string(branch->ref);
  } else {
    w.string("detached");
    w.put(',');
    w.key("oid");
    w.string(std::get<git::DetachedHead>(head).oid);
  }
  w.put('}');
}

bool Codec<git::HeadState>::read(Reader& r, git::HeadState& head) {
  git::HeadWire wire;
  if (!Codec<git::HeadWire>::read(r, wire)) return false;
  if (wire.kind == git::HeadKind::Branch) {
    if (!wire.ref) {
      r.fail_missing_field("ref");
      return false;
    }
    head = git::BranchHead{std::move(*wire.ref)};
    return true;
  }
  if (!wire.oid) {
    r.fail_missing_field("oid");
    return false;
  }
  head = git::DetachedHead{std::move(*wire.oid)};
  return true;
}

}  // namespace vnt::json
