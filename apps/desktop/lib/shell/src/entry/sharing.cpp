/*
 * Binds each sharing command to one core method, with the readers for its arguments spelled out in
 * its type. A call reads its texts, then its request record where it has one, passes them to the
 * method on either the service client or ShareCommands, and answers the result as JSON. A reader
 * that fails has already answered the call, so the method is not run. The rows hold no state and
 * are constant-initialised, so code that runs during static initialisation can already use them.
 */
#include "sharing.h"

#include <optional>
#include <string>
#include <utility>

#include "binder.h"
#include "vantorel/app-core/share_commands.h"
#include "vantorel/app-core/sharing.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::shell::entry {
namespace {

using core::AppCore;

// The record under "request" as the sharing engine reads it (an object by key, or an array
// in declaration order where the record allows one); none once the refusal has been answered
// with the reader's message.
template <class Request>
struct ShareRequest {
  using type = Request;
  // An empty result means the call has been answered with the refusal; the caller must then return
  // without answering again. A filled result means nothing has been answered yet.
  static std::optional<Request> read(CommandInvocation& call) {
    const requests::CommandCall arguments = call_of(call);
    // This lookup refuses a missing key or a byte payload but lets null through as a value. A null
    // "request" therefore reaches the record reader below, which judges it like other JSON.
    auto found = requests::lookup_argument(arguments, "request", true);
    if (!found) {
      answer_argument_error(call, found.error());
      return std::nullopt;
    }
    // The lookup result holds a pointer to the JSON value: the first dereference opens the result,
    // the second follows the pointer. Both are valid only after the check above.
    auto read = share::read_share_request<Request>(**found);
    if (!read) {
      // The record reader knows only what is wrong inside the record, so its message is wrapped
      // with the command and the key "request" before it becomes the envelope's text.
      answer_argument_error(call,
                            requests::argument_error(arguments, "request", read.error().message));
      return std::nullopt;
    }
    // The record is moved out of the local result, which is about to go away, and so is not
    // copied.
    return std::move(*read);
  }
};

// A record or list in the page's form.
struct ShareAnswer {
  // Handles a successful value only; it has no path for an error.
  template <class T>
  static void answer(CommandInvocation& call, const T& value) {
    // The sharing engine's own JSON form is used here, not json::to_json as in answer_value.
    // Because the call names its namespace, argument types do not widen the lookup: a form for a
    // new answer type must be declared by the headers included above.
    answer_json(call, share::to_ipc_json(value));
  }
};

// The one shape of a share command: its texts in order, then its request record where it
// has one. A command that needs the core's own state calls the sharing room, every other
// the sharing service's client itself.
template <auto Room, auto Method, class... Readers>
constexpr EntryPoint share_row =
    &bound<ShareAnswer, decltype(in_reading_order(std::index_sequence_for<Readers...>())), Room,
           Method, Readers...>;

}  // namespace

// With no readers listed, no argument is looked up and nothing the page sends along can cause a
// refusal.
constinit const EntryPoint share_organizations =
    share_row<&AppCore::share_client, &core::ShareServiceClient::list_organizations>;
constinit const EntryPoint share_organization_create =
    share_row<&AppCore::share_client, &core::ShareServiceClient::create_organization,
              ShareRequest<share::ShareOrganizationCreate>>;
constinit const EntryPoint share_organization_get =
    share_row<&AppCore::share_client, &core::ShareServiceClient::get_organization, Text<"orgId">>;
// Three texts of one type follow each other, so swapping two of them here would still compile and
// hand the method the wrong ids. If "accountId" and "repoId" are both missing, the refusal names
// "accountId", the first one read.
constinit const EntryPoint share_list =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_list, Text<"accountId">,
              Text<"orgId">, Text<"repoId">>;
constinit const EntryPoint share_get =
    share_row<&AppCore::share_client, &core::ShareServiceClient::get_share, Text<"orgId">,
              Text<"shareId">>;
// The operation is looked up within its share: the organization and share ids go first, then
// "operationId", as the method takes them.
constinit const EntryPoint share_get_operation =
    share_row<&AppCore::share_client, &core::ShareServiceClient::get_operation, Text<"orgId">,
              Text<"shareId">, Text<"operationId">>;
constinit const EntryPoint share_received_list =
    share_row<&AppCore::share_client, &core::ShareServiceClient::list_received_shares>;
// The preview and the apply row below read the same record type, so one request body fits both. A
// field added for one is then accepted by the other as well; keep the two types equal when
// changing either.
constinit const EntryPoint share_preview_create =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_create,
              ShareRequest<share::ShareCreateRequest>>;
