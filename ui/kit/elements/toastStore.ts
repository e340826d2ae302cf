// Short notices at the bottom of the window: at most four at a time, each removed after its
// time (ten seconds when it offers an action, else 3.2 seconds). A failure stays until it is
// dismissed: its reason is read at the reader's pace, not the clock's.
import { createStore, type StoreApi } from "zustand/vanilla";

export type ToastTone = "neutral" | "success" | "danger";

export interface Toast {
  id: number;
  message: string;
  detail?: string;
  action?: { label: string; run: () => void };
  tone: ToastTone;
  createdAt: number;
  // None for a toast that stays until dismissed.
  durationMs: number | null;
}

export interface ToastOptions {
  detail?: string;
  action?: { label: string; run: () => void };
  tone?: ToastTone;
}

export interface ToastState {
  toasts: Toast[];
  toast(message: string, options?: ToastOptions): number;
  dismiss(id: number): void;
}

export type ToastStore = StoreApi<ToastState>;

export const MAX_TOASTS = 4;
export const TOAST_MS = 3200;
export const TOAST_WITH_ACTION_MS = 10_000;

export interface ToastClock {
  now(): number;
  setTimeout(task: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageClock: ToastClock = {
  now: () => Date.now(),
  setTimeout: (task, ms) => setTimeout(task, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function createToastStore(clock: ToastClock = pageClock): ToastStore {
  let nextId = 1;
  const timers = new Map<number, unknown>();
  return createStore<ToastState>()((set, get) => {
    const drop = (id: number) => {
      const timer = timers.get(id);
      if (timer !== undefined) clock.clearTimeout(timer);
      timers.delete(id);
    };
    return {
      toasts: [],
      toast(message, options = {}) {
        const id = nextId++;
        const createdAt = clock.now();
        const tone = options.tone ?? "neutral";
        const durationMs = tone === "danger" ? null : options.action ? TOAST_WITH_ACTION_MS : TOAST_MS;
        const toast: Toast = { id, message, detail: options.detail, action: options.action, tone, createdAt, durationMs };
        const all = [...get().toasts, toast];
        const kept = all.slice(-MAX_TOASTS);
        for (const old of all.slice(0, all.length - kept.length)) drop(old.id);
        set({ toasts: kept });
        if (durationMs !== null) timers.set(id, clock.setTimeout(() => get().dismiss(id), createdAt + durationMs - clock.now()));
        return id;
      },
      dismiss(id) {
        drop(id);
        set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
      },
    };
  });
}

export const toastStore = createToastStore();
export const showToast = (message: string, options?: ToastOptions) => toastStore.getState().toast(message, options);
