// The bodies of grants, finding acknowledgements, invitation acceptances and token mints.
#include "wire/body_writer.h"

namespace vnt::share {

using namespace body;

// The recipient is named by a user id, an email or both, and a missing one loses its key instead
// of going out as null.
json::Value request_body(const ShareGrantAdd& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  left_out(b, "userId", r.user_id);
  left_out(b, "email", r.email);
  always(b, "role", r.role);
  null_when_absent(b, "expiresAt", r.expires_at);
  return b;
}

// The expiry in its three states: left alone (no key), removed (null), or set.
json::Value request_body(const ShareGrantUpdate& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  left_out(b, "role", r.change.role);
  // The outer optional says whether the expiry changes, the inner one holds the new value. One
  // dereference passes the inner on, so a set outer with an empty inner writes null.
  if (r.change.expires_at) null_when_absent(b, "expiresAt", *r.change.expires_at);
  left_out(b, "action", r.change.action);
  return b;
}

json::Value request_body(const FindingAcknowledgement& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  always(b, "findingId", r.finding_id);
  always(b, "expectedSubjectDigest", r.expected_subject_digest);
  always(b, "riskPreviewDigest", r.risk_preview_digest);
  return b;
}

json::Value request_body(const ShareInvitationAcceptRequest& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  always(b, "token", r.token);
  return b;
}

// A mint without an expiry still carries expiresAt, as null.
json::Value request_body(const ShareAccessTokenMintRequest& r) {
  json::Value b = start(r.request_id, r.mutation_preview_id);
  always(b, "label", r.label);
  null_when_absent(b, "expiresAt", r.expires_at);
  return b;
}

}  // namespace vnt::share
