// The commit composer's rules: what a commit is written against, when it may be sent, the
// conventional prefix buttons, the request, and the checks that turn an answer into one of the
// outcomes. An outcome the checks cannot prove is never called a success.
import type { CommitNode, OperationRecord, RepositoryStatus } from "../../bridge/records";
import type { CommitBasis, CommitDraft, CommitState } from "../../stores/commitDraft";
import { currentBranch } from "../../stores/remoteChoice";
import type { Translate } from "../../text";

export const PROFILE_ID = "repository-git-config";
export const SUBJECT_GOAL = 50;
export const PREFIX_TYPES = ["feat", "fix", "chore", "refactor", "docs", "test", "perf"] as const;
export type PrefixType = (typeof PREFIX_TYPES)[number];
export const TERMINAL_STATUSES = new Set(["failed", "cancelled", "rolled-back", "compensated"]);

export function commitBasis(status: RepositoryStatus | undefined): CommitBasis | null {
  if (!status?.indexTreeOid) return null;
  const branch = status.head.kind === "branch" && status.head.ref ? status.head.ref : null;
  const headOid = status.head.kind === "detached" && status.head.oid ? status.head.oid : status.headOid ?? null;
  return { treeOid: status.indexTreeOid, stagedPaths: status.staged.map((e) => e.path).sort(), headRef: branch ?? "HEAD", headOid };
}

// The loaded commit HEAD points at: the one carrying the branch's ref, or the detached oid.
export function headCommitOf(commits: readonly CommitNode[], status: RepositoryStatus | undefined): CommitNode | null {
  if (!status) return null;
  if (status.head.kind === "branch" && status.head.ref) return commits.find((c) => c.refs.some((r) => r.name === status.head.ref)) ?? null;
  const oid = status.head.oid ?? status.headOid;
  return oid ? commits.find((c) => c.oid === oid) ?? null : null;
}

export function tipPublished(status: RepositoryStatus | undefined, head: CommitNode | null): boolean {
  if (status?.upstream && status.upstream.ahead === 0) return true;
  return !!head?.refs.some((r) => r.type === "remote-branch");
}

export interface ComposerInput {
  state: CommitState | undefined;
  status: RepositoryStatus | undefined;
  safeMode: boolean;
  amendPreviewPending: boolean;
}

export const inputsDisabled = ({ state, amendPreviewPending }: Pick<ComposerInput, "state" | "amendPreviewPending">) =>
  !state || state.inFlight || !!state.needsReview || amendPreviewPending;

export function canCommit({ state, status, safeMode, amendPreviewPending }: ComposerInput): boolean {
  if (!state || !status || safeMode || !commitBasis(status)) return false;
  if (state.inFlight || state.indexMutationInFlight || state.indexNeedsReview || state.needsReview) return false;
  if (amendPreviewPending || !state.draft.message.trim()) return false;
  if (status.staged.length === 0 && !state.draft.amend) return false;
  return !status.inProgress && status.conflicted.length === 0;
}

export function commitButtonLabel(amend: boolean, staged: number, t: Translate): string {
  if (amend) return t("work.amend");
  if (staged === 0) return t("work.surface.composer.stageToCommit");
  return staged === 1 ? t("work.surface.composer.commitFile") : t("work.surface.composer.commitFiles", { count: staged });
}

const PREFIX = /^([A-Za-z]+)(\([^()\n]{1,64}\))?(!?):(\s|$)/;

export function messagePrefix(message: string): { type: PrefixType; scope: string; bang: string; rest: string } | null {
  const match = PREFIX.exec(message);
  const type = match?.[1].toLowerCase() as PrefixType | undefined;
  if (!match || !type || !PREFIX_TYPES.includes(type)) return null;
  return { type, scope: match[2] ?? "", bang: match[3], rest: message.slice(match[0].length).trimStart() };
}

// Pressing the pressed type removes the prefix; another type replaces it, keeping the scope and "!".
export function togglePrefix(message: string, type: PrefixType): string {
  const current = messagePrefix(message);
  if (!current) return `${type}: ${message}`;
  if (current.type === type) return current.rest;
  return `${type}${current.scope}${current.bang}: ${current.rest}`;
}

// The page holds the staged paths in their byte forms (bridge/bytePaths.ts): they go back as
// "rawExpectedStagedPaths", which stands in for the texts, so that Git's bytes are compared.
export interface CommitRequest {
  requestId: string;
  expectedIndexTreeOid: string;
  expectedStagedPaths: string[];
  rawExpectedStagedPaths: string[];
  expectedHeadRef: string;
  expectedHeadOid: string | null;
  message: string;
  description?: string;
  amend: boolean;
  profileId: string;
  sign: boolean;
}

