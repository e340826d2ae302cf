// An icon of the icon set as a plain element, made once when its module loads: for rows a
// scrolled list makes by the dozen each frame, where the icon component's own work (its props,
// classes and child elements made afresh on every mount) was a large part of each row.
import type { ReactElement } from "react";

export function plainIcon(path: string, className = "vnt-icon-sm"): ReactElement {
  return (
    <svg aria-hidden="true" className={className} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2}
      strokeLinecap="round" strokeLinejoin="round">
      <path d={path} />
    </svg>
  );
}
