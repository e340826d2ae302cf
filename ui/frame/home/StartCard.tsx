// One of the ways to bring a repository in, as a large button with its explanation.
import type { ReactNode } from "react";

export function StartCard({ icon, title, body, onChoose }: { icon?: ReactNode; title: string; body: string; onChoose(): void }) {
  return (
    <button type="button" className="vnt-home-start-card" onClick={onChoose}>
      {icon && <span className="vnt-home-start-icon" aria-hidden="true">{icon}</span>}
      <span className="vnt-home-start-title">{title}</span>
      <span className="vnt-home-start-body">{body}</span>
    </button>
  );
}
