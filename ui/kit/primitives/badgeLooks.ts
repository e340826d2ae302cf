// The small status badges' tables: the tone, the icon and the label of each value. Severity,
// confidence and check-state labels are the back end's own words; only the origin badge's come
// from the catalogue.
import type { BadgeTone } from "../elements/Badge";

export type BadgeIcon = "info" | "warning" | "alert" | "check" | "shield" | "dashed" | null;

export interface BadgeLook {
  tone: BadgeTone;
  icon: BadgeIcon;
  // A label key of the catalogue; none for a badge that shows its value.
  labelKey?: string;
  strong?: boolean;
}

const SEVERITY: Readonly<Record<string, BadgeLook>> = {
  info: { tone: "info", icon: "info" },
  warning: { tone: "warning", icon: "warning" },
  error: { tone: "danger", icon: "alert" },
  critical: { tone: "danger", icon: "alert", strong: true },
};

const CONFIDENCE: Readonly<Record<string, BadgeLook>> = {
  confirmed: { tone: "success", icon: "check" },
  high: { tone: "info", icon: "shield" },
  medium: { tone: "warning", icon: "shield" },
};

const ORIGIN: Readonly<Record<string, BadgeLook>> = {
  app: { tone: "accent", icon: null, labelKey: "doctor.flightApp" },
  external: { tone: "neutral", icon: null, labelKey: "doctor.flightExternal" },
  agent: { tone: "feature", icon: null, labelKey: "doctor.flightAgent" },
  provider: { tone: "info", icon: null, labelKey: "doctor.flightProvider" },
  unknown: { tone: "outline", icon: null, labelKey: "doctor.flightUnknown" },
};

const CHECK_STATE: Readonly<Record<string, BadgeLook>> = {
  success: { tone: "success", icon: "check" },
  failure: { tone: "danger", icon: "alert" },
  pending: { tone: "warning", icon: "dashed" },
  cancelled: { tone: "neutral", icon: "dashed" },
  neutral: { tone: "neutral", icon: "dashed" },
  skipped: { tone: "outline", icon: "dashed" },
};

const own = <T>(table: Readonly<Record<string, T>>, key: string): T | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

// Values outside a table: a neutral badge with the table's usual icon and the value itself.
export const severityLook = (value: string): BadgeLook => own(SEVERITY, value) ?? { tone: "neutral", icon: "info" };
export const confidenceLook = (value: string): BadgeLook => own(CONFIDENCE, value) ?? { tone: "neutral", icon: "shield" };
export const originLook = (value: string): BadgeLook => own(ORIGIN, value) ?? ORIGIN.unknown;
export const checkStateLook = (value: string): BadgeLook => own(CHECK_STATE, value) ?? { tone: "neutral", icon: "dashed" };
