// A provisioning tracker of a dialog, fed with the back end's events of its kind; unmounting
// cancels and detaches its attempt. Until the tracker hears the events (its subscription is made
// once the dialog is mounted) a start is refused: the job's events would be lost.
import { useEffect, useRef } from "react";
import type { CoreClient } from "../../bridge/client";
import type { ProvisioningKind, ProvisioningProgress } from "../../bridge/records";
import { translate } from "../../text";
import { createProvisioningTracker, type ProvisioningTracker } from "./provisioningTracker";

const isProgress = (payload: unknown): payload is ProvisioningProgress =>
  typeof payload === "object" && payload !== null && typeof (payload as { jobId?: unknown }).jobId === "string";

export function useTracker(client: CoreClient, kind: ProvisioningKind, deliver: (event: ProvisioningProgress) => void): ProvisioningTracker {
  const owner = useRef(deliver);
  owner.current = deliver;
  const listening = useRef(false);
  const tracker = useRef<ProvisioningTracker | null>(null);
  tracker.current ??= guardedStart(createProvisioningTracker({ kind, cancelJob: (id) => client.cancelProvisioning(id),
    deliver: (e) => owner.current(e) }), () => listening.current);
  useEffect(() => {
    const current = tracker.current;
    const off = client.subscribe("provisioning-progress", (payload) => { if (isProgress(payload)) current?.observe(payload); });
    listening.current = true;
    return () => { listening.current = false; off(); void current?.cancelAndDetach(); };
  }, [client]);
  return tracker.current;
}

export function guardedStart(tracker: ProvisioningTracker, ready: () => boolean): ProvisioningTracker {
  return { ...tracker, start: (startJob) => (ready() ? tracker.start(startJob) : Promise.reject(new Error(translate("clone.trackerNotReady")))) };
}
