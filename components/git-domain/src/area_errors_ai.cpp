/*
 * Builds the errors that stop an AI request before it leaves the device. The first two and the
 * provider error cover a service that is missing, switched off or not set up; the other three
 * follow the class of the data, from class-1 metadata behind a feature setting, through class-2
 * content behind consent, to class-3 content that is refused outright. Each text says that nothing
 * was sent or that no request is made, so these errors have to be returned ahead of any network
 * call.
 */
#include "vantorel/git-domain/area_errors.h"

#include <string>

#include "error_texts.h"

namespace vnt {

using detail::quoted;

VntError ai_unavailable_error() {
  return VntError::new_static(
      "VNT-AI-0001", "Vantorel AI is not available right now.",
      "The Vantorel AI service is not configured for this build or account.",
      "Every deterministic feature keeps working; no repository data was sent.",
      "Sign in and enable Vantorel AI, retry later, or continue with AI disabled.");
}

VntError ai_disabled_error() {
  return VntError::new_static(
      "VNT-AI-0002", "AI features are disabled on this device.",
      "The administrator setting ai.enabled is off; no AI request is made while it is off.",
      "All manual Git functionality is unaffected.",
      "Contact your administrator, or keep working. AI is optional everywhere.");
}

// No setting or consent lifts this refusal, so the action offers a different form of the question
// instead of an opt-in. The literal in the action is split before the "2" because a hex escape
// takes in every hex digit that follows it; joined, the digit would become part of the escape.
VntError ai_content_prohibited_error(std::string_view feature) {
  return VntError::from_texts(
      "VNT-AI-0003", "This content class can never be sent to a remote AI provider.",
      "The feature " + quoted(feature) +
          " was invoked with class-3 data (untracked files, configuration, environment files, "
          "potential secrets, or credential material). Class-3 content is prohibited from remote "
          "AI in v1. No request was made and nothing left the device.",
      "The content stayed on this device; zero network calls were made.",
      "Use a class \xE2\x89\xA4" "2 form of the same question (metadata only), or continue with AI "
      "disabled.");
}

// Names the provider so the user knows which one to set up. The split literal before "13.8" keeps
// its digits out of the hex escape in front of them.
VntError ai_provider_not_configured_error(std::string_view provider) {
  return VntError::from_texts(
      "VNT-AI-0004", "This AI provider is not configured.",
      "No credentials or endpoint are stored for provider " + quoted(provider) + ".",
      "Nothing was sent.",
      "Sign in and enable Vantorel AI in Settings \xE2\x86\x92 AI, or choose None. There is no "
      "silent fallback (\xC2\xA7" "13.8).");
}

// Consent is per feature, so the feature opens the cause and an opt-in for another one does not
// settle this error.
VntError ai_consent_required_error(std::string_view feature) {
  return VntError::from_texts(
      "VNT-AI-0006", "This AI feature needs your consent before sending code-derived content.",
      quoted(feature) +
          " would send class-2 data (diffs, snippets, or commit bodies). Per-feature consent "
          "with a data-scope preview is required first (\xC2\xA7" "13.3). Nothing was sent.",
      "Nothing left the device.",
      "Review the data-scope preview and opt in for this feature, then retry.");
}

// Concerns the feature's own setting, not consent: the action sends the user to Settings, where
// ai_consent_required_error asks for a look at the data-scope preview.
VntError ai_feature_off_error(std::string_view feature) {
  return VntError::from_texts(
      "VNT-AI-0007", "This AI feature is turned off.",
      quoted(feature) +
          " sends class-1 repository metadata (branch names, commit subjects, paths). Its "
          "feature setting is off. Nothing was sent.",
      "Nothing left the device.", "Enable the feature in Settings \xE2\x86\x92 AI, then retry.");
}

}  // namespace vnt
