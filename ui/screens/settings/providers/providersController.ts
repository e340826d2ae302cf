// The provider connections group's state while it shows: the list's reload, the one action
// (token connect, test, disconnect) and the one authorization that may run at a time, the
// token form and the "Add another account" toggle. Built per mount over the client, a clock,
// the store's reload and the product account's sign-in; texts are keys or the back end's.
import { createStore, type StoreApi } from "zustand/vanilla";
import { describeError } from "../../../bridge/errors";
import type { ProviderConnection, ProviderConnectionTest, ProviderTokenConnectRequest } from "../../../bridge/records";
import { translate } from "../../../text";
import {
  AUTHORIZATION_FAILED, isActiveStatus, runAuthorization, type AuthorizationClient, type AuthorizationStatus, type FlowClock,
  type FlowTarget,
} from "./authorizationFlow";
import {
  connectionMethod, isPublicOrigin, replacementForm, statusText, tokenFormReady, tokenRequest, type TokenForm, type TokenKind,
} from "./connectionModel";

export interface ProvidersClient extends AuthorizationClient {
  connectProviderWithToken(request: ProviderTokenConnectRequest): Promise<ProviderConnection>;
  testProviderConnection(connectionId: string): Promise<ProviderConnectionTest>;
  disconnectProvider(accountId: string): Promise<void>;
}

export type ActionKind = "token" | "test" | "disconnect";

// A text to show: a catalogue key, or the back end's own words.
export type Shown = { key: string } | { text: string };

export interface ActionState {
  busy: boolean;
  kind?: ActionKind;
  connectionId?: string;
  message?: Shown;
  error?: Shown;
}

export interface AuthorizationState extends FlowTarget {
  status: AuthorizationStatus;
  stateId?: string;
  error?: string | null;
  reopening: boolean;
}

export interface ProvidersState {
  list: { loading: boolean; error: string | null };
  action: ActionState;
  authorization: AuthorizationState | null;
  form: TokenForm | null;
  addAnother: boolean;

  load(): Promise<void>;
  openTokenForm(form: TokenForm): void;
  editForm(changes: Partial<TokenForm>): void;
  closeTokenForm(): void;
  setAddAnother(on: boolean): void;
  connectToken(): Promise<void>;
  test(connectionId: string): Promise<void>;
  disconnect(connectionId: string): Promise<void>;
  authorize(kind: TokenKind, install: boolean): Promise<void>;
  reauthorize(connection: ProviderConnection): Promise<void>;
  stopWaiting(): void;
  continueInBrowser(): Promise<void>;
}

export interface ProvidersDeps {
  client: ProvidersClient;
  clock: FlowClock;
  reload(): Promise<void>;
  signedIn(): boolean;
}

const TEST_FAILED = "providers.testFailed";

export const textOf = (shown: Shown, t: (key: string) => string = translate) => ("key" in shown ? t(shown.key) : shown.text);

// Buttons that change connections wait while the list loads, an action runs, or an
// authorization is starting, opening or pending.
export const changesLocked = (s: Pick<ProvidersState, "list" | "action" | "authorization">) =>
  s.list.loading || s.action.busy || isActiveStatus(s.authorization?.status);
// "Use token" waits only for the list and an action.
export const tokenLocked = (s: Pick<ProvidersState, "list" | "action">) => s.list.loading || s.action.busy;

