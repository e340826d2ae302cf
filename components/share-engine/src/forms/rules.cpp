// A share rule as an in-memory JSON object, for the request bodies built as values.
#include "forms/form_writer.h"

namespace vnt::share {

json::Value share_rule_to_value(const vnt::ShareRule& rule) {
  // A body may carry thousands of rules: each starts as a copy of one object already in key
  // order, whose members then take the rule's values, so no key is compared or placed again.
  static const json::Value shape = [] {
    json::Value object = json::Value::object();
    object.append_in_order("isDir", false);
    object.append_in_order("kind", "");
    object.append_in_order("path", "");
    return object;
  }();
  json::Value object = shape;
  auto member = object.as_object().begin();
  (member++)->value = rule.is_dir;
  // The texts go straight into the strings the shape holds, with no value made in between.
  (member++)->value.as_string() = json::enum_text(rule.kind);
  member->value.as_string() = rule.path;
  return object;
}

}  // namespace vnt::share
