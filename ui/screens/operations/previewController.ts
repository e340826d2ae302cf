// The operation preview's life: plan the store's request, decide how much confirmation it needs,
// hand the question or the progress note to the action bar, execute, read an execution whose
// answer was lost back from the journal, refresh, report with Undo, and cancel what the user backs
// out of. The dialog only draws this state and calls the actions.
import { createStore, type StoreApi } from "zustand/vanilla";
import { errorEnvelopeFields, readErrorEnvelope, type ErrorEnvelopeFields } from "../../bridge/errors";
import type { CoreClient } from "../../bridge/client";
import type { OperationPreview, OperationRecord } from "../../bridge/records";
import type { ActionBarStore } from "../../kit/elements/actionBarStore";
import type { ToastOptions } from "../../kit/elements/toastStore";
import { afterBackgroundFetch, runningBackgroundFetch } from "../../stores/backgroundFetch";
import type { NavigationStore, PreviewRequest } from "../../stores/navigation";
import type { Translate } from "../../text";
import {
  confirmLabelKey, decide, isSuccess, isTerminal, presentation, questionDetail, questionTone, undoCheckpoint,
  type Decision, type DialogState, type ErrorKind, type Presentation,
} from "./decision";
import { restoreLeftOver, undoFailureText } from "./activity";

export const PROGRESS_DELAY_MS = 1500;
export const FALLBACK_SUMMARY = "The operation could not be planned or executed.";
export const UNLINKED_SUMMARY = "This preview is not linked to a journaled operation. Re-plan it before continuing.";
export const OTHER_EXECUTION_SUMMARY = "The backend returned a different operation than the one confirmed. Do not retry; review Activity.";
export const OTHER_SIMULATION_SUMMARY = "The simulator returned a different operation than the one requested. Do not continue; review Activity.";
export const UNVERIFIED_SUMMARY = "The operation finished without verified success. Review Activity before trying anything else";

export type PreviewClient = Pick<CoreClient, "planOperation" | "simulateOperation" | "executeOperation" | "cancelOperation" |
  "getOperation" | "restore">;

export interface PreviewDependencies {
  client: PreviewClient;
  navigation: NavigationStore;
  actionBar: ActionBarStore;
  toast(message: string, options?: ToastOptions): void;
  reconcileStatus(repositoryId: string): Promise<unknown>;
  reloadLfs(repositoryId: string): Promise<unknown>;
  // Whether the repository, as last read, shows an operation stopped half-way or conflicted files.
  stoppedOnConflicts?(repositoryId: string): boolean;
  t: Translate;
  now?: () => Date;
  clock?: { setTimeout(task: () => void, ms: number): unknown; clearTimeout(handle: unknown): void };
}

export interface PreviewState {
  request: PreviewRequest | null;
  state: DialogState;
  errorKind: ErrorKind | null;
  error: ErrorEnvelopeFields | null;
  plan: OperationPreview | null;
  operationId: string | null;
  terminalSeen: boolean;
  progressAllowed: boolean;
  detailsForced: boolean;
  commandsShown: boolean;
}

export interface PreviewController {
  store: StoreApi<PreviewState>;
  // Follows the navigation store's request until disposed.
  attach(): () => void;
  execute(): Promise<void>;
  simulate(): Promise<void>;
  close(): Promise<void>;
  retry(): Promise<void>;
  refresh(): Promise<void>;
  openActivity(): void;
  forceDetails(): void;
  showCommands(): void;
  decision(): Decision | null;
  presentation(): Presentation;
}

const initial = (request: PreviewRequest | null): PreviewState => ({
  request, state: "loading", errorKind: null, error: null, plan: request?.plan ?? null, operationId: null,
  terminalSeen: false, progressAllowed: false, detailsForced: false, commandsShown: false,
});

