// The sharing entry points: organizations, a repository's shares and one share, operations and
// audit pages, every preview and apply pair of a change, recipients, invitations and received
// shares with their tokens, source review and source authority, and the local reads of a
// draft's pinned tree. Each reads its arguments in the order of its parameters (the texts,
// then "request" where it has one) and answers the record's JSON, "null" or the envelope;
// every rule of sharing lives in the core method it calls.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

void share_organizations(const ShellState& state, CommandInvocation& call);
void share_organization_create(const ShellState& state, CommandInvocation& call);
void share_organization_get(const ShellState& state, CommandInvocation& call);
void share_list(const ShellState& state, CommandInvocation& call);
void share_get(const ShellState& state, CommandInvocation& call);
void share_get_operation(const ShellState& state, CommandInvocation& call);
// "cursor" absent or null asks for the first page.
void share_audit_page(const ShellState& state, CommandInvocation& call);
void share_received_list(const ShellState& state, CommandInvocation& call);

void share_preview_create(const ShellState& state, CommandInvocation& call);
void share_create(const ShellState& state, CommandInvocation& call);
void share_preview_settings(const ShellState& state, CommandInvocation& call);
void share_update_settings(const ShellState& state, CommandInvocation& call);
void share_preview_rules(const ShellState& state, CommandInvocation& call);
void share_update_rules(const ShellState& state, CommandInvocation& call);
void share_preview_delete(const ShellState& state, CommandInvocation& call);
void share_delete(const ShellState& state, CommandInvocation& call);
void share_preview_revoke(const ShellState& state, CommandInvocation& call);
void share_revoke(const ShellState& state, CommandInvocation& call);
void share_preview_sync(const ShellState& state, CommandInvocation& call);
void share_sync_now(const ShellState& state, CommandInvocation& call);
void share_preview_delivery_retry(const ShellState& state, CommandInvocation& call);
void share_delivery_retry(const ShellState& state, CommandInvocation& call);
void share_preview_branch_add(const ShellState& state, CommandInvocation& call);
void share_branch_add(const ShellState& state, CommandInvocation& call);
// "branchId" between "shareId" and "request".
void share_preview_branch_remove(const ShellState& state, CommandInvocation& call);
void share_branch_remove(const ShellState& state, CommandInvocation& call);
void share_preview_finding_acknowledge(const ShellState& state, CommandInvocation& call);
void share_finding_acknowledge(const ShellState& state, CommandInvocation& call);

void share_preview_grant_add(const ShellState& state, CommandInvocation& call);
void share_grant_add(const ShellState& state, CommandInvocation& call);
// The request is read from an object only.
void share_preview_grant_update(const ShellState& state, CommandInvocation& call);
void share_grant_update(const ShellState& state, CommandInvocation& call);
void share_preview_invite_resend(const ShellState& state, CommandInvocation& call);
void share_invite_resend(const ShellState& state, CommandInvocation& call);
void share_preview_invitation_accept(const ShellState& state, CommandInvocation& call);
void share_invitation_accept(const ShellState& state, CommandInvocation& call);
void share_preview_received_token_mint(const ShellState& state, CommandInvocation& call);
void share_received_token_mint(const ShellState& state, CommandInvocation& call);
void share_preview_received_token_revoke(const ShellState& state, CommandInvocation& call);
void share_received_token_revoke(const ShellState& state, CommandInvocation& call);

void share_source_review(const ShellState& state, CommandInvocation& call);
void share_source_authority_start(const ShellState& state, CommandInvocation& call);
void share_source_authority_status(const ShellState& state, CommandInvocation& call);
void share_source_authority_cancel(const ShellState& state, CommandInvocation& call);

void share_tree_children(const ShellState& state, CommandInvocation& call);
void share_tree_search(const ShellState& state, CommandInvocation& call);
void share_preview_manifest(const ShellState& state, CommandInvocation& call);
void share_source_review_snapshot(const ShellState& state, CommandInvocation& call);
// Always "null" once "requestId" reads.
void share_tree_cancel(const ShellState& state, CommandInvocation& call);

}  // namespace vnt::shell::entry
