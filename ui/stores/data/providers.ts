// Provider data: accounts, connections, each repository's links and pull requests, all
// dropped when the account changes (the account epoch).
import { describeError } from "../../bridge/errors";
import { answered, bump, failed, writeAnswer, writeFailure, type Concern, type SliceContext, type SlotPair } from "./context";
import type { AppDataActions, ProviderReadStatus } from "./types";

export function providerReadStatus(code: string | undefined, display: string): ProviderReadStatus {
  switch (code) {
    case "VNT-PROVIDER-0001": case "VNT-PROVIDER-UNREACHABLE": case "VNT-PROVIDER-TLS":
      return "offline";
    case "VNT-PROVIDER-SCOPE":
      return "permission-required";
    case "VNT-PROVIDER-0002":
      return /scope|permission|sso/i.test(display) ? "permission-required" : "disconnected";
    case "VNT-PROVIDER-TOKEN-INVALID": case "VNT-PROVIDER-TOKEN-EXPIRED": case "VNT-PROVIDER-DECRYPT":
    case "VNT-PROVIDER-LEGACY-RECONNECT":
      return "disconnected";
    default:
      return "error";
  }
}

const LINKS: SlotPair = ["providerLinksByRepo", "providerLinksReadByRepo"];

export type ProviderActions = Pick<AppDataActions, "loadProviderLinks" | "loadPullRequests" | "reloadProviderAccounts" | "reloadProviderConnections">;

export function providersConcern(ctx: SliceContext, epoch: () => number): Concern<ProviderActions> {
  const { set, setIn, now } = ctx;
  const linkSeq = new Map<string, number>();
  const actions: ProviderActions = {
    loadProviderLinks: async (client, id) => {
      const started = epoch();
      const seq = bump(linkSeq, id);
      const current = () => started === epoch() && linkSeq.get(id) === seq;
      try {
        const links = await client.listRepositoryProviderLinks(id);
        if (current()) writeAnswer(ctx, LINKS, id, links);
        return links;
      } catch (error) {
        if (current()) writeFailure(ctx, LINKS, id, error);
        throw error;
      }
    },

    loadPullRequests: async (client, id) => {
      const started = epoch();
      const current = () => started === epoch();
      setIn("providerReadByRepo", id, { status: "loading" });
      try {
        const links = await actions.loadProviderLinks(client, id);
        if (!current()) return;
        if (links.length === 0) {
          set((s) => ({ prsByRepo: { ...s.prsByRepo, [id]: [] },
            providerReadByRepo: { ...s.providerReadByRepo, [id]: { status: "unlinked" } } }));
          return;
        }
        const list = await client.listPullRequests(id);
        if (!current()) return;
        set((s) => ({
          prsByRepo: { ...s.prsByRepo, [id]: list.pullRequests },
          providerReadByRepo: { ...s.providerReadByRepo, [id]: { status: "ready", freshness: list.freshness,
            cachedAt: list.cachedAt, partial: list.partial, warnings: list.warnings } },
        }));
      } catch (error) {
        if (!current()) return;
        const described = describeError(error, "The provider could not be reached.");
        setIn("providerReadByRepo", id, { status: providerReadStatus(described.code, described.display), detail: described.display });
        throw error;
      }
    },

    reloadProviderAccounts: async (client) => {
      const started = epoch();
      const providerAccounts = await client.listProviderAccounts();
      if (started === epoch()) set({ providerAccounts });
    },

    reloadProviderConnections: async (client) => {
      const started = epoch();
      try {
        const providerConnections = await client.listProviderConnections();
        if (started === epoch()) set({ providerConnections, providerConnectionsRead: answered(providerConnections, now()) });
      } catch (error) {
        if (started === epoch()) set((s) => ({ providerConnectionsRead: failed(s.providerConnectionsRead, error) }));
        throw error;
      }
    },
  };
  return { actions, forget: (id) => { linkSeq.delete(id); } };
}
