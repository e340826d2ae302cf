// The subject, with a recognised conventional-commit type coloured by its kind.
import { parseSubject } from "./rowModel";

export function CommitSubject({ subject }: { subject: string }) {
  const parsed = parseSubject(subject);
  if (parsed.kind === "plain") return <span className="vnt-commit-subject">{parsed.text}</span>;
  return (
    <span className="vnt-commit-subject">
      <span className={`vnt-commit-type vnt-commit-type-${parsed.type}`}>{parsed.written}</span>
      <span className="vnt-muted">{parsed.scope}{parsed.bang}:</span> {parsed.rest}
    </span>
  );
}
