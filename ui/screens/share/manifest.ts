// What a draft would let recipients read, measured on the reviewed commit: the rules key a
// measurement belongs to, the access summary, the paths of continuous integration, the content
// blockers in their order, and the acknowledgements of advisory findings, which hold only for
// the commit, rules and findings they were given for.
import type { ShareBlockingPath, ShareManifestPreview, ShareRule, ShareScanFinding } from "../../bridge/records";
import type { RuleDraft } from "./rules";

export const SHARE_SIZE_LIMIT = 5368709120;
export const SHARE_SIZE_WARNING = 4294967296;
export const MANIFEST_SAMPLE_LIMIT = 50;
export const MEASURE_DELAY_MS = 300;

export function rulesKey(rules: readonly ShareRule[]): string {
  return rules.map((r) => `${r.kind}:${r.isDir ? "d" : "f"}:${r.path}`).join("\n");
}

export type MeasureState =
  | { status: "loading"; sourceOid: string; rulesKey: string }
  | { status: "ready"; sourceOid: string; rulesKey: string; value: ShareManifestPreview }
  | { status: "failed"; sourceOid: string; rulesKey: string; message: string };

const CI_FILES = new Set([".gitlab-ci.yml", ".gitlab-ci.yaml"]);
const CI_FOLDERS = [".github/workflows", ".github/actions", ".gitlab/ci"];

export const isCiPath = (path: string) =>
  CI_FILES.has(path) || CI_FOLDERS.some((folder) => path === folder || path.startsWith(`${folder}/`));

export function ciPaths(sampledPaths: readonly string[], rules: readonly ShareRule[]): string[] {
  const found = new Set<string>();
  for (const path of sampledPaths) if (isCiPath(path)) found.add(path);
  for (const rule of rules) if (rule.kind === "include" && isCiPath(rule.path)) found.add(rule.path);
  return [...found].sort();
}

export interface RulePath { path: string; isDir: boolean }

export interface ShareAccessSummary {
  ruleCount: number;
  includedPaths: RulePath[];
  excludedPaths: RulePath[];
  fileCount: number | null;
  totalBytesApprox: number | null;
  sampledPaths: string[];
  sampleTruncated: boolean;
  includedSymlinks: string[];
  excludedGitlinks: string[];
  unprojectable: ShareBlockingPath[];
  blockingFindings: ShareScanFinding[];
  waivableFindings: ShareScanFinding[];
  unwaivableAdvisoryFindings: ShareScanFinding[];
  ciPaths: string[];
}

export function accessSummary(draft: RuleDraft, preview: ShareManifestPreview | null): ShareAccessSummary {
  const pick = (kind: ShareRule["kind"]) => draft.rules.filter((r) => r.kind === kind).map(({ path, isDir }) => ({ path, isDir }));
  const findings = preview?.scanFindings ?? [];
  const advisory = findings.filter((f) => f.disposition !== "blocking");
  return {
    ruleCount: draft.rules.length,
    includedPaths: pick("include"),
    excludedPaths: pick("exclude"),
    fileCount: preview?.fileCount ?? null,
    totalBytesApprox: preview?.totalBytesApprox ?? null,
    sampledPaths: preview?.sampledPaths ?? [],
    sampleTruncated: preview?.truncated ?? false,
    includedSymlinks: preview?.includedSymlinks ?? [],
    excludedGitlinks: preview?.excludedGitlinks ?? [],
    unprojectable: preview?.blockingPaths ?? [],
    blockingFindings: findings.filter((f) => f.disposition === "blocking"),
    waivableFindings: advisory.filter((f) => f.acknowledgeable),
    unwaivableAdvisoryFindings: advisory.filter((f) => !f.acknowledgeable),
    ciPaths: ciPaths(preview?.sampledPaths ?? [], draft.rules),
  };
}

export type BlockerCode = "recipient-expired" | "empty-scope" | "preview-failed" | "preview-pending" | "unprojectable-path"
  | "blocking-finding" | "scope-too-large" | "source-authority" | "source-moved";
export interface Blocker { code: BlockerCode; count?: number }

export const nearSizeLimit = (bytes: number | null) => bytes !== null && bytes > SHARE_SIZE_WARNING;

// The blockers of the content itself, in their order; the hosts add their own.
export function contentBlockers(draft: RuleDraft, preview: MeasureState | null): Blocker[] {
  const blockers: Blocker[] = [];
  if (draft.rules.length === 0) blockers.push({ code: "empty-scope" });
  if (preview?.status === "failed") blockers.push({ code: "preview-failed" });
  else if (preview?.status !== "ready") blockers.push({ code: "preview-pending" });
  const value = preview?.status === "ready" ? preview.value : null;
  if (value && value.blockingPaths.length > 0) blockers.push({ code: "unprojectable-path", count: value.blockingPaths.length });
  const blocking = value?.scanFindings.filter((f) => f.disposition === "blocking").length ?? 0;
  if (blocking > 0) blockers.push({ code: "blocking-finding", count: blocking });
  if (value && value.totalBytesApprox !== null && value.totalBytesApprox > SHARE_SIZE_LIMIT) blockers.push({ code: "scope-too-large" });
  return blockers;
}

export type BlockerVariant = "create" | "branch-add";

const CREATION_TEXTS: Readonly<Record<BlockerCode, string>> = {
  "recipient-expired": "share.review.blockRecipientExpired",
  "preview-pending": "share.review.blockedPreviewPending",
  "preview-failed": "share.review.blockedPreviewFailed",
  "empty-scope": "share.review.blockedEmptyScope",
  "unprojectable-path": "share.review.blockedUnprojectable",
  "blocking-finding": "share.review.blockedFinding",
  "scope-too-large": "share.review.blockedTooLarge",
  "source-authority": "share.review.blockedSourceAuthority",
  "source-moved": "share.review.blockedSourceMoved",
};
const BRANCH_TEXTS: Readonly<Partial<Record<BlockerCode, string>>> = {
  "empty-scope": "share.branches.blockedEmptyScope",
  "unprojectable-path": "share.branches.blockedUnprojectable",
  "blocking-finding": "share.branches.blockedFinding",
  "scope-too-large": "share.branches.blockedTooLarge",
  "source-authority": "share.branches.blockedSourceAuthority",
  "source-moved": "share.branches.blockedSourceMoved",
};

// A branch addition has its own text where one exists, else the creation's.
export const blockerTextKey = (code: BlockerCode, variant: BlockerVariant) =>
  (variant === "branch-add" ? BRANCH_TEXTS[code] : undefined) ?? CREATION_TEXTS[code];

export const acknowledgementStamp = (sourceOid: string, key: string, findingsDigest: string) => `${sourceOid} ${key} ${findingsDigest}`;
