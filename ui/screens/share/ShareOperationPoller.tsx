// The background poller of submitted share changes, mounted once in the shell; it draws
// nothing. It runs while an account is signed in: a tick at once, every second, on every
// window focus and whenever the web view comes back online.
import { useEffect } from "react";
import { appDataStore, useAppData } from "../../stores";
import { useCoreClient } from "../../kit/StartGate";
import { isSignedIn } from "../account/account";
import { createPollerLoop, POLL_TICK_MS, type PollDependencies } from "./poller";
import { shareOperationTracker } from "./tracker";

export const signedInAccountId = () => {
  const account = appDataStore.getState().account;
  return isSignedIn(account) ? account.id : null;
};

export const pageTrackerDependencies: PollDependencies = { tracker: shareOperationTracker, signedInAccount: signedInAccountId };

export function ShareOperationPoller() {
  const client = useCoreClient();
  const accountId = useAppData((s) => (isSignedIn(s.account) ? s.account.id : null));
  useEffect(() => {
    if (!accountId) return;
    const loop = createPollerLoop(client, accountId, pageTrackerDependencies);
    const tick = () => { void loop.tick(); };
    tick();
    const timer = setInterval(tick, POLL_TICK_MS);
    window.addEventListener("focus", tick);
    window.addEventListener("online", tick);
    return () => {
      loop.stop();
      clearInterval(timer);
      window.removeEventListener("focus", tick);
      window.removeEventListener("online", tick);
    };
  }, [client, accountId]);
  return null;
}
