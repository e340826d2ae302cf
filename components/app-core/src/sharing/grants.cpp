// Who may reach a share and how recipients reach it, each change a preview and an apply: a
// recipient's grant added or changed, an invitation sent again, an invitation accepted, and
// the access tokens of a received share minted and revoked.
#include <string>
#include <utility>
#include <variant>

#include "change_steps.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/cloud-sync/cloud-sync.h"

namespace vnt::core {
namespace {

using sharing::ChangeRoute;
using sharing::ShareAt;
using sharing::Side;

// Adding and changing a grant share this label, so change_grant can pass it to the preview id gate
// for either kind of request.
constexpr std::string_view kRecipientAccess = "recipient access change";
constexpr ChangeRoute kGrantAddition{.label = kRecipientAccess,
                                     .preview_path = "/grants/preview",
                                     .apply_method = HttpMethod::Post,
                                     .apply_path = "/grants",
                                     .preview_encode_label = "recipient grant preview request",
                                     .apply_encode_label = "grant"};
// The apply path must stay kGrantAddition's apply path plus "/" and the id, since change_grant
// builds it that way and does not read this field.
constexpr ChangeRoute kGrantUpdate{.label = kRecipientAccess,
                                   .preview_path = "/grants/{}/preview",
                                   .apply_method = HttpMethod::Patch,
                                   .apply_path = "/grants/{}",
                                   .preview_encode_label = "recipient grant change preview request",
                                   .apply_encode_label = "grant change"};
constexpr ChangeRoute kInviteResend{.label = "invitation resend",
                                    .preview_path = "/grants/{}/resend-invite/preview",
                                    .apply_method = HttpMethod::Post,
                                    .apply_path = "/grants/{}/resend-invite",
                                    .preview_encode_label = "invitation resend preview request",
                                    .apply_encode_label = "invitation resend request"};
// Below no share, as are the tokens' routes.
constexpr ChangeRoute kInvitationAcceptance{
    .label = "invitation acceptance",
    .preview_path = "/share-invitations/accept/preview",
    .apply_method = HttpMethod::Post,
    .apply_path = "/share-invitations/accept",
    .preview_encode_label = "invitation acceptance preview request",
    .apply_encode_label = "invitation acceptance request"};
// The "{}" takes the grant id of the received share. Both mint methods pass std::nullopt for the
// share, as no organization or share id appears in these paths.
constexpr ChangeRoute kTokenMint{.label = "recipient token mint",
                                 .preview_path = "/received-shares/{}/tokens/preview",
                                 .apply_method = HttpMethod::Post,
                                 .apply_path = "/received-shares/{}/tokens",
                                 .preview_encode_label = "recipient token mint preview request",
                                 .apply_encode_label = "recipient token mint request"};
// Both paths hold two placeholders, the grant first and the token second. The id lists in
// preview_token_revoke and revoke_token are written in that order and must keep it.
constexpr ChangeRoute kTokenRevocation{
    .label = "recipient token revocation",
    .preview_path = "/received-shares/{}/tokens/{}/preview",
    .apply_method = HttpMethod::Delete,
    .apply_path = "/received-shares/{}/tokens/{}",
    .preview_encode_label = "recipient token revocation preview request",
    .apply_encode_label = "recipient token revocation request"};

constexpr std::string_view kReceivedGrant = "received share grant id";

// The secret must not be empty: find matches an empty string at every position, so each pass would
// insert another marker and the loop would not end. without_secret returns early for that case.
void replace_all(std::string& text, std::string_view secret) {
  constexpr std::string_view kHidden = "<redacted>";
  // The search resumes after the inserted marker. With the secret "red", "a red b" becomes "a
  // <redacted> b" and the next search starts at 2 + 10 = 12. Starting again at 2 would find the
  // "red" inside the marker and loop without end.
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kHidden.size()))
    text.replace(at, secret.size(), kHidden);
}

// The error with `secret` taken out of every text, also where the service quoted it back in
// its own envelope or its details (there as a JSON string).
VntError without_secret(VntError error, std::string_view secret) {
  if (secret.empty()) return error;
  // The dump is the secret as a JSON string, and cutting its first and last character removes the
  // quotes. A secret a"b dumps to six characters, of which the middle four, a\"b, are kept. The
  // view points into quoted, so quoted must outlive it.
  const std::string quoted = json::Value(std::string(secret)).dump();
  const std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
  for (std::string* text : {&error.summary, &error.what_happened, &error.what_remains_safe,
                            &error.recommended_action}) {
    replace_all(*text, secret);
  }
  if (error.details) {
    replace_all(*error.details, secret);
    // The details may hold the secret in either form, so both are replaced. For a secret with
    // nothing to escape the two are equal, and the first pass has already removed it.
    if (escaped != secret) replace_all(*error.details, escaped);
  }
  return error;
}

// A success goes through untouched; only an error is rewritten. T is free so that the preview and
// the apply of an invitation, which return different types, can share it.
template <class T>
Result<T> keeping_secret(Result<T> result, std::string_view secret) {
  if (result) return result;
  return without_secret(std::move(result).error(), secret);
}

}  // namespace