export function commitRequest(draft: CommitDraft, basis: CommitBasis): CommitRequest {
  const description = draft.description.trim();
  return {
    requestId: draft.requestId, expectedIndexTreeOid: basis.treeOid, expectedStagedPaths: basis.stagedPaths,
    rawExpectedStagedPaths: basis.stagedPaths, expectedHeadRef: basis.headRef, expectedHeadOid: basis.headOid, message: draft.message.trim(),
    ...(description ? { description } : {}), amend: draft.amend, profileId: PROFILE_ID, sign: draft.sign,
  };
}

export function publishedAmendParameters(draft: CommitDraft, basis: CommitBasis): Record<string, string> {
  const request = commitRequest(draft, basis);
  return {
    requestId: request.requestId, message: request.message, amend: "true", profileId: PROFILE_ID, sign: String(draft.sign),
    expectedIndexTreeOid: basis.treeOid, expectedStagedPaths: JSON.stringify(basis.stagedPaths),
    rawExpectedStagedPaths: JSON.stringify(basis.stagedPaths), expectedHeadRef: basis.headRef,
    expectedHeadOid: basis.headOid ?? "", expectedTree: basis.treeOid, beforeHeadRef: basis.headRef,
    ...(basis.headOid ? { beforeHead: basis.headOid } : {}), ...(request.description ? { description: request.description } : {}),
  };
}

const REFUSAL_PREFIXES = ["VNT-COMMIT-", "VNT-IDENTITY-", "VNT-SIGNING-", "VNT-REPO-DISCOVERY-"];
const REFUSAL_CODES = new Set(["VNT-OPERATION-0002", "VNT-OPERATION-0003", "VNT-OPERATION-0404"]);
export const isRefusalCode = (code: string | undefined | null) =>
  !!code && (REFUSAL_CODES.has(code) || REFUSAL_PREFIXES.some((p) => code.startsWith(p)));

export interface CommitAnswer { oid?: string | null; outcome: "committed" | "not-committed"; status: string; verified: boolean; operationId?: string | null }

export interface Refreshed { status: RepositoryStatus; commits: readonly CommitNode[]; operation: OperationRecord | null }

// The journaled operation is this very request: its id, repository, type and input parameters.
export function operationIsRequest(operation: OperationRecord | null, answer: CommitAnswer, repositoryId: string, request: CommitRequest): boolean {
  if (!operation || !answer.operationId || operation.id !== answer.operationId || operation.repositoryId !== repositoryId) return false;
  if (operation.type !== (request.amend ? "amend" : "commit")) return false;
  const p = operation.inputParameters ?? {};
  const expected: Record<string, string> = {
    requestId: request.requestId, expectedIndexTreeOid: request.expectedIndexTreeOid, expectedHeadRef: request.expectedHeadRef,
    expectedHeadOid: request.expectedHeadOid ?? "", message: request.message, description: request.description ?? "",
    amend: String(request.amend), sign: String(request.sign), profileId: request.profileId,
  };
  for (const [key, value] of Object.entries(expected)) if ((p[key] ?? (key === "description" ? "" : undefined)) !== value) return false;
  if (p.newBranchName) return false;
  // The journal writes the paths as JSON of its own; they are compared as lists, not as texts,
  // and by their byte forms where the journal holds them.
  const journaled = p.rawExpectedStagedPaths ?? p.expectedStagedPaths;
  return samePaths(parsedPaths(journaled), [...request.rawExpectedStagedPaths].sort());
}

// This request, and it touched exactly the paths that were staged for it.
export function operationMatches(operation: OperationRecord | null, answer: CommitAnswer, repositoryId: string, request: CommitRequest): boolean {
  return operationIsRequest(operation, answer, repositoryId, request)
    && samePaths([...(operation?.affectedPaths ?? [])].sort(), [...request.rawExpectedStagedPaths].sort());
}

function parsedPaths(text: string | undefined): string[] | null {
  try {
    const value: unknown = JSON.parse(text ?? "");
    return Array.isArray(value) && value.every((v) => typeof v === "string") ? [...value].sort() : null;
  } catch {
    return null;
  }
}

const samePaths = (a: readonly string[] | null, b: readonly string[]) => !!a && a.length === b.length && a.every((path, i) => path === b[i]);

// The after-oid of the basis's head ref as the operation moved it from the basis's head oid.
export function movedRefAfter(operation: OperationRecord | null, basis: CommitBasis): string | null {
  const moved = operation?.affectedRefs?.find((r) => r.ref === basis.headRef && (r.before ?? null) === basis.headOid);
  return moved?.after && moved.after !== (moved.before ?? null) ? moved.after : null;
}

