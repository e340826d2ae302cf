// A share rule as an in-memory JSON object, for the request bodies built as values.
#include "forms/form_writer.h"

namespace vnt::share {

json::Value share_rule_to_value(const vnt::ShareRule& rule) {
  json::Value object = json::Value::object();
  object.append_in_order("isDir", rule.is_dir);
  object.append_in_order("kind", json::enum_text(rule.kind));
  object.append_in_order("path", rule.path);
  return object;
}

}  // namespace vnt::share
