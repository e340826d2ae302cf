// The AI groups' model: the features that ask for consent, the data classes in both of their
// forms, the consent call a switch makes, and whether the hosted provider can be used.
import type { AiFeatureConsent, AiProviderEntry } from "../../bridge/records";
import type { BadgeTone } from "../../kit/elements/Badge";

export const HOSTED_PROVIDER = "vantorel-hosted";

export interface AiFeature { id: string; offered: boolean; dataClass: string }

export const AI_FEATURES: readonly AiFeature[] = [
  { id: "explain-commit", offered: true, dataClass: "class-2" },
  { id: "branch-summary", offered: false, dataClass: "class-1" },
  { id: "conflict-explainer", offered: false, dataClass: "class-2" },
  { id: "release-note-draft", offered: false, dataClass: "class-2" },
];

// The consent command takes the long form of the stored class.
export const LONG_DATA_CLASS: Readonly<Record<string, string>> = {
  "class-0": "class0-safe-metadata", "class-1": "class1-repo-metadata", "class-2": "class2-code-derived", "class-3": "class3-sensitive",
};

export const recordOf = (consents: readonly AiFeatureConsent[], feature: string) => consents.find((c) => c.feature === feature);

export const dataClassOf = (feature: AiFeature, record: AiFeatureConsent | undefined) => record?.dataClass ?? feature.dataClass;

export const dataClassTone = (dataClass: string): BadgeTone => (dataClass === "class-0" || dataClass === "class-1" ? "info" : "warning");

export function consentRequest(feature: AiFeature, record: AiFeatureConsent | undefined, enabled: boolean) {
  const dataClass = dataClassOf(feature, record);
  return {
    feature: feature.id,
    provider: record?.provider ?? HOSTED_PROVIDER,
    dataClass: LONG_DATA_CLASS[dataClass] ?? dataClass,
    enabled,
    requiresPreview: record?.requiresPreview ?? true,
  };
}

export type HostedAvailability =
  | { kind: "available" }
  | { kind: "unavailable"; tone: BadgeTone }
  | { kind: "signInRequired" };

export function hostedAvailability(providers: readonly AiProviderEntry[], signedIn: boolean): HostedAvailability {
  if (!signedIn) return { kind: "signInRequired" };
  const hosted = providers.find((p) => p.kind === HOSTED_PROVIDER);
  if (hosted?.configured) return { kind: "available" };
  return { kind: "unavailable", tone: hosted ? "warning" : "neutral" };
}

// The select shows "hosted" only for that value; anything else reads as "none".
export const providerChoice = (formValue: string | undefined) => (formValue === "hosted" ? "hosted" : "none");
