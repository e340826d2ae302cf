// The sharing entry points: organizations, a repository's shares and one share, operations and
// audit pages, every preview and apply pair of a change, recipients, invitations and received
// shares with their tokens, source review and source authority, and the local reads of a
// draft's pinned tree. Each reads its arguments in the order of its parameters (the texts,
// then "request" where it has one) and answers the record's JSON, "null" or the envelope;
// every rule of sharing lives in the core method it calls.
#pragma once

#include "vantorel/shell/dispatch.h"

namespace vnt::shell::entry {

extern const EntryPoint share_organizations;
extern const EntryPoint share_organization_create;
extern const EntryPoint share_organization_get;
extern const EntryPoint share_list;
extern const EntryPoint share_get;
extern const EntryPoint share_get_operation;
// "cursor" absent or null asks for the first page.
extern const EntryPoint share_audit_page;
extern const EntryPoint share_received_list;

extern const EntryPoint share_preview_create;
extern const EntryPoint share_create;
extern const EntryPoint share_preview_settings;
extern const EntryPoint share_update_settings;
extern const EntryPoint share_preview_rules;
extern const EntryPoint share_update_rules;
extern const EntryPoint share_preview_delete;
extern const EntryPoint share_delete;
extern const EntryPoint share_preview_revoke;
extern const EntryPoint share_revoke;
extern const EntryPoint share_preview_sync;
extern const EntryPoint share_sync_now;
extern const EntryPoint share_preview_delivery_retry;
extern const EntryPoint share_delivery_retry;
extern const EntryPoint share_preview_branch_add;
extern const EntryPoint share_branch_add;
// "branchId" between "shareId" and "request".
extern const EntryPoint share_preview_branch_remove;
extern const EntryPoint share_branch_remove;
extern const EntryPoint share_preview_finding_acknowledge;
extern const EntryPoint share_finding_acknowledge;

extern const EntryPoint share_preview_grant_add;
extern const EntryPoint share_grant_add;
// The request is read from an object only.
extern const EntryPoint share_preview_grant_update;
extern const EntryPoint share_grant_update;
extern const EntryPoint share_preview_invite_resend;
extern const EntryPoint share_invite_resend;
extern const EntryPoint share_preview_invitation_accept;
extern const EntryPoint share_invitation_accept;
extern const EntryPoint share_preview_received_token_mint;
extern const EntryPoint share_received_token_mint;
extern const EntryPoint share_preview_received_token_revoke;
extern const EntryPoint share_received_token_revoke;

extern const EntryPoint share_source_review;
extern const EntryPoint share_source_authority_start;
extern const EntryPoint share_source_authority_status;
extern const EntryPoint share_source_authority_cancel;

extern const EntryPoint share_tree_children;
extern const EntryPoint share_tree_search;
extern const EntryPoint share_preview_manifest;
extern const EntryPoint share_source_review_snapshot;
// Always "null" once "requestId" reads.
extern const EntryPoint share_tree_cancel;

}  // namespace vnt::shell::entry
