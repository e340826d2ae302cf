#include "sharing.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "support.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::shell::entry {
namespace {

using core::AppCore;

// The record under "request" as the sharing engine reads it (an object by key, or an array
// in declaration order where the record allows one), or none once the refusal has been
// answered with the reader's message.
template <class Request>
std::optional<Request> read_request_argument(CommandInvocation& call) {
  const requests::CommandCall arguments = call_of(call);
  auto found = requests::lookup_argument(arguments, "request", true);
  if (!found) {
    answer_argument_error(call, found.error());
    return std::nullopt;
  }
  auto read = share::read_share_request<Request>(**found);
  if (!read) {
    answer_argument_error(call, requests::argument_error(arguments, "request", read.error().message));
    return std::nullopt;
  }
  return std::move(*read);
}

// A record or list in the page's form, or the error envelope.
template <class T>
void answer_share(CommandInvocation& call, const Result<T>& result) {
  if (!result) return answer_error(call, result.error());
  answer_json(call, share::to_ipc_json(*result));
}

template <class Method, std::size_t N, std::size_t... I, class... Request>
auto call_core(const AppCore& core, Method method, const std::array<std::string, N>& texts,
               std::index_sequence<I...>, Request&&... request) {
  return std::invoke(method, core, std::string_view(texts[I])...,
                     std::forward<Request>(request)...);
}

struct NoRequest {};

// The one shape of a share command: the core, the texts of `keys` in order, then the
// `Request` record under "request" unless it is NoRequest; the first argument that does not
// read is the answer, and later keys are never looked at. Then one call of `method`.
template <class Request, class Method, class... Keys>
void share_command(const ShellState& state, CommandInvocation& call, Method method, Keys... keys) {
  auto core = take_core(state, call);
  if (!core) return;
  constexpr std::size_t count = sizeof...(Keys);
  const std::array<std::string_view, count> names{keys...};
  std::array<std::string, count> texts;
  for (std::size_t i = 0; i < count; ++i) {
    auto text = read_argument<std::string>(call, names[i]);
    if (!text) return;
    texts[i] = std::move(*text);
  }
  const auto order = std::make_index_sequence<count>();
  if constexpr (std::is_same_v<Request, NoRequest>) {
    answer_share(call, call_core(*core, method, texts, order));
  } else {
    auto request = read_request_argument<Request>(call);
    if (!request) return;
    answer_share(call, call_core(*core, method, texts, order, std::move(*request)));
  }
}

}  // namespace

void share_organizations(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_organizations);
}

void share_organization_create(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareOrganizationCreate>(state, call, &AppCore::share_organization_create);
}

void share_organization_get(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_organization_get, "orgId");
}

void share_list(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_list, "accountId", "orgId", "repoId");
}

void share_get(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_get, "orgId", "shareId");
}

void share_get_operation(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_get_operation, "orgId", "shareId",
                           "operationId");
}

void share_audit_page(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto org_id = read_argument<std::string>(call, "orgId");
  if (!org_id) return;
  auto share_id = read_argument<std::string>(call, "shareId");
  if (!share_id) return;
  auto cursor = read_optional_argument<std::string>(call, "cursor");
  if (!cursor) return;
  answer_share(call, core->share_audit_page(*org_id, *share_id,
                                            *cursor ? std::optional<std::string_view>(**cursor)
                                                    : std::nullopt));
}

void share_received_list(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_received_list);
}

void share_preview_create(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareCreateRequest>(state, call, &AppCore::share_preview_create);
}

void share_create(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareCreateRequest>(state, call, &AppCore::share_create);
}

void share_preview_settings(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareSettingsUpdate>(state, call, &AppCore::share_preview_settings,
                                            "orgId", "shareId");
}

void share_update_settings(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareSettingsUpdate>(state, call, &AppCore::share_update_settings,
                                            "orgId", "shareId");
}

void share_preview_rules(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareRulesUpdate>(state, call, &AppCore::share_preview_rules, "orgId",
                                         "shareId");
}

void share_update_rules(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareRulesUpdate>(state, call, &AppCore::share_update_rules, "orgId",
                                         "shareId");
}

void share_preview_delete(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareDeleteRequest>(state, call, &AppCore::share_preview_delete, "orgId",
                                           "shareId");
}

void share_delete(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareDeleteRequest>(state, call, &AppCore::share_delete, "orgId",
                                           "shareId");
}

void share_preview_revoke(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareRevokeRequest>(state, call, &AppCore::share_preview_revoke, "orgId",
                                           "shareId");
}

void share_revoke(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareRevokeRequest>(state, call, &AppCore::share_revoke, "orgId",
                                           "shareId");
}

void share_preview_sync(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareSyncRequest>(state, call, &AppCore::share_preview_sync, "orgId",
                                         "shareId");
}