Result<share::ShareMutationPreview> ShareServiceClient::preview_grant_add(
    std::string_view org_id, std::string_view share_id, share::ShareGrantAdd request) const {
  return sharing::preview_change(*cloud_, kGrantAddition, ShareAt{org_id, share_id}, {}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_grant_update(
    std::string_view org_id, std::string_view share_id, share::ShareGrantUpdate request) const {
  // The grant id comes from the request, so the grant named in the path is the one the update
  // names.
  return sharing::preview_change(*cloud_, kGrantUpdate, ShareAt{org_id, share_id},
                                 {{request.grant_id, "grant id"}}, request);
}

Result<share::ShareOperation> ShareServiceClient::change_grant(
    std::string_view org_id, std::string_view share_id,
    share::ShareGrantApplyRequest request) const {
  // The share path comes first here, before the preview id.
  VNT_TRY(std::string path, share::share_path(org_id, share_id));
  // Both kinds of request start from "/grants". An addition is sent there as it is, and an update
  // goes on to add its own id, as in "/grants/g1".
  path += kGrantAddition.apply_path;
  if (auto* add = std::get_if<share::ShareGrantAdd>(&request)) {
    VNT_TRY_VOID(sharing::preview_id_gate(Side::Apply, add->mutation_preview_id, kRecipientAccess));
    return sharing::send_apply(*cloud_, kGrantAddition.apply_method, std::move(path), *add,
                               kGrantAddition.apply_encode_label);
  }
  // std::get throws if the variant holds another type, so a further alternative in
  // ShareGrantApplyRequest needs its own branch above this line.
  const auto& update = std::get<share::ShareGrantUpdate>(request);
  VNT_TRY_VOID(sharing::preview_id_gate(Side::Apply, update.mutation_preview_id, kRecipientAccess));
  // The path is put together by hand here, so the id has to be checked before it is appended. An
  // update wrong in every id is refused for the share path first, then the preview id, then the
  // grant id.
  VNT_TRY_VOID(share::check_share_identifier(update.grant_id, "grant id"));
  path += "/";
  path += update.grant_id;
  return sharing::send_apply(*cloud_, kGrantUpdate.apply_method, std::move(path), update,
                             kGrantUpdate.apply_encode_label);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_invite_resend(
    std::string_view org_id, std::string_view share_id, std::string_view grant_id,
    share::ShareInvitationResendRequest request) const {
  // Here the grant id is an argument of its own, unlike in preview_grant_update, where the request
  // holds it.
  return sharing::preview_change(*cloud_, kInviteResend, ShareAt{org_id, share_id},
                                 {{grant_id, "grant id"}}, request);
}

Result<share::ShareOperation> ShareServiceClient::resend_invite(
    std::string_view org_id, std::string_view share_id, std::string_view grant_id,
    share::ShareInvitationResendRequest request) const {
  return sharing::apply_change(*cloud_, kInviteResend, ShareAt{org_id, share_id},
                               {{grant_id, "grant id"}}, request);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_invitation_accept(
    share::ShareInvitationAcceptRequest request) const {
  // The invitation token is part of the request, so an error may quote it back, and it is hidden
  // before the error reaches the caller. The request is not moved into the call: the order of
  // arguments is unspecified, and a token emptied by a move would switch the replacement off.
  return keeping_secret(
      sharing::preview_change(*cloud_, kInvitationAcceptance, std::nullopt, {}, request),
      request.token);
}

Result<share::ShareOperation> ShareServiceClient::accept_invitation(
    share::ShareInvitationAcceptRequest request) const {
  return keeping_secret(
      sharing::apply_change(*cloud_, kInvitationAcceptance, std::nullopt, {}, request),
      request.token);
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_token_mint(
    std::string_view grant_id, share::ShareAccessTokenMintRequest request) const {
  return sharing::preview_change(*cloud_, kTokenMint, std::nullopt, {{grant_id, kReceivedGrant}},
                                 request);
}

Result<share::ShareAccessTokenMinted> ShareServiceClient::mint_token(
    std::string_view grant_id, share::ShareAccessTokenMintRequest request) const {
  // Minting spells out the steps because its answer is read as ShareAccessTokenMinted and not as
  // the ShareOperation the other applies return. send_change hands back the JSON for that reading.
  VNT_TRY(std::string path,
          sharing::change_path(kTokenMint, Side::Apply, request.mutation_preview_id, std::nullopt,
                               {{grant_id, kReceivedGrant}}));
  VNT_TRY(json::Value answer,
          sharing::send_change(*cloud_, kTokenMint.apply_method, std::move(path), request,
                               kTokenMint.apply_encode_label));
  // The record's reader quotes none of the strings it found, so a failure cannot carry the
  // token into a message.
  return share::ShareAccessTokenMinted::read_document(std::move(answer),
                                                      "new recipient access token");
}

Result<share::ShareMutationPreview> ShareServiceClient::preview_token_revoke(
    std::string_view grant_id, std::string_view token_id,
    share::ShareAccessTokenRevokeRequest request) const {
  return sharing::preview_change(*cloud_, kTokenRevocation, std::nullopt,
                                 {{grant_id, kReceivedGrant}, {token_id, "recipient token id"}},
                                 request);
}

Result<share::ShareOperation> ShareServiceClient::revoke_token(
    std::string_view grant_id, std::string_view token_id,
    share::ShareAccessTokenRevokeRequest request) const {
  // The order of the two ids decides which placeholder each one fills, and the labels only name
  // them in a refusal. Swapping the pairs would still compile.
  return sharing::apply_change(*cloud_, kTokenRevocation, std::nullopt,
                               {{grant_id, kReceivedGrant}, {token_id, "recipient token id"}},
                               request);
}

}  // namespace vnt::core
