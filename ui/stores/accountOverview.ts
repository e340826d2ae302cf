// The cloud account overview, read once per account id and kept for the account it belongs to.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { CoreClient } from "../bridge/client";
import { describeError } from "../bridge/errors";
import type { AccountOverview } from "../bridge/records";

export interface AccountOverviewFields {
  overview: AccountOverview | null;
  accountId: string | null;
  loadingAccountId: string | null;
  error: string | null;
  errorAccountId: string | null;
}

export interface AccountOverviewState extends AccountOverviewFields {
  loadAccountOverview(client: Pick<CoreClient, "getAccountOverview">, accountId: string, fallbackText: string): Promise<void>;
}

export type AccountOverviewCache = StoreApi<AccountOverviewState>;

export function createAccountOverviewCache(): AccountOverviewCache {
  const pending = new Map<string, Promise<void>>();
  return createStore<AccountOverviewState>()((set, get) => ({
    overview: null, accountId: null, loadingAccountId: null, error: null, errorAccountId: null,
    loadAccountOverview: (client, accountId, fallbackText) => {
      const running = pending.get(accountId);
      if (running) {
        set({ loadingAccountId: accountId });
        return running;
      }
      set({ loadingAccountId: accountId, error: null, errorAccountId: null });
      const read = client.getAccountOverview().then(
        (overview) => {
          if (get().loadingAccountId !== accountId) return;
          if (!overview || overview.account?.id !== accountId) {
            set({ loadingAccountId: null, error: fallbackText, errorAccountId: accountId });
            return;
          }
          set({ overview, accountId, loadingAccountId: null });
        },
        (failure: unknown) => {
          if (get().loadingAccountId !== accountId) return;
          set({ loadingAccountId: null, error: describeError(failure, fallbackText).display, errorAccountId: accountId });
        },
      ).finally(() => pending.delete(accountId));
      pending.set(accountId, read);
      return read;
    },
  }));
}

// The overview to show for one account: only when it belongs to that id.
export const overviewFor = (state: AccountOverviewFields, accountId: string) =>
  state.accountId === accountId ? state.overview : null;
