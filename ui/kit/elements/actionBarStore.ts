// The action bar: one confirmation or progress line above the mode area. A busy or progress
// request is displaced only by its owner; a prompt's fields are checked in order before it runs.
import { createStore, type StoreApi } from "zustand/vanilla";

export type ActionBarTone = "neutral" | "caution" | "danger";

export interface TextField {
  kind: "text";
  id: string;
  label: string;
  placeholder?: string;
  initial?: string;
  mono?: boolean;
  // A message when the text is not acceptable.
  validate?: (text: string) => string | null | undefined;
}
export interface CheckboxField { kind: "checkbox"; id: string; label: string; initial?: boolean }
export interface ChoiceField {
  kind: "choice";
  id: string;
  label: string;
  initial?: string;
  options: readonly { value: string; label: string }[];
}
export type ActionBarField = TextField | CheckboxField | ChoiceField;
export type ActionBarValues = Record<string, string | boolean>;

export interface ActionBarRequest {
  kind: "progress" | "prompt";
  tone?: ActionBarTone;
  message: string;
  detail?: string;
  fields?: readonly ActionBarField[];
  confirmLabel?: string;
  onConfirm?: (values: ActionBarValues) => Promise<unknown> | unknown;
  onCancel?: () => void;
  secondary?: { label: string; run: () => void };
  ownerId?: string;
}

export interface ActionBarState {
  request: ActionBarRequest | null;
  busy: boolean;
  error: string | null;
}

export interface ActionBarActions {
  open(request: ActionBarRequest): void;
  cancel(): void;
  close(): void;
  update(changes: Partial<ActionBarState>): void;
  confirm(values: ActionBarValues): void;
}

export type ActionBarStore = StoreApi<ActionBarState & ActionBarActions>;

export const ACTION_BAR_FALLBACK = "That did not work. Try again.";

// A failure's non-empty message, or a non-empty text, else the fallback.
export function actionBarErrorText(error: unknown): string {
  if (error instanceof Error && error.message.trim() !== "") return error.message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return ACTION_BAR_FALLBACK;
}

// The first validation message of the text fields, in their order; missing values are empty.
export function firstValidationError(fields: readonly ActionBarField[] | undefined, values: ActionBarValues): string | null {
  for (const field of fields ?? []) {
    if (field.kind !== "text" || !field.validate) continue;
    const value = values[field.id];
    const message = field.validate(typeof value === "string" ? value : "");
    if (message) return message;
  }
  return null;
}

export function initialValues(fields: readonly ActionBarField[] | undefined): ActionBarValues {
  const values: ActionBarValues = {};
  for (const field of fields ?? []) {
    if (field.kind === "checkbox") values[field.id] = field.initial ?? false;
    else if (field.kind === "choice") values[field.id] = field.initial ?? field.options[0]?.value ?? "";
    else values[field.id] = field.initial ?? "";
  }
  return values;
}

const locked = (s: ActionBarState) => !!s.request && (s.busy || s.request.kind === "progress");

export function createActionBarStore(): ActionBarStore {
  return createStore<ActionBarState & ActionBarActions>()((set, get) => ({
    request: null,
    busy: false,
    error: null,
    open(request) {
      const s = get();
      const sameOwner = !!s.request?.ownerId && s.request.ownerId === request.ownerId;
      if (locked(s) && !sameOwner) return;
      const previous = s.request;
      set({ request, busy: false, error: null });
      if (previous && previous !== request && !sameOwner) previous.onCancel?.();
    },
    cancel() {
      const s = get();
      if (!s.request || locked(s)) return;
      const { request } = s;
      set({ request: null, busy: false, error: null });
      request.onCancel?.();
    },
    close() {
      set({ request: null, busy: false, error: null });
    },
    update(changes) {
      set(changes);
    },
    confirm(values) {
      const s = get();
      const request = s.request;
      if (!request || locked(s)) return;
      const invalid = firstValidationError(request.fields, values);
      if (invalid) {
        set({ error: invalid });
        return;
      }
      set({ busy: true, error: null });
      let outcome: unknown;
      try {
        outcome = request.onConfirm?.(values);
      } catch (error) {
        set({ busy: false, error: actionBarErrorText(error) });
        return;
      }
      Promise.resolve(outcome).then(
        () => { if (get().request === request) set({ request: null, busy: false, error: null }); },
        (error: unknown) => { if (get().request === request) set({ busy: false, error: actionBarErrorText(error) }); },
      );
    },
  }));
}

export const actionBarStore = createActionBarStore();
export const showActionBar = (request: ActionBarRequest) => actionBarStore.getState().open(request);
