/*
 * Turns a VntError into its JSON envelope, either as a value tree or as text handed straight to a
 * writer.
 */
#include "vantorel/shell/envelope.h"

namespace vnt::shell {

json::Value CommandErrorEnvelope::to_value(const VntError& error) {
  json::Value out = json::Value::object();
  out.set("code", error.code);
  out.set("summary", error.summary);
  out.set("whatHappened", error.what_happened);
  out.set("whatRemainsSafe", error.what_remains_safe);
  out.set("recommendedAction", error.recommended_action);
  if (error.details) {
    // Details that parse as JSON are nested, so {"a":1} becomes an object; text that does not
    // parse is kept as a plain string.
    auto details = json::parse(*error.details);
    out.set("details", details ? std::move(details).value() : json::Value(*error.details));
  }
  return out;
}

void CommandErrorEnvelope::write(const VntError& error, json::Writer& writer) {
  // The text goes in raw, so it has to be one complete JSON value.
  writer.raw(error.to_json());
}

}  // namespace vnt::shell
