// The surface loader every doctor tab reads its own data through: one read per distinct input
// (inputs compared as their JSON text) and per `reload`; the answer of a superseded read is
// dropped; a failure leaves no data and the error's text.
import { describeError } from "../../bridge/errors";

export interface SurfaceState<T> {
  data: T | undefined;
  error: string | null;
  loading: boolean;
}

export const SURFACE_IDLE: SurfaceState<never> = { data: undefined, error: null, loading: true };

export interface SurfaceLoader<I> {
  // Reads again only when the input's JSON text differs from the last one.
  show(input: I): void;
  reload(): void;
  // Answers that arrive after this are dropped.
  dispose(): void;
}

export function createSurfaceLoader<I, T>(read: (input: I) => Promise<T>, fallback: string,
  onState: (state: SurfaceState<T>) => void): SurfaceLoader<I> {
  let key: string | null = null;
  let input: I | undefined;
  let generation = 0;
  const load = () => {
    const attempt = ++generation;
    onState({ data: undefined, error: null, loading: true });
    let pending: Promise<T>;
    try {
      pending = read(input as I);
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(
      (data) => { if (attempt === generation) onState({ data, error: null, loading: false }); },
      (error: unknown) => { if (attempt === generation) onState({ data: undefined, error: describeError(error, fallback).display, loading: false }); });
  };
  return {
    show(next) {
      const text = JSON.stringify(next) ?? "undefined";
      if (text === key) return;
      key = text;
      input = next;
      load();
    },
    reload() { if (key !== null) load(); },
    dispose() { generation += 1; },
  };
}
