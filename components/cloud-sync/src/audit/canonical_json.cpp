#include <algorithm>
#include <vector>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"

namespace vnt::cloud {
namespace {

void append_canonical(std::string& out, const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const json::Value& element : value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_canonical(out, element);
      }
      out += ']';
      return;
    }
    case json::Value::Kind::Object: {
      // Sorted by the whole rendered member, not by the key alone: "a b" (a space, below the
      // quotation mark) comes before "a".
      std::vector<std::string> members;
      members.reserve(value.size());
      for (const json::Member& member : value.as_object())
        members.push_back(canonical_json_member(member.key, member.value));
      std::sort(members.begin(), members.end());
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        out += members[i];
      }
      out += '}';
      return;
    }
    default:
      // Scalars as the JSON writer writes them: its string escapes and its shortest float form
      // are the canonical ones.
      out += value.dump();
      return;
  }
}

}  // namespace

std::string canonical_json_member(std::string_view key, const json::Value& value) {
  std::string out = json::quote(key);
  out += ':';
  append_canonical(out, value);
  return out;
}

std::string canonical_json(const json::Value& value) {
  std::string out;
  append_canonical(out, value);
  return out;
}

}  // namespace vnt::cloud