void share_sync_now(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareSyncRequest>(state, call, &AppCore::share_sync_now, "orgId",
                                         "shareId");
}

void share_preview_delivery_retry(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareDeliveryRetryRequest>(
      state, call, &AppCore::share_preview_delivery_retry, "orgId", "shareId");
}

void share_delivery_retry(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareDeliveryRetryRequest>(state, call, &AppCore::share_delivery_retry,
                                                  "orgId", "shareId");
}

void share_preview_branch_add(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareBranchAddRequest>(state, call, &AppCore::share_preview_branch_add,
                                              "orgId", "shareId");
}

void share_branch_add(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareBranchAddRequest>(state, call, &AppCore::share_branch_add, "orgId",
                                              "shareId");
}

void share_preview_branch_remove(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareBranchRemoveRequest>(
      state, call, &AppCore::share_preview_branch_remove, "orgId", "shareId", "branchId");
}

void share_branch_remove(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareBranchRemoveRequest>(state, call, &AppCore::share_branch_remove,
                                                 "orgId", "shareId", "branchId");
}

void share_preview_finding_acknowledge(const ShellState& state, CommandInvocation& call) {
  share_command<share::FindingAcknowledgement>(
      state, call, &AppCore::share_preview_finding_acknowledge, "orgId", "shareId");
}

void share_finding_acknowledge(const ShellState& state, CommandInvocation& call) {
  share_command<share::FindingAcknowledgement>(state, call, &AppCore::share_finding_acknowledge,
                                               "orgId", "shareId");
}

void share_preview_grant_add(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareGrantAdd>(state, call, &AppCore::share_preview_grant_add, "orgId",
                                      "shareId");
}

void share_grant_add(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareGrantAdd>(state, call, &AppCore::share_grant_add, "orgId", "shareId");
}

void share_preview_grant_update(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareGrantUpdate>(state, call, &AppCore::share_preview_grant_update,
                                         "orgId", "shareId");
}

void share_grant_update(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareGrantUpdate>(state, call, &AppCore::share_grant_update, "orgId",
                                         "shareId");
}

void share_preview_invite_resend(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareInvitationResendRequest>(
      state, call, &AppCore::share_preview_invite_resend, "orgId", "shareId", "grantId");
}

void share_invite_resend(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareInvitationResendRequest>(state, call, &AppCore::share_invite_resend,
                                                     "orgId", "shareId", "grantId");
}

void share_preview_invitation_accept(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareInvitationAcceptRequest>(
      state, call, &AppCore::share_preview_invitation_accept);
}

void share_invitation_accept(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareInvitationAcceptRequest>(state, call,
                                                     &AppCore::share_invitation_accept);
}

void share_preview_received_token_mint(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareAccessTokenMintRequest>(
      state, call, &AppCore::share_preview_received_token_mint, "grantId");
}

void share_received_token_mint(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareAccessTokenMintRequest>(
      state, call, &AppCore::share_received_token_mint, "grantId");
}

void share_preview_received_token_revoke(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareAccessTokenRevokeRequest>(
      state, call, &AppCore::share_preview_received_token_revoke, "grantId", "tokenId");
}

void share_received_token_revoke(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareAccessTokenRevokeRequest>(
      state, call, &AppCore::share_received_token_revoke, "grantId", "tokenId");
}

void share_source_review(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareSourceReviewRequest>(state, call, &AppCore::share_source_review,
                                                 "orgId");
}

void share_source_authority_start(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareSourceAuthorityStart>(state, call,
                                                  &AppCore::share_source_authority_start);
}

void share_source_authority_status(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_source_authority_status, "orgId",
                           "attemptId");
}

void share_source_authority_cancel(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareSourceAuthorityCancel>(
      state, call, &AppCore::share_source_authority_cancel, "orgId", "attemptId");
}

void share_tree_children(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareTreeRequest>(state, call, &AppCore::share_tree_children, "orgId",
                                         "repoId");
}

void share_tree_search(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareTreeSearchRequest>(state, call, &AppCore::share_tree_search, "orgId",
                                               "repoId");
}

void share_preview_manifest(const ShellState& state, CommandInvocation& call) {
  share_command<share::ShareManifestRequest>(state, call, &AppCore::share_preview_manifest,
                                             "orgId", "repoId");
}

void share_source_review_snapshot(const ShellState& state, CommandInvocation& call) {
  share_command<NoRequest>(state, call, &AppCore::share_source_review_snapshot, "orgId",
                           "repoId", "remoteName", "sourceBranch");
}

void share_tree_cancel(const ShellState& state, CommandInvocation& call) {
  auto core = take_core(state, call);
  if (!core) return;
  auto request_id = read_argument<std::string>(call, "requestId");
  if (!request_id) return;
  core->share_tree_cancel(*request_id);
  answer_null(call);
}

}  // namespace vnt::shell::entry