export function createProvidersController({ client, clock, reload, signedIn }: ProvidersDeps): StoreApi<ProvidersState> {
  // Every started flow holds the generation it started in; a stop moves it on.
  let generation = 0;
  return createStore<ProvidersState>()((set, get) => {
    const failed = (error: unknown, fallbackKey: string): Shown => ({ text: describeError(error, translate(fallbackKey)).display });
    const reloadQuietly = () => reload().catch(() => undefined);
    const stop = () => {
      generation += 1;
      set({ authorization: null });
    };

    const flow = async (target: FlowTarget) => {
      const mine = ++generation;
      const cancelled = () => mine !== generation;
      set({ action: { busy: false }, authorization: { ...target, status: "starting", reopening: false } });
      const connected = await runAuthorization(client, clock, target, (progress) => {
        const before = get().authorization;
        if (!before) return;
        set({ authorization: { ...before, status: progress.status, stateId: progress.stateId ?? before.stateId, error: progress.error ?? null } });
      }, cancelled);
      if (connected && !cancelled()) await reloadQuietly();
    };

    return {
      list: { loading: false, error: null },
      action: { busy: false },
      authorization: null,
      form: null,
      addAnother: false,

      load: async () => {
        set({ list: { loading: true, error: null } });
        try {
          await reload();
          set({ list: { loading: false, error: null } });
        } catch (error) {
          set({ list: { loading: false, error: describeError(error, translate(TEST_FAILED)).display } });
        }
      },

      openTokenForm: (form) => {
        stop();
        set({ form, action: { busy: false } });
      },
      editForm: (changes) => {
        const form = get().form;
        if (form) set({ form: { ...form, ...changes } });
      },
      closeTokenForm: () => set({ form: null }),
      setAddAnother: (addAnother) => set({ addAnother }),

      connectToken: async () => {
        const { form, action } = get();
        if (!form || !tokenFormReady(form) || action.busy || isActiveStatus(get().authorization?.status)) return;
        const checked = tokenRequest(form);
        if ("refused" in checked) {
          set({ action: { busy: false, error: { key: checked.refused } } });
          return;
        }
        set({ action: { busy: true, kind: "token" } });
        try {
          await client.connectProviderWithToken(checked.request);
          set({ form: null, addAnother: false });
          await reloadQuietly();
          set({ action: { busy: false, message: { key: "providers.connected" } } });
        } catch (error) {
          // Only the token goes: the address and the kind stay for another try.
          const now = get().form;
          set({ form: now ? { ...now, token: "" } : now, action: { busy: false, error: failed(error, "providers.reconnect") } });
        }
      },

      test: async (connectionId) => {
        if (changesLocked(get())) return;
        set({ action: { busy: true, kind: "test", connectionId } });
        try {
          const answer = await client.testProviderConnection(connectionId);
          await reloadQuietly();
          set({ action: answer.status === "connected" ? { busy: false, message: { key: "providers.connected" } }
            : { busy: false, error: { text: statusText(answer.connection, clock.now(), translate) } } });
        } catch (error) {
          set({ action: { busy: false, error: failed(error, TEST_FAILED) } });
        }
      },

      disconnect: async (connectionId) => {
        if (get().action.busy) return;
        stop();
        set({ action: { busy: true, kind: "disconnect", connectionId } });
        try {
          await client.disconnectProvider(connectionId);
          await reloadQuietly();
          set({ action: { busy: false, message: { key: "providers.disconnected" } } });
        } catch (error) {
          set({ action: { busy: false, error: failed(error, "providers.disconnect") } });
        }
      },

      authorize: async (kind, install) => {
        if (get().action.busy || isActiveStatus(get().authorization?.status)) return;
        if (!signedIn()) {
          set({ action: { busy: false, error: { key: "providers.productSignInRequired" } } });
          return;
        }
        await flow({ accountId: `new-${kind}`, kind, install });
      },

      reauthorize: async (connection) => {
        if (connectionMethod(connection) === "token-form") {
          get().openTokenForm(replacementForm(connection));
          return;
        }
        if (get().action.busy || isActiveStatus(get().authorization?.status)) return;
        if (!signedIn()) {
          set({ action: { busy: false, error: { key: "providers.productSignInRequired" } } });
          return;
        }
        // A self-hosted server is re-authorised with a token at its own address.
        if (!isPublicOrigin(connection.origin)) {
          get().openTokenForm(replacementForm(connection));
          return;
        }
        await flow({ accountId: connection.id, kind: connection.kind, install: connectionMethod(connection) === "github-app" });
      },

      stopWaiting: stop,

      continueInBrowser: async () => {
        const current = get().authorization;
        if (!current || current.status !== "pending" || current.reopening || !current.stateId) return;
        const mine = generation;
        set({ authorization: { ...current, reopening: true, error: null } });
        let error: string | null = null;
        try {
          await client.openProviderBrowserConnect(current.stateId);
        } catch (cause) {
          error = describeError(cause, AUTHORIZATION_FAILED).display;
        }
        const after = get().authorization;
        if (mine !== generation || !after) return;
        set({ authorization: { ...after, reopening: false, error: after.status === "pending" ? error : after.error } });
      },
    };
  });
}
