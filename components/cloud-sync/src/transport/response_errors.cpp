/*
 * Turns what the cloud answered into JSON or a VntError. cloud_response_error() tests in a fixed
 * order: no answer at all, then codes and statuses with a meaning of their own, then an error
 * envelope from the service, and last a general sync error. A member of the wrong type counts as
 * missing, so a malformed body still ends in a readable error.
 */
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"

namespace vnt::cloud {
namespace {

// A text member of a JSON object; none for anything else.
std::optional<std::string> text_member(const json::Value* body, std::string_view key) {
  if (!body || !body->is_object()) return std::nullopt;
  const json::Value* member = body->find(key);
  if (!member || !member->is_string()) return std::nullopt;
  return member->as_string();
}

}  // namespace

std::optional<VntError> CloudErrorEnvelope::parse(const json::Value& value) {
  auto code = text_member(&value, "code");
  auto summary = text_member(&value, "summary");
  // The code and the summary are the minimum; without them the caller falls back on its own text.
  // The other texts have defaults.
  if (!code || !code->starts_with("VNT-") || !summary) return std::nullopt;
  std::string what_happened = text_member(&value, "whatHappened").value_or(*summary);
  VntError error = VntError::from_texts(
      *code, *summary, std::move(what_happened),
      text_member(&value, "whatRemainsSafe")
          .value_or("Nothing was changed by the request that was refused."),
      text_member(&value, "recommendedAction").value_or("Review the cause and try again."));
  // The value is known to be an object here, since two members were found in it.
  if (const json::Value* details = value.find("details"); details && !details->is_null())
    return std::move(error).with_details(details->dump());
  return error;
}

Result<json::Value> read_cloud_json_answer(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return cloud_sync_error("invalid JSON from cloud: " + parsed.error().message);
  return std::move(parsed).value();
}

VntError cloud_response_error(const CloudFailure& failure, std::string_view path) {
  if (failure.no_answer)
    return cloud_unavailable_error(std::string(path) + ": " + *failure.no_answer);
  std::optional<json::Value> parsed;
  // A body that is not JSON, such as the empty text passed for a cut answer, is no failure here:
  // body stays null and the status decides.
  if (auto body = json::parse(failure.body)) parsed = std::move(body).value();
  const json::Value* body = parsed ? &*parsed : nullptr;
  const auto code = text_member(body, "code");
  const auto summary = text_member(body, "summary");
  const auto action = text_member(body, "recommendedAction");
  const uint16_t status = failure.status;

  // Stands before the 401 test, so trouble with a provider credential does not ask the user to
  // sign in again.
  if (code && code->size() >= 13 && code->starts_with("VNT-PROVIDER-")) {
    const std::string said = summary.value_or("The provider credential needs attention.");
    return VntError::from_texts(
        *code, said, said,
        "Your Vantorel session, local repositories, remotes, and Git credentials are unchanged.",
        action.value_or("Reconnect this provider account, then retry."));
  }
  if (code == "VNT-CLOUD-GATEWAY-TRUST") {
    const std::string said =
        summary.value_or("This part of the Vantorel cloud is not accepting requests.");
    return VntError::from_texts(
        *code, said, said,
        "You are still signed in, and your local repositories and Git credentials are "
        "unchanged.",
        action.value_or("Retry shortly. If it persists, the service needs reconfiguring."));
  }
  // A missing code compares unequal to any text, so a 401 without a body is caught by its status
  // alone.
  if (status == 401 || code == "VNT-CLOUD-0401") return cloud_sign_in_required_error();
  auto not_found = [&] {
    return cloud_not_found_error(summary.value_or("The cloud resource does not exist."),
                                 action.value_or("Refresh the authoritative list and retry."));
  };
  if (status == 404) return not_found();
  // Needs both status and code; a 409 with another code goes on to the tests below.
  if (status == 409 && code == "VNT-CLOUD-REFRESH-RACE") {
    const std::string said =
        summary.value_or("Another request already refreshed this desktop session.");
    return VntError::from_texts(*code, said, said,
                                "The stored sign-in was kept and will be reloaded before retrying.",
                                "Retry shortly.");
  }
  if (code == "VNT-CLOUD-0404") return not_found();
  // Comes before the envelope, so a 5xx keeps only its summary even when its body is a full
  // envelope.
  if (status >= 500 || code == "VNT-CLOUD-0503")
    return cloud_unavailable_error(summary.value_or(std::string(path)));
  if (body)
    if (auto envelope = CloudErrorEnvelope::parse(*body)) return *std::move(envelope);
  // A 418 without JSON on /v1/session gives "/v1/session: HTTP 418".
  return cloud_sync_error(std::string(path) + ": " +
                          summary.value_or("HTTP " + std::to_string(status)));
}

}  // namespace vnt::cloud
