// The options a searchable choice lists for the typed text: matched against labels and
// keywords, ignoring case.
export interface ChoiceOption {
  value: string;
  label: string;
  description?: string;
  keywords?: readonly string[];
}

export function filterChoices<O extends ChoiceOption>(options: readonly O[], query: string): O[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...options];
  return options.filter((o) => o.label.toLowerCase().includes(q) || (o.keywords ?? []).some((k) => k.toLowerCase().includes(q)));
}
