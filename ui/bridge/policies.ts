// The policies the pull-request detail weighs, from "policy_list"'s answer: the object of the
// rule "catalogue" and the "stored" policies. One item per stored policy: its strongest
// effect among its rules (a rule's own effect, else the catalogue's default), the catalogue
// descriptions of its rules, and `satisfied` false, since the page cannot judge a local
// policy against a pull request. A list of items, the older form, is kept as it is.
import type { Policy } from "./records";

const EFFECTS = ["advisory", "warning", "approval-required", "blocking"] as const;
type Effect = (typeof EFFECTS)[number];
const isEffect = (value: unknown): value is Effect => typeof value === "string" && (EFFECTS as readonly string[]).includes(value);

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === "string" ? value : "");

interface CatalogueRule { effect: Effect; description: string }

function catalogueOf(answer: Loose): Map<string, CatalogueRule> {
  const rules = new Map<string, CatalogueRule>();
  for (const entry of Array.isArray(answer.catalogue) ? answer.catalogue : []) {
    if (!isObject(entry) || typeof entry.id !== "string") continue;
    rules.set(entry.id, { effect: isEffect(entry.defaultEffect) ? entry.defaultEffect : "advisory", description: text(entry.description) });
  }
  return rules;
}

// A stored policy's rules as catalogue rules with the effect in force; unknown ids are left out.
function rulesOf(document: unknown, catalogue: Map<string, CatalogueRule>): CatalogueRule[] {
  if (!isObject(document) || !Array.isArray(document.rules)) return [];
  const out: CatalogueRule[] = [];
  for (const entry of document.rules) {
    const id = typeof entry === "string" ? entry : isObject(entry) && typeof entry.id === "string" ? entry.id : null;
    const rule = id === null ? undefined : catalogue.get(id);
    if (!rule) continue;
    out.push({ effect: isObject(entry) && isEffect(entry.effect) ? entry.effect : rule.effect, description: rule.description });
  }
  return out;
}

export function policyItems(answer: unknown): Policy[] {
  if (Array.isArray(answer)) return answer as Policy[];
  if (!isObject(answer)) return [];
  const catalogue = catalogueOf(answer);
  const stored = Array.isArray(answer.stored) ? answer.stored : [];
  return stored.filter(isObject).map((policy) => {
    const rules = rulesOf(policy.document, catalogue);
    const strongest = rules.reduce<number>((most, rule) => Math.max(most, EFFECTS.indexOf(rule.effect)), -1);
    return {
      id: text(policy.id), name: text(policy.name), source: text(policy.source),
      effect: strongest < 0 ? "none" : EFFECTS[strongest],
      description: rules.map((rule) => rule.description).filter((d) => d !== "").join(" "),
      satisfied: false,
    };
  });
}
