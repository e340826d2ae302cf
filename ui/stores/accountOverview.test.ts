import { describe, expect, it } from "vitest";
import type { CoreClient } from "../bridge/client";
import { createAccountOverviewCache, overviewFor } from "./accountOverview";
import { scriptedClient } from "./testing";

describe("account overview cache", () => {
  it("shares a pending read, keeps only the loading account's answer, and names a wrong account", async () => {
    const cache = createAccountOverviewCache();
    const { client, pending } = scriptedClient<Pick<CoreClient, "getAccountOverview">>();
    const first = cache.getState().loadAccountOverview(client, "acc1", "Overview unavailable");
    expect(cache.getState().loadAccountOverview(client, "acc1", "Overview unavailable")).toBe(first);
    const second = cache.getState().loadAccountOverview(client, "acc2", "Overview unavailable");
    await pending("getAccountOverview")[0].answer({ account: { id: "acc1" } });
    expect(cache.getState().overview).toBeNull();
    await pending("getAccountOverview")[1].answer({ account: { id: "acc1" } });
    await Promise.all([first, second]);
    expect(cache.getState()).toMatchObject({ error: "Overview unavailable", errorAccountId: "acc2", loadingAccountId: null });

    const third = cache.getState().loadAccountOverview(client, "acc1", "Overview unavailable");
    await pending("getAccountOverview")[2].answer({ account: { id: "acc1" }, organizations: [] });
    await third;
    expect(overviewFor(cache.getState(), "acc1")).toMatchObject({ account: { id: "acc1" } });
    expect(overviewFor(cache.getState(), "acc2")).toBeNull();

    const failing = cache.getState().loadAccountOverview(client, "acc1", "Overview unavailable");
    await pending("getAccountOverview")[3].fail({ code: "VNT-CLOUD-0500", summary: "The account service failed" });
    await failing;
    expect(cache.getState().error).toBe("VNT-CLOUD-0500: The account service failed");
  });
});
