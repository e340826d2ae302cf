import { describe, expect, it } from "vitest";
import { COMMANDS, SHARE_COMMANDS, commandArguments } from "./commands";

// The expected rows, one a line: operation, command, then the keys ("key=json" gives the value
// sent when the caller leaves it out, "key:=json" the value always sent).
const EXPECTED = `
ready core_ping
finishLaunch launch_ready
openExternalLink external_link_open target
openPermissionSettings permission_settings_open target
getUpdateStatus update_status
checkForUpdate update_check
installUpdate update_install
listRepositories catalogue_list
removeRepositoryFromCatalogue catalogue_remove repoId
addRepositoryByPath catalogue_add path
openSubmoduleRepository catalogue_open_submodule parentRepoId rawPath
openRepository repository_open repoId
setRepositoryMonitoring watch_set repoId enabled
getEnvironment environment_get
getStatus repository_status repoId
getLfsStatus lfs_status repoId
getDiff repository_diff repoId fileId staged displayOptions=null
getConflictFile repository_conflict_file repoId rawPath
resolveConflict repository_resolve_conflict repoId request
commit repository_commit repoId request
getRefs repository_refs repoId
listCommits repository_log repoId offset=0 limit=0
startHistorySnapshot repository_history_snapshot_start repoId limit=0
getHistorySnapshotPage repository_history_snapshot_page repoId snapshotId offset limit=200
disposeHistorySnapshot repository_history_snapshot_dispose repoId snapshotId
listReflog repository_reflog repoId limit=500
listFileHistory repository_file_history repoId rawPath limit=1000
getCommit repository_show repoId oid
getCommitFileDiff repository_commit_file_diff repoId oid rawPath displayOptions=null
getFileBlame history_blame repoId rawPath revision=null startLine=null endLine=null
compareRefs repository_compare repoId baseRef headRef
searchHistory history_search repoId query
getComparisonDiff repository_compare_diff repoId baseRef headRef rawPath displayOptions=null
fetchRepository repository_fetch repoId
testRemoteAccess repository_test_remote repoId remote
planOperation operation_plan request
simulateOperation operation_simulate operationId
executeOperation operation_execute request
executeDirectOperation operation_execute_direct request
cancelOperation operation_cancel operationId
listOperations operation_list repoId=null limit=null offset=0
getOperation operation_get operationId
restoreFlightEvent flight_restore request
restoreOperation operation_restore request
listCapsules capsule_list repoId
listCheckpoints checkpoint_list repoId
createCapsule capsule_create repoId type label
setCapsulePinned capsule_set_pinned repoId capsuleId pinned
listFlightEvents flight_list repoId limit=200
getFlightRecorderState flight_recorder_state repoId
getSettings settings_get
writeSettings settings_write patch
setUiScale ui_set_zoom percent
getLastHealth health_last repoId
getHealth health_get repoId
runScan doctor_scan repoId deep:=true
listFindings doctor_findings repoId
getRepairRecipe repair_recipe recipeId
getRepairRecipeForRepository repair_recipe repoId recipeId
runRepair repair_run repoId findingGroupId recipeId worktreeFolder
listRepairRuns repair_runs_list repoId
listMaintenanceFindings maintenance_list repoId
runMaintenance maintenance_run repoId findingId
exportDoctorReport doctor_export repoId kind redactPaths=false folder
generateSupportBundle support_bundle_generate redactPaths=false
listProviderAccounts provider_accounts_list
listProviderConnections provider_connections_list
connectProviderWithToken provider_connect_token request
testProviderConnection provider_connection_test connectionId
discoverProviderRepositories provider_repositories_discover connectionId cursor=null limit=null
listRepositoryProviderLinks provider_repository_links repoId
linkRepositoryProvider provider_repository_link request
unlinkRepositoryProvider provider_repository_unlink repoId remoteName
listPullRequests provider_prs repoId
listPrComments provider_pr_comments repoId number
openProviderResource provider_resource_open repoId url
startProviderConnect provider_connect_start kind baseUrl=null replacingAccountId=null
pollProviderConnect provider_connect_poll stateId
startProviderBrowserConnect provider_browser_connect_start kind
startProviderAppInstall provider_app_install_start
openProviderBrowserConnect provider_browser_connect_open stateId
pollProviderBrowserConnect provider_browser_connect_poll stateId
disconnectProvider provider_disconnect accountId
listIntents intent_list
resolveIntent intent_resolve repoId text
proposeCommitGroups composer_propose repoId
loadSavedCommitExplanation ai_load_saved_commit_report repoId oid
explainCommit ai_explain_commit repoId oid forceRegenerate provider:=null
listAiProviders ai_providers_list
listAiFeatureConsents ai_feature_consent_list
setAiFeatureConsent ai_feature_consent_set feature provider dataClass enabled requiresPreview
listLostWork lostwork_list repoId deep=false
listPolicies policy_list
revealRepository util_reveal repoId
openRepositoryInTerminal util_open_terminal repoId
openRepositoryInEditor util_open_editor repoId
getRepositoryFileLocation util_file_location repoId rawPath
openRepositoryFile util_open_file repoId rawPath
revealRepositoryFile util_reveal_file repoId rawPath
openRepositoryFileInEditor util_open_file_editor repoId rawPath
cloneRepository clone_repository_start request
createRepository create_repository request
discoverRepositories discover_repositories_start request
cancelProvisioning provisioning_cancel jobId
getCloudStatus cloud_status
deviceName cloud_device_name
startDeviceSignIn cloud_sign_in_start attemptId deviceName
pollDeviceSignIn cloud_sign_in_poll attemptId deviceCode deviceName
cancelDeviceSignIn cloud_sign_in_cancel attemptId
openDeviceSignInBrowser cloud_sign_in_open_browser
signOutOfCloud cloud_sign_out
getProductAccount cloud_account
getAccountOverview cloud_account_overview
updateProductAccountProfile cloud_account_profile_update displayName
getIdentitySnapshot identity_list
getGitAuthorIdentity git_author_identity_get repoId
setGitAuthorIdentity git_author_identity_set repoId update
getGitAuthenticationDiagnostics git_authentication_diagnostics repoId=null
getTelemetryQueue telemetry_queue_list
setTelemetryEnabled telemetry_set_enabled enabled
clearTelemetryQueue telemetry_queue_clear
listChangeSets change_set_list
listAgentSessions agent_session_list repoId=null
startAgentSession agent_session_start request
`;

