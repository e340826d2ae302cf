/*
 * Builds, extends and prints VntError. The constructors leave details unset; with_details and
 * with_planning_details consume the error and hand it back with details holding JSON text. to_json
 * inserts that text as it stands, so code that sets details has to keep it valid JSON.
 */
#include "vantorel/git-domain/error.h"

#include "error_texts.h"

#include "vantorel/json/json.h"

#include "vantorel/base/text.h"

namespace vnt {

// Copies the views, so the arguments need not outlive the call; from_texts instead takes over
// strings that are already built.
VntError VntError::new_static(std::string_view code, std::string_view summary,
                              std::string_view what_happened, std::string_view what_remains_safe,
                              std::string_view recommended_action) {
  return VntError{std::string(code),          std::string(summary),
                  std::string(what_happened), std::string(what_remains_safe),
                  std::string(recommended_action), std::nullopt};
}

VntError VntError::from_texts(std::string code, std::string summary, std::string what_happened,
                              std::string what_remains_safe, std::string recommended_action) {
  return VntError{std::move(code),          std::move(summary),
                  std::move(what_happened), std::move(what_remains_safe),
                  std::move(recommended_action), std::nullopt};
}

VntError VntError::new_with_summary(std::string code, std::string summary,
                                    std::string what_happened, std::string what_remains_safe,
                                    std::string recommended_action) {
  return from_texts(std::move(code), std::move(summary), std::move(what_happened),
                    std::move(what_remains_safe), std::move(recommended_action));
}

// Callable on an expiring error, as in from_texts(...).with_details(text). Earlier details are
// replaced, not merged.
VntError VntError::with_details(std::string_view details_json) && {
  // Round-trip through the generic value so that object members are held in key order; a
  // text that is no JSON at all is kept as a JSON string rather than lost.
  auto canonical = json::canonical(details_json);
  details = canonical ? std::move(canonical).value() : json::quote(details_json);
  return std::move(*this);
}

VntError VntError::with_planning_details() && {
  json::Value object = json::Value::object();
  // Held details {"a":1} keep their member beside the two planning ones, while a value that is no
  // object, such as [1], moves under originalDetails.
  if (details) {
    auto held = json::parse(*details);
    // Text that does not parse becomes a JSON string, so it too ends up under originalDetails.
    json::Value value = held ? std::move(held).value() : json::Value(*details);
    if (value.is_object())
      object = std::move(value);
    else
      object.set("originalDetails", std::move(value));
  }
  // Set after the held object is moved in, because that assignment would discard members set
  // earlier.
  object.set("authorizationCreated", false);
  object.set("lifecyclePhase", "planning");
  details = object.dump();
  return std::move(*this);
}

std::string VntError::fmt_display() const { return code + ": " + summary; }

std::string VntError::fmt_with_cause() const {
  // A cause that is empty or merely repeats the summary would add nothing, so code and summary
  // stand alone.
  if (what_happened.empty() || what_happened == summary) return fmt_display();
  return fmt_display() + " " + detail::sentence(what_happened);
}

std::string VntError::to_json() const {
  auto str = [](const std::string& s) { return json::quote(s); };
  std::string out = "{\"code\":" + str(code) + ",\"summary\":" + str(summary) +
                    ",\"whatHappened\":" + str(what_happened) +
                    ",\"whatRemainsSafe\":" + str(what_remains_safe) +
                    ",\"recommendedAction\":" + str(recommended_action);
  // Unset details leave the member out instead of writing null.
  if (details) out += ",\"details\":" + *details;
  out += '}';
  return out;
}

bool VntError::is_permission_denied() const {
  // Lowercasing first lets "Permission denied" match; the cause is searched, not the summary.
  std::string lower = text::ascii_lowercase(what_happened);
  return lower.find("permission denied") != std::string::npos ||
         lower.find("operation not permitted") != std::string::npos;
}

}  // namespace vnt
