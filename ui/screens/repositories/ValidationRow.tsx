// One check of the finished clone: met or not, with what it found.
export function ValidationRow({ label, met, detail }: { label: string; met: boolean; detail: string }) {
  return (
    <li className="vnt-intake-row" data-met={met}>
      <span className={met ? "vnt-op-pass" : "vnt-home-muted"} aria-hidden="true">{met ? "✓" : "○"}</span>
      <span>{label}</span>
      {detail && <span className="vnt-mono vnt-home-muted">{detail}</span>}
    </li>
  );
}
