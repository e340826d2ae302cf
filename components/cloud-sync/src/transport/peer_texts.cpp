// What the service says goes to an answer or a log only masked: the secrets this device holds
// (which a refusal may echo back) and anything shaped like a credential.
#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"

namespace vnt::cloud {
namespace {

// Runs each string value of a JSON tree through mask, in place and at any depth. Member names stay
// as they are, and so do numbers, booleans and null.
template <class Mask>
void mask_json_strings(json::Value& value, const Mask& mask) {
  if (value.is_string()) {
    value.as_string() = mask(value.as_string());
  } else if (value.is_array()) {
    for (json::Value& element : value.as_array()) mask_json_strings(element, mask);
  } else if (value.is_object()) {
    for (const json::Member& member : value.as_object()) mask_json_strings(member.value, mask);
  }
}

// The request's own session secrets: its bearer token and the refresh token its body carries.
// (A body's other tokens, such as an enrolled or an invitation token, are masked by the
// caller that sent them, in its own words.)
std::vector<std::string> request_secrets(std::optional<std::string_view> bearer,
                                         const json::Value* body) {
  std::vector<std::string> out;
  if (bearer) out.emplace_back(*bearer);
  if (body && body->is_object())
    if (const json::Value* member = body->find("refreshToken"); member && member->is_string())
      out.push_back(member->as_string());
  return out;
}

// Wraps another transport: each call is passed on with its arguments unchanged, and its result
// goes through masked(). A method added to CloudTransport has to do the same here, or its errors
// would go out unmasked.
class MaskingTransport final : public CloudTransport {
 public:
  MaskingTransport(std::shared_ptr<CloudTransport> inner, DeviceSecrets secrets)
      : inner_(std::move(inner)), secrets_(std::move(secrets)) {}

  Result<CloudAnswer> post_json(std::string_view origin, std::string_view path,
                                const json::Value& body,
                                std::optional<std::string_view> bearer) override {
    // The bearer and the body go to masked() as well, because an error may repeat the secrets this
    // very request sent.
    return masked(inner_->post_json(origin, path, body, bearer), bearer, &body);
  }
  Result<CloudAnswer> get_json(std::string_view origin, std::string_view path,
                               std::optional<std::string_view> bearer) override {
    return masked(inner_->get_json(origin, path, bearer), bearer, nullptr);
  }
  Result<CloudAnswer> put_bytes(std::string_view origin, std::string_view path,
                                std::string_view bytes) override {
    // No token and no JSON body go out here, so request_secrets() yields nothing and the list
    // holds just what secrets_ returns.
    return masked(inner_->put_bytes(origin, path, bytes), std::nullopt, nullptr);
  }
  Result<CloudBytes> get_bytes(std::string_view origin, std::string_view path) override {
    return masked(inner_->get_bytes(origin, path), std::nullopt, nullptr);
  }
  Result<CloudAnswer> put_json(std::string_view origin, std::string_view path,
                               const json::Value& body,
                               std::optional<std::string_view> bearer) override {
    return masked(inner_->put_json(origin, path, body, bearer), bearer, &body);
  }
  Result<CloudAnswer> delete_(std::string_view origin, std::string_view path,
                              std::optional<std::string_view> bearer) override {
    return masked(inner_->delete_(origin, path, bearer), bearer, nullptr);
  }
  Result<CloudAnswer> post_json_with_timeout(std::string_view origin, std::string_view path,
                                             const json::Value& body,
                                             std::optional<std::string_view> bearer,
                                             std::chrono::milliseconds limit) override {
    return masked(inner_->post_json_with_timeout(origin, path, body, bearer, limit), bearer, &body);
  }
  Result<CloudAnswer> send_with_idempotency_key(std::string_view origin,
                                                const CloudRequest& request,
                                                std::optional<std::string_view> bearer) override {
    // A request without a body gives null, which request_secrets() takes as carrying no refresh
    // token.
    return masked(inner_->send_with_idempotency_key(origin, request, bearer), bearer,
                  request.body() ? &*request.body() : nullptr);
  }

 private:
  // Only a failure is masked here: an answer's body is the caller's to read (a sign-in's
  // tokens among it) and to mask where it passes it on.
  template <class T>
  Result<T> masked(Result<T> result, std::optional<std::string_view> bearer,
                   const json::Value* body) const {
    // Returns before secrets_ is called, so the held secrets are fetched only when there is an
    // error to mask.
    if (result) return result;
    std::vector<std::string> secrets = request_secrets(bearer, body);
    if (secrets_) {
      // Asked at each failure, not once at construction, so secrets that changed since then are
      // covered. The token this request was sent with is in the list already, even if the device
      // no longer holds it.
      std::vector<std::string> held = secrets_();
      secrets.insert(secrets.end(), std::make_move_iterator(held.begin()),
                     std::make_move_iterator(held.end()));
    }
    return mask_peer_error(std::move(result).error(), secrets);
  }

  std::shared_ptr<CloudTransport> inner_;
  // May be empty; then only the request's own secrets are added to the list.
  DeviceSecrets secrets_;
};

}  // namespace

std::string mask_peer_text(std::string_view text, std::span<const std::string> secrets) {
  return ai_gateway::mask_peer_text(text, secrets);
}

// Masks the four texts and the details of an error. The code is left alone, so callers can still
// compare it, as status() does with kUnauthorized.
VntError mask_peer_error(VntError error, std::span<const std::string> secrets) {
  error.summary = mask_peer_text(error.summary, secrets);
  error.what_happened = mask_peer_text(error.what_happened, secrets);
  error.what_remains_safe = mask_peer_text(error.what_remains_safe, secrets);
  error.recommended_action = mask_peer_text(error.recommended_action, secrets);
  if (error.details) {
    // Details hold JSON as text. Masking the parsed strings instead of the raw text also finds a
    // secret that was written with JSON escapes, such as a\/b for a/b, and the result stays valid
    // JSON.
    auto parsed = json::parse(*error.details);
    if (parsed) {
      mask_json_strings(*parsed, [&](std::string_view text) { return mask_peer_text(text, secrets); });
      error.details = parsed->dump();
    } else {
      // Text that does not parse is masked as a whole and stored as one JSON string, so the field
      // holds JSON either way: oops becomes "oops", quotes included.
      error.details = json::Value(mask_peer_text(*error.details, secrets)).dump();
    }
  }
  return error;
}

// Differs from mask_peer_json() only in handing the strings to mask_known_secrets() instead of
// mask_peer_text(). Both work on their own value, so a caller that passes a copy keeps its
// original.
json::Value mask_device_secrets(json::Value value, std::span<const std::string> secrets) {
  mask_json_strings(value, [&](std::string_view text) {
    return ai_gateway::mask_known_secrets(text, secrets);
  });
  return value;
}

json::Value mask_peer_json(json::Value value, std::span<const std::string> secrets) {
  mask_json_strings(value, [&](std::string_view text) { return mask_peer_text(text, secrets); });
  return value;
}

std::shared_ptr<CloudTransport> masking_transport(std::shared_ptr<CloudTransport> inner,
                                                  DeviceSecrets secrets) {
  // Null comes back as null and not as a wrapper around nothing, so a caller's null test still
  // works and MaskingTransport can call inner_ without testing it.
  if (!inner) return inner;
  return std::make_shared<MaskingTransport>(std::move(inner), std::move(secrets));
}

}  // namespace vnt::cloud