constinit const EntryPoint share_create =
    share_row<&AppCore::share_client, &core::ShareServiceClient::create_share,
              ShareRequest<share::ShareCreateRequest>>;
// Both settings rows go through ShareCommands, while the rules rows further down call the client
// directly. Moving only one row of a pair would let the preview and the change take different
// paths.
constinit const EntryPoint share_preview_settings =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_preview_settings, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareSettingsUpdate>>;
constinit const EntryPoint share_update_settings =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_update_settings, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareSettingsUpdate>>;
constinit const EntryPoint share_preview_rules =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_rules, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareRulesUpdate>>;
constinit const EntryPoint share_update_rules =
    share_row<&AppCore::share_client, &core::ShareServiceClient::update_rules, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareRulesUpdate>>;
// A delete needs a request record besides the two ids, so a call that sends only "orgId" and
// "shareId" is refused at "request" and the core method is not reached.
constinit const EntryPoint share_preview_delete =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_preview_delete, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareDeleteRequest>>;
constinit const EntryPoint share_delete =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_delete, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareDeleteRequest>>;
constinit const EntryPoint share_preview_revoke =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_preview_revoke, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareRevokeRequest>>;
constinit const EntryPoint share_revoke =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_revoke, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareRevokeRequest>>;
constinit const EntryPoint share_preview_sync =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_sync, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareSyncRequest>>;
constinit const EntryPoint share_sync_now =
    share_row<&AppCore::share_client, &core::ShareServiceClient::sync_share, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareSyncRequest>>;
// The retry is addressed by organization and share alone; whatever else it needs to know has to be
// inside the request record.
constinit const EntryPoint share_preview_delivery_retry =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_delivery_retry,
              Text<"orgId">, Text<"shareId">, ShareRequest<share::ShareDeliveryRetryRequest>>;
constinit const EntryPoint share_delivery_retry =
    share_row<&AppCore::share_client, &core::ShareServiceClient::retry_delivery, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareDeliveryRetryRequest>>;
constinit const EntryPoint share_preview_branch_add =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_branch_add, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareBranchAddRequest>>;
constinit const EntryPoint share_branch_add =
    share_row<&AppCore::share_client, &core::ShareServiceClient::add_branch, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareBranchAddRequest>>;
// "branchId" is a separate text read before the request, so a bad branch id is refused even when
// the request is malformed too. Adding a branch has no such text and takes its details from the
// record.
constinit const EntryPoint share_preview_branch_remove =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_preview_branch_remove,
              Text<"orgId">, Text<"shareId">, Text<"branchId">,
              ShareRequest<share::ShareBranchRemoveRequest>>;
constinit const EntryPoint share_branch_remove =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_branch_remove, Text<"orgId">,
              Text<"shareId">, Text<"branchId">, ShareRequest<share::ShareBranchRemoveRequest>>;
constinit const EntryPoint share_preview_finding_acknowledge =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_finding_acknowledge,
              Text<"orgId">, Text<"shareId">, ShareRequest<share::FindingAcknowledgement>>;
constinit const EntryPoint share_finding_acknowledge =
    share_row<&AppCore::share_client, &core::ShareServiceClient::acknowledge_finding, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::FindingAcknowledgement>>;
constinit const EntryPoint share_preview_grant_add =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_grant_add, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareGrantAdd>>;
// The client method behind the add is change_grant, although the preview calls preview_grant_add;
// the record type ShareGrantAdd is what ties the two rows together.
constinit const EntryPoint share_grant_add =
    share_row<&AppCore::share_client, &core::ShareServiceClient::change_grant, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareGrantAdd>>;
// The rule that this request is read from an object only is not set in this row, which uses the
// same ShareRequest reader as the others. It comes from how the sharing engine reads
// ShareGrantUpdate.
constinit const EntryPoint share_preview_grant_update =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_preview_grant_update,
              Text<"orgId">, Text<"shareId">, ShareRequest<share::ShareGrantUpdate>>;
constinit const EntryPoint share_grant_update =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_grant_update, Text<"orgId">,
              Text<"shareId">, ShareRequest<share::ShareGrantUpdate>>;
// The grant is named by its own text, third in order, and the request record follows it.
constinit const EntryPoint share_preview_invite_resend =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_invite_resend,
              Text<"orgId">, Text<"shareId">, Text<"grantId">,
              ShareRequest<share::ShareInvitationResendRequest>>;
