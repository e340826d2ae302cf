// What the update screens read from the back end's answers and events, and the decisions they
// draw from them: when the notice shows, what the download bar says, and the licence documents.
import { formatBytes, type Translate } from "../../text";
import { isRecord } from "../../stores/storage";

export interface UpdateOffer {
  version: string;
  currentVersion: string;
  mandatory: boolean;
  notes?: string | null;
  pubDate?: string | null;
}

// Bytes; `total` is absent when the server did not announce it.
export interface DownloadProgress {
  downloaded: number;
  total?: number | null;
}

export interface UpdateCheckAnswer {
  currentVersion: string;
  updateAvailable: boolean;
  update: UpdateOffer | null;
}

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value >= 0;

// An offer from "update-available", "update_status" or a check's `update`; null for anything else.
export function offerOf(value: unknown): UpdateOffer | null {
  if (!isRecord(value) || typeof value.version !== "string" || typeof value.currentVersion !== "string") return null;
  return {
    version: value.version,
    currentVersion: value.currentVersion,
    mandatory: value.mandatory === true,
    notes: typeof value.notes === "string" ? value.notes : null,
    pubDate: typeof value.pubDate === "string" ? value.pubDate : null,
  };
}

export function progressOf(value: unknown): DownloadProgress | null {
  if (!isRecord(value) || !isCount(value.downloaded)) return null;
  return { downloaded: value.downloaded, total: isCount(value.total) ? value.total : null };
}

// A check's answer; throws on an answer that is not one, so that it reads as a failed check.
export function checkAnswerOf(value: unknown): UpdateCheckAnswer {
  if (!isRecord(value) || typeof value.currentVersion !== "string" || typeof value.updateAvailable !== "boolean") {
    throw new Error("the update check answered something that is not a check result");
  }
  return { currentVersion: value.currentVersion, updateAvailable: value.updateAvailable, update: offerOf(value.update) };
}

export type UpdatePhase = "idle" | "installing";

export interface NoticeFacts {
  update: UpdateOffer | null;
  phase: UpdatePhase;
  dismissedVersion: string | null;
}

// An install in progress stays in view; a required update cannot be put off.
export function noticeVisible({ update, phase, dismissedVersion }: NoticeFacts): boolean {
  if (!update) return false;
  return phase === "installing" || update.mandatory || update.version !== dismissedVersion;
}

// Where the bar of an unknown total sits: moving, but far from done.
export const UNKNOWN_PROGRESS_PERCENT = 40;

// The bar and the line under it while installing. A total of 0 says nothing about the size, so
// it counts as unknown.
export function progressLine(progress: DownloadProgress | null, t: Translate): { percent: number; text: string } {
  if (!progress) return { percent: UNKNOWN_PROGRESS_PERCENT, text: t("updates.installing") };
  const { downloaded, total } = progress;
  if (!total) return { percent: UNKNOWN_PROGRESS_PERCENT, text: t("updates.progressUnknown", { done: formatBytes(downloaded) }) };
  return {
    percent: Math.min(100, Math.round((downloaded / total) * 100)),
    text: t("updates.progress", { done: formatBytes(downloaded), total: formatBytes(total) }),
  };
}

export interface LicenceDocument {
  label: string;  // catalogue key
  path: string;  // among the page's own assets
}

// In the order they are listed; every document that ships with the program.
export const LICENCE_DOCUMENTS: readonly LicenceDocument[] = [
  { label: "about.legalDocVantorel", path: "/legal/LICENSE.md" },
  { label: "about.legalDocNotices", path: "/legal/THIRD-PARTY-NOTICES.md" },
  { label: "about.legalDocTexts", path: "/legal/THIRD-PARTY-LICENSES.txt" },
  { label: "about.legalDocFont", path: "/fonts/JetBrainsMono-OFL.txt" },
  { label: "about.legalDocFontPlex", path: "/fonts/IBMPlex-OFL.txt" },
];
