// What of the back end the screens of this version may count on. A family marked unavailable
// has its controls disabled with the reason below (or left out where a screen says so); no
// control shows a made-up answer in its place. The availability scenario compares this table
// with the commands the dispatcher serves.

import { SHARE_COMMANDS } from "../bridge/commands";

export const NOT_AVAILABLE_KEY = "shell.notAvailable";

export type Family = "health" | "scan" | "intents" | "blame" | "aiCommitReport" | "providerConnections" | "pullRequests" | "policies"
  | "cloudAccount" | "supportBundle" | "sharing";

export interface FamilyEntry {
  family: Family;
  commands: readonly string[];
  available: boolean;
}

export const AVAILABILITY: readonly FamilyEntry[] = [
  { family: "health", commands: ["health_get", "health_last"], available: true },
  { family: "scan", commands: ["doctor_scan"], available: true },
  { family: "intents", commands: ["intent_list", "intent_resolve"], available: true },
  { family: "blame", commands: ["history_blame"], available: true },
  { family: "aiCommitReport", commands: ["ai_load_saved_commit_report", "ai_explain_commit", "ai_feature_consent_list",
    "ai_feature_consent_set"], available: true },
  { family: "providerConnections", commands: ["provider_connections_list", "provider_connect_token", "provider_connection_test",
    "provider_disconnect", "provider_browser_connect_start", "provider_app_install_start", "provider_browser_connect_open",
    "provider_browser_connect_poll", "provider_repositories_discover", "provider_repository_links", "provider_repository_link",
    "provider_repository_unlink"], available: true },
  { family: "pullRequests", commands: ["provider_prs", "provider_pr_comments", "provider_resource_open"], available: true },
  { family: "policies", commands: ["policy_list"], available: true },
  { family: "cloudAccount", commands: ["cloud_sign_in_start", "cloud_sign_in_poll", "cloud_sign_in_cancel",
    "cloud_sign_in_open_browser", "cloud_account", "cloud_account_profile_update", "cloud_account_overview",
    "cloud_sign_out", "cloud_status"], available: true },
  { family: "supportBundle", commands: ["support_bundle_generate"], available: true },
  // Every command of the sharing table.
  { family: "sharing", commands: Object.values(SHARE_COMMANDS).map((row) => row.command).filter((name) => name.startsWith("share_")),
    available: true },
];

export function isAvailable(family: Family): boolean {
  return AVAILABILITY.find((entry) => entry.family === family)?.available ?? false;
}

// The family a command belongs to, if the table names it.
export function familyOf(command: string): Family | undefined {
  return AVAILABILITY.find((entry) => entry.commands.includes(command))?.family;
}

// Where the table and the served commands disagree: a family marked unavailable whose commands
// are all served, or one marked available with a command missing.
export function availabilityMismatches(served: readonly string[]): string[] {
  const set = new Set(served);
  const out: string[] = [];
  for (const entry of AVAILABILITY) {
    const present = entry.commands.map((name) => set.has(name));
    if (entry.available && present.some((p) => !p)) out.push(`${entry.family}: marked available, a command is not served`);
    if (!entry.available && present.every((p) => p)) out.push(`${entry.family}: marked unavailable, every command is served`);
  }
  return out;
}
