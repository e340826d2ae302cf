// The AI commit reports of the page: per (repository, commit) a status with the explanation and
// the error text, the saved reports looked up once, and the consent of "explain-commit".
import { createStore, type StoreApi } from "zustand/vanilla";
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import type { CommitExplanation } from "../../bridge/records";

export const MAX_REPORT_ENTRIES = 20;
export const EXPLAIN_FEATURE = "explain-commit";
export const EXPLAIN_CONSENT = {
  feature: EXPLAIN_FEATURE, provider: "vantorel-hosted", dataClass: "class1-repo-metadata", enabled: true, requiresPreview: false,
} as const;

export type ReportStatus = "loading" | "refreshing" | "ready" | "error";
export interface CommitReport { status: ReportStatus; explanation: CommitExplanation | null; error: string | null }
export type Consent = "unknown" | "granted" | "needed";

export type ReportClient = Pick<CoreClient, "loadSavedCommitExplanation" | "explainCommit" | "listAiFeatureConsents" | "setAiFeatureConsent">;

export interface ReportNotices {
  ready(): void;
  failed(): void;
  consentFailed(): void;
}

export interface CommitReportState {
  reports: Map<string, CommitReport>;
  hydrated: string[];
  hydrating: string[];
  consent: Consent;
  // The prompt shows for this key after generating found the consent missing.
  consentPrompt: string | null;
}

export const reportKey = (repositoryId: string, oid: string) => `${repositoryId}:${oid}`;

// Bounded, least recently written dropped first.
function written<V>(map: Map<string, V>, key: string, value: V): Map<string, V> {
  const next = new Map(map);
  next.delete(key);
  next.set(key, value);
  while (next.size > MAX_REPORT_ENTRIES) next.delete(next.keys().next().value as string);
  return next;
}
const added = (list: string[], key: string) => [...list.filter((k) => k !== key), key].slice(-MAX_REPORT_ENTRIES);
const removed = (list: string[], key: string) => list.filter((k) => k !== key);

// The sections as lines: non-text elements as their JSON text, empty ones dropped.
export function reportLines(values: unknown[] | undefined): string[] {
  return (values ?? []).map((v) => (typeof v === "string" ? v : JSON.stringify(v) ?? "")).map((v) => v.trim()).filter(Boolean);
}

export function createCommitReportStore(client: ReportClient, notices: ReportNotices) {
  const store: StoreApi<CommitReportState> = createStore<CommitReportState>(() => ({
    reports: new Map(), hydrated: [], hydrating: [], consent: "unknown", consentPrompt: null,
  }));
  const get = () => store.getState();
  const setReport = (key: string, report: CommitReport) => store.setState({ reports: written(get().reports, key, report) });

  async function loadSaved(repositoryId: string, oid: string) {
    const key = reportKey(repositoryId, oid);
    const s = get();
    if (s.hydrated.includes(key) || s.hydrating.includes(key) || s.reports.has(key)) return;
    store.setState({ hydrating: added(s.hydrating, key) });
    try {
      const saved = await client.loadSavedCommitExplanation(repositoryId, oid);
      if (saved && !get().reports.has(key)) setReport(key, { status: "ready", explanation: saved, error: null });
    } catch {
      // Nothing saved can be shown; generating stays possible.
    }
    store.setState({ hydrating: removed(get().hydrating, key), hydrated: added(get().hydrated, key) });
  }

  async function generate(repositoryId: string, oid: string, force: boolean) {
    const key = reportKey(repositoryId, oid);
    const existing = get().reports.get(key);
    if (existing && (existing.status === "loading" || existing.status === "refreshing")) return;
    if (existing?.status === "ready" && !force) return;
    const previous = existing?.explanation ?? null;
    const refreshing = force && previous !== null;
    setReport(key, { status: refreshing ? "refreshing" : "loading", explanation: refreshing ? previous : null, error: null });
    store.setState({ hydrated: added(get().hydrated, key) });
    try {
      const explanation = await client.explainCommit(repositoryId, oid, force);
      setReport(key, { status: "ready", explanation, error: null });
      notices.ready();
    } catch (error) {
      const text = errorText(error);
      setReport(key, refreshing ? { status: "ready", explanation: previous, error: text } : { status: "error", explanation: null, error: text });
      notices.failed();
    }
  }

  // Asks for the consent first when it is not known to be given; "Not now" sends nothing.
  async function request(repositoryId: string, oid: string, force: boolean) {
    const key = reportKey(repositoryId, oid);
    if (get().consent === "unknown") {
      try {
        const consents = await client.listAiFeatureConsents();
        if (get().consent === "unknown") {
          const entry = consents.find((c) => c.feature === EXPLAIN_FEATURE);
          store.setState({ consent: entry?.enabled ? "granted" : "needed" });
        }
      } catch {
        // Stays unknown; the next request asks again.
      }
    }
    if (get().consent === "needed") {
      store.setState({ consentPrompt: key });
      return;
    }
    await generate(repositoryId, oid, force);
  }

  async function allow(repositoryId: string, oid: string, force: boolean) {
    try {
      await client.setAiFeatureConsent({ ...EXPLAIN_CONSENT });
    } catch {
      notices.consentFailed();
      return;
    }
    store.setState({ consent: "granted", consentPrompt: null });
    await generate(repositoryId, oid, force);
  }

  const notNow = () => store.setState({ consentPrompt: null });

  return { store, loadSaved, generate, request, allow, notNow };
}

export type CommitReportController = ReturnType<typeof createCommitReportStore>;