const pageClock = {
  setTimeout: (task: () => void, ms: number) => setTimeout(task, ms),
  clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function createPreviewController(deps: PreviewDependencies): PreviewController {
  const { client, navigation, actionBar, t } = deps;
  const now = deps.now ?? (() => new Date());
  const clock = deps.clock ?? pageClock;
  const store = createStore<PreviewState>()(() => initial(null));
  const get = () => store.getState();
  const set = (changes: Partial<PreviewState>) => { store.setState(changes); sync(); };

  // Per request, reset with it.
  let generation = 0;
  let cancelRequested = false;
  // One cancel per request: after it, closing closes whatever the back end said.
  let cancelTried = false;
  let closing = false;
  let record: OperationRecord | null = null;
  let autoRun = new Set<string>();
  let executed = new Set<string>();
  let barKinds = new Set<string>();
  let doneReported = false;
  let progressTimer: unknown = null;
  let attached = false;

  const current = (request: PreviewRequest) => attached && navigation.getState().previewRequest === request && get().request === request;
  const backedOut = (request: PreviewRequest) => cancelRequested || closing || !current(request);
  const ownsBar = (request: PreviewRequest) => actionBar.getState().request?.ownerId === request.planRequestId;

  const fail = (kind: ErrorKind, error: ErrorEnvelopeFields) => set({ state: "error", errorKind: kind, error });
  const failWith = (kind: ErrorKind, summary: string) => fail(kind, { summary });
  const closePreview = (request: PreviewRequest) => {
    if (navigation.getState().previewRequest === request) navigation.getState().closePreview();
  };

  const notifyExecuted = (request: PreviewRequest, executedRecord: OperationRecord) => {
    if (executed.has(executedRecord.id)) return;
    executed.add(executedRecord.id);
    try {
      request.onExecuted?.(executedRecord);
    } catch {
      navigation.getState().setActivityOpen(true);
    }
  };

  function reset(request: PreviewRequest | null) {
    const previous = get().request;
    if (previous && ownsBar(previous)) actionBar.getState().close();
    if (progressTimer !== null) clock.clearTimeout(progressTimer);
    progressTimer = null;
    generation += 1;
    cancelRequested = false;
    cancelTried = false;
    closing = false;
    record = null;
    autoRun = new Set();
    executed = new Set();
    barKinds = new Set();
    doneReported = false;
    store.setState(initial(request));
    if (!request) return;
    progressTimer = clock.setTimeout(() => {
      progressTimer = null;
      if (get().request === request) set({ progressAllowed: true });
    }, PROGRESS_DELAY_MS);
    void plan(request);
    sync();
  }

  async function plan(request: PreviewRequest) {
    const attempt = ++generation;
    const stale = () => !attached || attempt !== generation || !current(request);
    let answer: OperationPreview;
    try {
      answer = await client.planOperation({ requestId: request.planRequestId, repositoryId: request.repositoryId,
        type: request.type, intent: request.intent, parameters: request.parameters ?? {} });
    } catch (error) {
      if (stale()) return;
      const created = readErrorEnvelope(error)?.details;
      const notJournaled = typeof created === "object" && created !== null &&
        (created as Record<string, unknown>).authorizationCreated === false;
      fail(notJournaled ? "planning" : "planning-unknown", errorEnvelopeFields(error, FALLBACK_SUMMARY));
      return;
    }
    const operationId = answer?.operationId ?? null;
    if (stale()) {
      // A journaled plan nobody will confirm is cancelled, so that it does not stay waiting.
      if (operationId && navigation.getState().previewRequest?.planRequestId !== request.planRequestId) {
        client.cancelOperation(operationId).catch(() => navigation.getState().setActivityOpen(true));
      }
      return;
    }
    if (!operationId) {
      store.setState({ plan: answer });
      failWith("integrity", UNLINKED_SUMMARY);
      return;
    }
    if (cancelRequested) {
      store.setState({ operationId });
      set({ state: "cancelling" });
      await cancel(request, operationId);
      return;
    }
    set({ operationId, terminalSeen: false, plan: answer, state: "ready" });
  }

  async function cancel(request: PreviewRequest, operationId: string) {
    cancelTried = true;
    try {
      await client.cancelOperation(operationId);
    } catch (error) {
      if (get().request !== request) return;
      cancelRequested = false;
      closing = false;
      await endedInstead(request, operationId, error);
      return;
    }
    closePreview(request);
  }

  // A refused cancel mostly means the operation had already ended: its own record says how,
  // and that is what the review shows, never the refusal as if it were the operation's outcome.
  async function endedInstead(request: PreviewRequest, operationId: string, refusal: unknown) {
    const read = await recordOf(operationId);
    if (get().request !== request) return;
    if (!read || !isTerminal(read.status)) {
      fail("cancellation", errorEnvelopeFields(refusal, FALLBACK_SUMMARY));
      return;
    }
    store.setState({ terminalSeen: true });
    if (read.status === "cancelled") {
      closePreview(request);
      return;
    }
    notifyExecuted(request, read);
    if (isSuccess(read.status)) {
      record = read;
      await refresh();
      return;
    }
    failWith("execution", read.redactedError || `${UNVERIFIED_SUMMARY}: ${read.status}`);
  }

  async function recordOf(operationId: string): Promise<OperationRecord | null> {
    try {
      return (await client.getOperation(operationId)) ?? null;
    } catch {
      return null;
    }
  }

  // The action bar and the auto-run follow every change of state.
  function sync() {
    const s = get();
    const request = s.request;
    if (!request) return;
    const decision = s.plan ? decide(s.plan) : null;
    const shown = presentation({ hasRequest: true, state: s.state, decision, detailsForced: s.detailsForced,
      progressAllowed: s.progressAllowed });
    const bar = actionBar.getState();
    if (shown === "question" && s.plan && !barKinds.has("question")) {
      barKinds.add("question");
      const plan = s.plan;
      bar.open({ kind: "prompt", ownerId: request.planRequestId, tone: questionTone(plan), message: request.intent,
        detail: questionDetail(plan, t), confirmLabel: t(confirmLabelKey(plan.operationType)),
        onConfirm: () => execute(), onCancel: () => { void close(); },
        secondary: { label: t("operationFlow.details"), run: () => forceDetails() } });
    } else if (shown === "progress" && !barKinds.has("progress") && !barKinds.has("question")) {
      barKinds.add("progress");
      bar.open({ kind: "progress", ownerId: request.planRequestId, tone: "neutral",
        message: t("operationFlow.working", { intent: request.intent }), confirmLabel: "" });
    } else if (shown !== "question" && shown !== "progress" && ownsBar(request)) {
      bar.close();
    }
    if (s.state === "ready" && decision === "run" && !s.detailsForced && s.plan?.operationId &&
        s.plan.operationId === s.operationId && !autoRun.has(s.operationId)) {
      autoRun.add(s.operationId);
      void execute();
    }
  }

  // Only the plan linked to the recorded journaled operation is executed or simulated.
  function linkedStart(next: "executing" | "simulating"): { request: PreviewRequest; operationId: string } | null {
    const s = get();
    const request = s.request;
    if (!request) return null;
    if (!s.plan?.operationId || s.plan.operationId !== s.operationId) {
      failWith("planning", UNLINKED_SUMMARY);
      return null;
    }
    set({ state: next });
    return { request, operationId: s.operationId };
  }

  async function execute() {
    const started = linkedStart("executing");
    if (!started) return;
    const { request, operationId } = started;
    const fetching = runningBackgroundFetch(request.repositoryId);
    if (fetching) {
      await fetching;
      if (backedOut(request)) return;
    }
    let answer: OperationRecord;
    try {
      answer = await client.executeOperation({ operationId, confirmedAt: now().toISOString() });
    } catch (error) {
      if (backedOut(request)) return;
      await readBack(request, operationId, error);
      return;
    }
    if (backedOut(request)) return;
    if (answer.id !== operationId) {
      // Whether the confirmed operation ran is read from its own record, so that closing never
      // cancels a run that already ended.
      const confirmed = await recordOf(operationId);
      if (backedOut(request)) return;
      if (confirmed && isTerminal(confirmed.status)) store.setState({ terminalSeen: true });
      failWith("execution", OTHER_EXECUTION_SUMMARY);
      return;
    }
    notifyExecuted(request, answer);
    if (isSuccess(answer.status)) {
      record = answer;
      store.setState({ terminalSeen: true });
      await refresh();
      return;
    }
    store.setState({ terminalSeen: isTerminal(answer.status) || get().terminalSeen });
    failWith("execution", answer.redactedError || `${UNVERIFIED_SUMMARY}: ${answer.status}`);
  }

  // An execution whose answer was lost is read back rather than guessed.
  async function readBack(request: PreviewRequest, operationId: string, error: unknown) {
    let read: OperationRecord | null = null;
    let readFailed = false;
    try {
      read = (await client.getOperation(operationId)) ?? null;
    } catch {
      readFailed = true;
    }
    if (!current(request)) return;
    if (readFailed) {
      store.setState({ terminalSeen: false });
    } else if (read) {
      const terminal = isTerminal(read.status);
      store.setState({ terminalSeen: terminal });
      if (terminal) notifyExecuted(request, read);
      if (isSuccess(read.status)) {
        record = read;
        await refresh();
        return;
      }
    } else {
      store.setState({ terminalSeen: true });
    }
    fail("execution", errorEnvelopeFields(error, FALLBACK_SUMMARY));
  }

  async function refresh() {
    const request = get().request;
    if (!request) return;
    set({ state: "refreshing", errorKind: null, error: null });
    try {
      await deps.reconcileStatus(request.repositoryId);
      if (request.type === "lfs-fetch") await deps.reloadLfs(request.repositoryId);
    } catch (error) {
      if (get().request === request) fail("refresh", errorEnvelopeFields(error, FALLBACK_SUMMARY));
      return;
    }
    await new Promise<void>((resolve) => clock.setTimeout(resolve, 0));
    if (get().request !== request) return;
    set({ state: "done" });
    reportDone(request);
  }

  function reportDone(request: PreviewRequest) {
    if (doneReported) return;
    doneReported = true;
    // A merge, pull or rebase that stopped on conflicts has not finished: it says so, and leaves
    // the resolver and its "Continue" to the person.
    if (record?.status === "partially-succeeded" && deps.stoppedOnConflicts?.(request.repositoryId)) {
      deps.toast(t("operationFlow.stoppedOnConflicts", { intent: request.intent }), { tone: "neutral" });
      closePreview(request);
      return;
    }
    const checkpointId = undoCheckpoint(record);
    const undo = checkpointId ? { label: t("operationFlow.undo"), run: () => { void undoRun(request, checkpointId); } } : undefined;
    deps.toast(t("operationFlow.done", { intent: request.intent }), { tone: "success", action: undo });
    closePreview(request);
  }

  async function undoRun(request: PreviewRequest, checkpointId: string) {
    try {
      const result = await afterBackgroundFetch(request.repositoryId,
        () => client.restore({ repositoryId: request.repositoryId, checkpointId, domains: ["complete"] }));
      if (isSuccess(result.status)) deps.toast(t("operationFlow.undone", { intent: request.intent }), { tone: "success" });
      else deps.toast(undoFailureText(t, result.redactedError || result.status, restoreLeftOver(result)), { tone: "danger" });
    } catch (error) {
      deps.toast(t("operationFlow.undoFailed", { reason: errorEnvelopeFields(error, FALLBACK_SUMMARY).summary }), { tone: "danger" });
    }
    await deps.reconcileStatus(request.repositoryId).catch(() => undefined);
  }

  async function close() {
    const s = get();
    const request = s.request;
    if (!request) return;
    if (s.state === "loading" || s.state === "executing" || s.state === "cancelling" || s.state === "refreshing") return;
    if (s.errorKind === "refresh") return;
    if (s.errorKind === "planning-unknown" && !s.operationId) {
      // The back end answers a replay of the reserved plan; its answer is then cancelled.
      cancelRequested = true;
      closing = true;
      set({ state: "loading", errorKind: null, error: null });
      await plan(request);
      return;
    }
    if (s.operationId && s.state !== "done" && !s.terminalSeen && !cancelTried) {
      closing = true;
      set({ state: "cancelling" });
      await cancel(request, s.operationId);
      return;
    }
    closePreview(request);
  }

  async function simulate() {
    const started = linkedStart("simulating");
    if (!started) return;
    const { request, operationId } = started;
    try {
      const answer = await client.simulateOperation(operationId);
      if (!current(request)) return;
      if (answer.operationId !== operationId) {
        failWith("integrity", OTHER_SIMULATION_SUMMARY);
        return;
      }
      set({ plan: answer, state: "ready" });
    } catch (error) {
      if (current(request)) fail("simulation", errorEnvelopeFields(error, FALLBACK_SUMMARY));
    }
  }

  async function retry() {
    const s = get();
    const request = s.request;
    if (!request) return;
    if (s.errorKind === "cancellation") {
      if (!s.operationId) return close();
      closing = true;
      set({ state: "cancelling" });
      return cancel(request, s.operationId);
    }
    if (s.errorKind === "planning" || s.errorKind === "planning-unknown") {
      cancelRequested = false;
      closing = false;
      set({ state: "loading", errorKind: null, error: null });
      return plan(request);
    }
    set({ state: "ready", errorKind: null, error: null });
  }

  function forceDetails() {
    const request = get().request;
    if (request && ownsBar(request)) actionBar.getState().close();
    set({ detailsForced: true });
  }

  return {
    store,
    attach() {
      attached = true;
      let seen: PreviewRequest | null = null;
      const follow = () => {
        const request = navigation.getState().previewRequest;
        if (request === seen) return;
        seen = request;
        reset(request);
      };
      follow();
      const stop = navigation.subscribe(follow);
      return () => {
        stop();
        attached = false;
        reset(null);
      };
    },
    execute, simulate, close, retry, refresh,
    openActivity() { navigation.getState().setActivityOpen(true); },
    forceDetails,
    showCommands() { set({ commandsShown: true }); },
    decision: () => { const plan = get().plan; return plan ? decide(plan) : null; },
    presentation: () => {
      const s = get();
      return presentation({ hasRequest: !!s.request, state: s.state, decision: s.plan ? decide(s.plan) : null,
        detailsForced: s.detailsForced, progressAllowed: s.progressAllowed });
    },
  };
}
