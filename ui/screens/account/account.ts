// The account's rules without the page: the display-name rule, keeping the stored account in
// step with the back end, and what the menu and the overview show of an overview.
import { describeError, type DescribedError } from "../../bridge/errors";
import type { AccountOverview, ProductAccount } from "../../bridge/records";
import { formatDateTime, formatRelativeTime, type Translate } from "../../text";

export const isSignedIn = (account: ProductAccount | null | undefined): account is ProductAccount =>
  !!account && account.state !== "signed-out";

export const accountName = (account: Pick<ProductAccount, "displayName" | "email"> | null | undefined) =>
  account?.displayName?.trim() || account?.email || "";

// Display names: NFC, no control, format or surrogate characters, 1 to 64 code points once
// trimmed, and at least one letter, number, punctuation mark or symbol.
export const DISPLAY_NAME_MAX = 64;
const REFUSED = /[\p{Cc}\p{Cf}\p{Cs}]/u;
const VISIBLE = /[\p{L}\p{N}\p{P}\p{S}]/u;

export const normalisedName = (name: string) => name.normalize("NFC").trim();

export function isValidDisplayName(name: string): boolean {
  const normal = name.normalize("NFC");
  if (REFUSED.test(normal)) return false;
  const length = [...normal.trim()].length;
  return length >= 1 && length <= DISPLAY_NAME_MAX && VISIBLE.test(normal);
}

export const canSaveProfile = (name: string, current: string | null | undefined) =>
  isValidDisplayName(name) && normalisedName(name) !== (current ?? "").normalize("NFC").trim();

// The error under the field: only for a typed name that breaks the rule.
export const profileNameError = (name: string) => name !== "" && !isValidDisplayName(name);

// Keeping the stored account in step: the first read, and the reconcile that runs at once, on
// focus and visibility (throttled) and on every account activity (not throttled).
export interface AccountSyncClient {
  getProductAccount(): Promise<ProductAccount | null>;
  getCloudStatus(): Promise<unknown>;
}

export interface AccountSlot {
  get(): ProductAccount | null;
  set(account: ProductAccount | null): void;
}

export const RECONCILE_THROTTLE_MS = 250;
export const ACCOUNT_READ_FALLBACK = "Account details could not be loaded.";

export interface AccountSync {
  firstRead(): Promise<DescribedError | null>;
  reconcile(): Promise<void>;
  // A focus or visibility change: at most one reconcile per 250 ms.
  noticeReturn(): Promise<void> | undefined;
}

const statusState = (status: unknown) => (status as { state?: unknown } | null)?.state;

export function createAccountSync(client: AccountSyncClient, slot: AccountSlot, now: () => number = () => Date.now()): AccountSync {
  let pending: Promise<void> | null = null;
  let lastReturn = -Infinity;
  const storeIfUnchanged = (before: ProductAccount | null, account: ProductAccount | null) => {
    if (account && slot.get() === before) slot.set(account);
  };
  const reconcile = () => {
    pending ??= (async () => {
      const before = slot.get();
      try {
        const status = await client.getCloudStatus();
        if (statusState(status) === "signed-out") {
          if (before !== null && slot.get() === before) slot.set(null);
          return;
        }
        storeIfUnchanged(before, await client.getProductAccount());
      } catch {
        // A reconcile that fails leaves the stored account as it was.
      }
    })().finally(() => { pending = null; });
    return pending;
  };
  return {
    firstRead: async () => {
      const before = slot.get();
      try {
        storeIfUnchanged(before, await client.getProductAccount());
        return null;
      } catch (error) {
        return describeError(error, ACCOUNT_READ_FALLBACK);
      }
    },
    reconcile,
    noticeReturn: () => {
      const at = now();
      if (at - lastReturn < RECONCILE_THROTTLE_MS) return undefined;
      lastReturn = at;
      return reconcile();
    },
  };
}

// The overview as the back end answers it: the record's fields and the device list and session.
export interface OverviewDevice {
  id: string;
  name?: string | null;
  lastSeenAt?: string | null;
  current?: boolean;
  revoked?: boolean;
}

export interface OverviewSession {
  deviceId?: string | null;
  deviceName?: string | null;
  refreshExpiresAt?: string | null;
  lastSyncAt?: string | null;
}

export type OverviewDetail = AccountOverview & {
  devices?: { items?: OverviewDevice[] } | null;
  session?: OverviewSession | null;
};

export const MENU_ORGANISATIONS = 3;
export const OVERVIEW_DEVICES = 6;

export const ROLE_KEYS: Readonly<Record<string, string>> = { owner: "owner", admin: "admin", member: "member" };
export const roleText = (role: string | undefined, t: Translate) =>
  t(`accountOverview.role.${ROLE_KEYS[role ?? "member"] ?? "member"}`);

export function menuOrganisations(overview: AccountOverview | null) {
  const all = overview?.organizations ?? [];
  return { shown: all.slice(0, MENU_ORGANISATIONS), more: Math.max(0, all.length - MENU_ORGANISATIONS) };
}

// The first six devices, or null when the overview has no device list.
export function shownDevices(overview: OverviewDetail): (OverviewDevice & { thisDevice: boolean })[] | null {
  const items = overview.devices?.items;
  if (!Array.isArray(items)) return null;
  const deviceId = overview.session?.deviceId;
  return items.slice(0, OVERVIEW_DEVICES).map((device) => ({ ...device, thisDevice: device.current === true || (!!deviceId && device.id === deviceId) }));
}

export function unavailableSections(overview: AccountOverview, t: Translate): string[] {
  return (overview.unavailable ?? []).map(({ section }) =>
    section === "devices" || section === "organizations" ? t(`accountOverview.sections.${section}`) : section);
}

export function sessionRows(overview: OverviewDetail, accountId: string, t: Translate, now: number = Date.now()): [string, string][] {
  const session = overview.session ?? {};
  return [
    [t("accountOverview.deviceName"), session.deviceName?.trim() || t("accountOverview.unknown")],
    [t("accountOverview.signedInUntil"), session.refreshExpiresAt ? formatDateTime(session.refreshExpiresAt) : t("accountOverview.unknown")],
    [t("accountOverview.lastSync"), session.lastSyncAt ? formatRelativeTime(session.lastSyncAt, t, now) : t("accountOverview.never")],
    [t("accountOverview.accountId"), accountId],
  ];
}
