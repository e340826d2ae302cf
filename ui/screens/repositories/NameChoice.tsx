// A labelled choice among a few fixed names.
import { Field } from "../../kit/elements/Dialog";

export function NameChoice({ label, value, names, onChange }: { label: string; value: string; names: readonly string[]; onChange(name: string): void }) {
  return (
    <Field label={label}>
      {(id) => (
        <select id={id} className="vnt-input" value={value} onChange={(e) => onChange(e.target.value)}>
          {names.map((name) => <option key={name} value={name}>{name}</option>)}
        </select>
      )}
    </Field>
  );
}
