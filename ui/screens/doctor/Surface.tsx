// The doctor's surfaces: `useSurface` reads a tab's own data through the surface loader, and
// `SurfaceFrame` is the centred column every tab's content sits in.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useText } from "../../kit/TextLookup";
import { createSurfaceLoader, SURFACE_IDLE, type SurfaceLoader, type SurfaceState } from "./surfaceLoader";

export interface Surface<T> extends SurfaceState<T> { reload(): void }

export function useSurface<I, T>(read: (input: I) => Promise<T>, input: I): Surface<T> {
  const t = useText();
  const [state, setState] = useState<SurfaceState<T>>(SURFACE_IDLE);
  const readRef = useRef(read);
  readRef.current = read;
  const loader = useRef<SurfaceLoader<I> | null>(null);
  useEffect(() => {
    const made = createSurfaceLoader<I, T>((value) => readRef.current(value), t("doctor.surface.readFailed"), setState);
    loader.current = made;
    return () => { made.dispose(); loader.current = null; };
  }, [t]);
  useEffect(() => { loader.current?.show(input); });
  return { ...state, reload: () => loader.current?.reload() };
}

// The last answer while a reload of the same input runs, so that a list read again after an
// action keeps its rows (and the focus on them); a failure shows instead, never the old rows.
export function useHeldData<T>(surface: SurfaceState<T>): T | undefined {
  const held = useRef<T | undefined>(undefined);
  if (surface.error) held.current = undefined;
  else if (surface.data !== undefined) held.current = surface.data;
  return surface.data ?? held.current;
}

export function SurfaceFrame({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="vnt-doctor-surface" role="region" aria-label={label}>
      <div className="vnt-doctor-column">{children}</div>
    </div>
  );
}

export function SurfaceSkeleton({ rows = 3 }: { rows?: number }) {
  return (
    <div className="vnt-doctor-skeleton" aria-busy="true">
      {Array.from({ length: rows }, (_, i) => <div key={i} className="vnt-placeholder-block vnt-doctor-skeleton-block" aria-hidden="true" />)}
    </div>
  );
}