const EXPECTED_SHARE = `
listShareOrganizations share_organizations
createShareOrganization share_organization_create request
getShareOrganization share_organization_get orgId
listShares share_list accountId orgId repoId
getShare share_get orgId shareId
getShareOperation share_get_operation orgId shareId operationId
startShareSourceAuthority share_source_authority_start request
getShareSourceAuthorityStatus share_source_authority_status orgId attemptId
cancelShareSourceAuthority share_source_authority_cancel orgId attemptId request
previewShareCreation share_preview_create request
createShare share_create request
previewShareRules share_preview_rules orgId shareId request
updateShareRules share_update_rules orgId shareId request
previewShareSettings share_preview_settings orgId shareId request
updateShareSettings share_update_settings orgId shareId request
previewShareGrantAdd share_preview_grant_add orgId shareId request
addShareGrant share_grant_add orgId shareId request
previewShareGrantUpdate share_preview_grant_update orgId shareId request
updateShareGrant share_grant_update orgId shareId request
previewRevokeShare share_preview_revoke orgId shareId request
revokeShare share_revoke orgId shareId request
previewDeleteShare share_preview_delete orgId shareId request
deleteShare share_delete orgId shareId request
previewShareSync share_preview_sync orgId shareId request
shareSyncNow share_sync_now orgId shareId request
previewShareDeliveryRetry share_preview_delivery_retry orgId shareId request
shareRetryDelivery share_delivery_retry orgId shareId request
previewShareBranchAdd share_preview_branch_add orgId shareId request
addShareBranch share_branch_add orgId shareId request
previewShareBranchRemove share_preview_branch_remove orgId shareId branchId request
removeShareBranch share_branch_remove orgId shareId branchId request
previewShareFindingAcknowledgement share_preview_finding_acknowledge orgId shareId request
acknowledgeShareFinding share_finding_acknowledge orgId shareId request
previewShareInvitationResend share_preview_invite_resend orgId shareId grantId request
resendShareInvitation share_invite_resend orgId shareId grantId request
previewShareInvitationAcceptance share_preview_invitation_accept request
acceptShareInvitation share_invitation_accept request
listReceivedShares share_received_list
previewReceivedShareTokenMint share_preview_received_token_mint grantId request
mintReceivedShareToken share_received_token_mint grantId request
previewReceivedShareTokenRevoke share_preview_received_token_revoke grantId tokenId request
revokeReceivedShareToken share_received_token_revoke grantId tokenId request
shareAuditPage share_audit_page orgId shareId cursor=null
getShareSourceReviewSnapshot share_source_review_snapshot orgId repoId remoteName sourceBranch
reviewShareSource share_source_review orgId request
shareTreeChildren share_tree_children orgId repoId request
shareTreeSearch share_tree_search orgId repoId request
sharePreviewManifest share_preview_manifest orgId repoId request
cancelShareTreeRequest share_tree_cancel requestId
`;

function parse(text: string) {
  return Object.fromEntries(text.trim().split("\n").map((line) => {
    const [operation, command, ...keys] = line.split(" ");
    return [operation, { command, keys: keys.map((key) => {
      const always = key.match(/^(\w+):=(.*)$/);
      if (always) return [always[1], JSON.parse(always[2]), "always"];
      const fallback = key.match(/^(\w+)=(.*)$/);
      return fallback ? [fallback[1], JSON.parse(fallback[2])] : key;
    }) }];
  }));
}

describe("the command table", () => {
  it("names every command and key as expected", () => {
    expect(COMMANDS).toEqual(parse(EXPECTED));
    expect(SHARE_COMMANDS).toEqual(parse(EXPECTED_SHARE));
  });

  it("fills left-out arguments and keeps given ones, fixed values always", () => {
    expect(commandArguments(COMMANDS.listOperations, { repoId: "r1" })).toEqual({ repoId: "r1", limit: null, offset: 0 });
    expect(commandArguments(COMMANDS.listOperations, { repoId: null, limit: 5, offset: 10 })).toEqual({ repoId: null, limit: 5, offset: 10 });
    expect(commandArguments(COMMANDS.runScan, { repoId: "r", deep: false })).toEqual({ repoId: "r", deep: true });
    expect(commandArguments(COMMANDS.getDiff, { repoId: "r", fileId: "f", staged: false, other: 1 }))
      .toEqual({ repoId: "r", fileId: "f", staged: false, displayOptions: null });
    expect(commandArguments(COMMANDS.listRepositories)).toEqual({});
  });
});
