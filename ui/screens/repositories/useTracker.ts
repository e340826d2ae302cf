// A provisioning tracker of a dialog, fed with the back end's events of its kind; unmounting
// cancels and detaches its attempt.
import { useEffect, useRef } from "react";
import type { CoreClient } from "../../bridge/client";
import type { ProvisioningKind, ProvisioningProgress } from "../../bridge/records";
import { createProvisioningTracker, type ProvisioningTracker } from "./provisioningTracker";

const isProgress = (payload: unknown): payload is ProvisioningProgress =>
  typeof payload === "object" && payload !== null && typeof (payload as { jobId?: unknown }).jobId === "string";

export function useTracker(client: CoreClient, kind: ProvisioningKind, deliver: (event: ProvisioningProgress) => void): ProvisioningTracker {
  const owner = useRef(deliver);
  owner.current = deliver;
  const tracker = useRef<ProvisioningTracker | null>(null);
  tracker.current ??= createProvisioningTracker({ kind, cancelJob: (id) => client.cancelProvisioning(id), deliver: (e) => owner.current(e) });
  useEffect(() => {
    const current = tracker.current;
    const off = client.subscribe("provisioning-progress", (payload) => { if (isProgress(payload)) current?.observe(payload); });
    return () => { off(); void current?.cancelAndDetach(); };
  }, [client]);
  return tracker.current;
}