constinit const EntryPoint share_invite_resend =
    share_row<&AppCore::share_client, &core::ShareServiceClient::resend_invite, Text<"orgId">,
              Text<"shareId">, Text<"grantId">, ShareRequest<share::ShareInvitationResendRequest>>;
// No id is read as a text here: accepting an invitation depends wholly on the request record, so a
// call without "request" has nothing to act on and is refused.
constinit const EntryPoint share_preview_invitation_accept =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_invitation_accept,
              ShareRequest<share::ShareInvitationAcceptRequest>>;
constinit const EntryPoint share_invitation_accept =
    share_row<&AppCore::share_client, &core::ShareServiceClient::accept_invitation,
              ShareRequest<share::ShareInvitationAcceptRequest>>;
// Tokens of a received share are addressed by the grant, with neither "orgId" nor "shareId" read.
// A page that sends those two but no "grantId" is refused.
constinit const EntryPoint share_preview_received_token_mint =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_token_mint,
              Text<"grantId">, ShareRequest<share::ShareAccessTokenMintRequest>>;
constinit const EntryPoint share_received_token_mint =
    share_row<&AppCore::share_client, &core::ShareServiceClient::mint_token, Text<"grantId">,
              ShareRequest<share::ShareAccessTokenMintRequest>>;
// The grant comes before the token, in the preview and in the revoke alike; both are plain texts,
// so the compiler would not notice an exchange.
constinit const EntryPoint share_preview_received_token_revoke =
    share_row<&AppCore::share_client, &core::ShareServiceClient::preview_token_revoke,
              Text<"grantId">, Text<"tokenId">, ShareRequest<share::ShareAccessTokenRevokeRequest>>;
constinit const EntryPoint share_received_token_revoke =
    share_row<&AppCore::share_client, &core::ShareServiceClient::revoke_token, Text<"grantId">,
              Text<"tokenId">, ShareRequest<share::ShareAccessTokenRevokeRequest>>;
constinit const EntryPoint share_source_review =
    share_row<&AppCore::share_client, &core::ShareServiceClient::submit_source_review,
              Text<"orgId">, ShareRequest<share::ShareSourceReviewRequest>>;
// The start goes through ShareCommands and reads only a record, while status and cancel call the
// client with "orgId" and "attemptId". The attempt is not yet known when it is started, so no
// "attemptId" is read here.
constinit const EntryPoint share_source_authority_start =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_source_authority_start,
              ShareRequest<share::ShareSourceAuthorityStart>>;
constinit const EntryPoint share_source_authority_status =
    share_row<&AppCore::share_client, &core::ShareServiceClient::source_authority_status,
              Text<"orgId">, Text<"attemptId">>;
// Unlike the status row, the cancel also requires a request record, so the two ids that suffice
// for a status are not enough to cancel.
constinit const EntryPoint share_source_authority_cancel =
    share_row<&AppCore::share_client, &core::ShareServiceClient::cancel_source_authority,
              Text<"orgId">, Text<"attemptId">, ShareRequest<share::ShareSourceAuthorityCancel>>;
// The tree and manifest rows take "repoId" where the share rows take "shareId": they read a
// draft's tree, which needs no existing share.
constinit const EntryPoint share_tree_children =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_tree_children, Text<"orgId">,
              Text<"repoId">, ShareRequest<share::ShareTreeRequest>>;
constinit const EntryPoint share_tree_search =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_tree_search, Text<"orgId">,
              Text<"repoId">, ShareRequest<share::ShareTreeSearchRequest>>;
constinit const EntryPoint share_preview_manifest =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_preview_manifest, Text<"orgId">,
              Text<"repoId">, ShareRequest<share::ShareManifestRequest>>;
// All four arguments are texts and there is no request record. Their order has to match the
// method's parameters, because an exchanged remote name and branch would still compile.
constinit const EntryPoint share_source_review_snapshot =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_source_review_snapshot,
              Text<"orgId">, Text<"repoId">, Text<"remoteName">, Text<"sourceBranch">>;
// "cursor" absent or null asks for the first page.
constinit const EntryPoint share_audit_page =
    share_row<&AppCore::share_client, &core::ShareServiceClient::audit_page, Text<"orgId">,
              Text<"shareId">, Optional<std::string, "cursor">>;
// The request id is the only argument. As the answer is "null" whenever the id reads, it does not
// tell the page whether a running read was stopped.
constinit const EntryPoint share_tree_cancel =
    share_row<&AppCore::share_commands, &core::ShareCommands::share_tree_cancel, Text<"requestId">>;

}  // namespace vnt::shell::entry
