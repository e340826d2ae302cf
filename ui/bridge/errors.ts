// Every failure a screen shows goes through here: the back end's error envelope when the failure
// carries one (as an object, or as JSON inside a message), a code found in free text otherwise.
// Screens never show raw JSON.

export interface ErrorEnvelope {
  code?: string;
  summary?: string;
  whatHappened?: string;
  whatRemainsSafe?: string;
  recommendedAction?: string;
  details?: Record<string, unknown>;
}

export interface DescribedError {
  code?: string;
  display: string;
}

export interface ErrorEnvelopeFields {
  code?: string;
  summary: string;
  whatHappened?: string;
  whatRemainsSafe?: string;
  recommendedAction?: string;
}

export const DEFAULT_ERROR_TEXT = "The operation could not be completed.";

type Loose = Record<string, unknown>;

const isObject = (value: unknown): value is Loose =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const looksLikeEnvelope = (value: Loose) =>
  ["code", "summary", "whatHappened", "what_happened"].some((key) => typeof value[key] === "string");

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (isObject(error) && typeof error.message === "string") return error.message;
  return "";
}

// The first balanced {...} of a text, braces inside double-quoted strings not counted.
function firstObjectSpan(text: string): string | undefined {
  const start = text.indexOf("{");
  if (start < 0) return undefined;
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i += 1) {
    const c = text[i];
    if (inString) {
      if (c === "\\") i += 1;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === "{") {
      depth += 1;
    } else if (c === "}") {
      depth -= 1;
      if (depth === 0) return text.slice(start, i + 1);
    }
  }
  return undefined;
}

export function readErrorEnvelope(error: unknown): Loose | undefined {
  if (isObject(error) && looksLikeEnvelope(error)) return error;
  const span = firstObjectSpan(messageOf(error));
  if (span === undefined) return undefined;
  try {
    const parsed: unknown = JSON.parse(span);
    return isObject(parsed) && looksLikeEnvelope(parsed) ? parsed : undefined;
  } catch {
    return undefined;
  }
}

function text(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed === "" ? undefined : trimmed;
}

// camelCase wins over snake_case when both are present.
function envelopeTexts(envelope: Loose | undefined) {
  const pick = (camel: string, snake?: string) =>
    text(envelope?.[camel]) ?? (snake ? text(envelope?.[snake]) : undefined);
  return {
    code: pick("code"),
    summary: pick("summary"),
    whatHappened: pick("whatHappened", "what_happened"),
    whatRemainsSafe: pick("whatRemainsSafe", "what_remains_safe"),
    recommendedAction: pick("recommendedAction", "recommended_action"),
  };
}

const CODE_IN_TEXT = /\bVNT-[A-Z]+(?:-[A-Z]+)*-\d{4}\b/;

// A part followed by another ends its sentence: the back end writes some causes as bare
// clauses ("… fetch the remote first"), which would otherwise run into the next sentence.
const endsSentence = (part: string, at: number, all: readonly string[]) =>
  at === all.length - 1 || /[.!?…:]$/.test(part) ? part : `${part}.`;

export function describeError(error: unknown, fallback = DEFAULT_ERROR_TEXT): DescribedError {
  const fields = envelopeTexts(readErrorEnvelope(error));
  const message = messageOf(error).trim();
  const code = fields.code ?? message.match(CODE_IN_TEXT)?.[0];
  const parts: string[] = [];
  if (fields.code && fields.summary) parts.push(`${fields.code}: ${fields.summary}`);
  else if (fields.summary) parts.push(fields.summary);
  else if (message !== "" && !message.includes("{")) parts.push(message);
  if (fields.whatHappened && fields.whatHappened !== fields.summary) parts.push(fields.whatHappened);
  if (fields.whatRemainsSafe) parts.push(fields.whatRemainsSafe);
  if (fields.recommendedAction) parts.push(fields.recommendedAction);
  const display = parts.map(endsSentence).join(" ");
  return { code, display: display === "" ? fallback : display };
}

export function errorText(error: unknown, fallback = DEFAULT_ERROR_TEXT): string {
  return describeError(error, fallback).display;
}

export function errorEnvelopeFields(error: unknown, fallback = DEFAULT_ERROR_TEXT): ErrorEnvelopeFields {
  const fields = envelopeTexts(readErrorEnvelope(error));
  if (fields.summary || fields.code) return { ...fields, summary: fields.summary ?? fallback };
  return { summary: describeError(error, fallback).display };
}

// A Git command failing is not by itself a refusal of the operating system, so the generic Git
// failure code does not count here; the discovery code for an unreadable folder does.
const PERMISSION_CODES = new Set(["VNT-REPO-DISCOVERY-0006"]);
const PERMISSION_TEXTS = [
  /operation not permitted/i,
  /permission denied/i,
  /access denied/i,
  /access may have been denied/i,
  /credential store.*refused/is,
  /keychain/i,
];

export function isPermissionError(described: DescribedError | string): boolean {
  const { code, display } = typeof described === "string" ? { code: undefined, display: described } : described;
  if (code && PERMISSION_CODES.has(code)) return true;
  return PERMISSION_TEXTS.some((pattern) => pattern.test(display));
}