export function pathsLeft(status: RepositoryStatus, basis: CommitBasis): boolean {
  const staged = new Set(status.staged.map((e) => e.path));
  return basis.stagedPaths.every((path) => !staged.has(path));
}

export function headMoved(status: RepositoryStatus, commits: readonly CommitNode[], basis: CommitBasis, oid: string | null): boolean {
  if (!oid) return false;
  if (status.head.kind === "detached") return basis.headRef === "HEAD" && (status.head.oid ?? status.headOid) === oid;
  return status.head.ref === basis.headRef && status.headOid === oid
    && !!commits.find((c) => c.oid === oid)?.refs.some((r) => r.name === basis.headRef);
}

export const validationsPassed = (operation: OperationRecord | null) =>
  !!operation?.validationResults?.length && operation.validationResults.every((v) => v.passed);

export type CommitOutcome =
  | { kind: "error"; message: string; operationId?: string | null }
  | { kind: "success"; oid: string; operationId?: string | null }
  | { kind: "review"; review: "completed-unverified" | "outcome-unknown"; reference: string; operationId?: string | null; detail?: string };

const short = (oid: string) => oid.slice(0, 7);

export function commitOutcome(answer: CommitAnswer, refreshed: Refreshed, repositoryId: string, request: CommitRequest,
  basis: CommitBasis, t: Translate): CommitOutcome {
  const { operation, status, commits } = refreshed;
  const matches = operationMatches(operation, answer, repositoryId, request);
  const operationId = answer.operationId ?? null;
  if (matches && answer.outcome === "not-committed" && !answer.oid && operation?.status === answer.status && TERMINAL_STATUSES.has(answer.status)) {
    return { kind: "error", message: t("work.surface.composer.commitFailedTerminal", { status: answer.status }), operationId };
  }
  const isRequest = matches || operationIsRequest(operation, answer, repositoryId, request);
  const moved = isRequest && answer.outcome === "committed" ? movedRefAfter(operation, basis) : null;
  const created = answer.oid ?? moved;
  const left = pathsLeft(status, basis);
  const headIsNew = headMoved(status, commits, basis, created);
  const verified = matches && operation?.status === "succeeded" && validationsPassed(operation)
    && !!operation.affectedRefs?.some((r) => r.ref === basis.headRef && (r.before ?? null) === basis.headOid && r.after === answer.oid);
  if (answer.verified && answer.outcome === "committed" && answer.status === "succeeded" && answer.oid && left && headIsNew && verified) {
    return { kind: "success", oid: short(answer.oid), operationId };
  }
  // The commit exists when this request's operation moved the branch to it and HEAD is there:
  // it is named, whatever else could not be proven (other paths staged in between, say). A
  // commit that cannot be found stays "outcome unknown".
  const proven = answer.outcome === "committed" && !!created && isRequest && moved === created && headIsNew;
  const unverified = proven || (answer.outcome === "committed" && !!created && matches && left && headIsNew);
  return unverified
    ? { kind: "review", review: "completed-unverified", reference: short(created as string), operationId }
    : { kind: "review", review: "outcome-unknown", reference: request.requestId, operationId };
}

// A published amend's executed operation, checked against the refreshed repository.
export function publishedAmendOutcome(operation: OperationRecord, refreshed: Omit<Refreshed, "operation">, basis: CommitBasis, requestId: string,
  t: Translate): CommitOutcome {
  const tip = movedRefAfter(operation, basis);
  if (operation.status === "succeeded" && tip && pathsLeft(refreshed.status, basis) && headMoved(refreshed.status, refreshed.commits, basis, tip)
    && validationsPassed(operation)) {
    return { kind: "success", oid: short(tip), operationId: operation.id };
  }
  if (TERMINAL_STATUSES.has(operation.status)) {
    return { kind: "error", message: t("work.surface.composer.commitFailedTerminal", { status: operation.status }), operationId: operation.id };
  }
  return { kind: "review", review: "outcome-unknown", reference: tip ? short(tip) : requestId, operationId: operation.id };
}

// The branch a success names: the current short branch name, else the head's label.
export const successBranch = (status: RepositoryStatus | undefined) => currentBranch(status?.head) ?? "HEAD";

// "Committed {oid} on {branch}" is true while that commit is still the branch's tip: a newer
// commit, another branch or a reset ends it. A status not read yet leaves it standing.
export function successStands(success: { oid: string; branch: string }, status: RepositoryStatus | undefined): boolean {
  if (!status) return true;
  const head = status.headOid ?? status.head.oid ?? "";
  return head !== "" && head.startsWith(success.oid) && successBranch(status) === success.branch;
}
