// The update check control of Settings → Updates: the offer with its install button, or a check
// on demand and what it found.
import { useEffect, useRef, useState } from "react";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { checkForUpdates, installLabel, type CheckState } from "./check";
import { updateStore, useUpdates } from "./store";

export function UpdateCheck() {
  const client = useCoreClient();
  const t = useText();
  const { update, phase, error } = useUpdates((s) => s);
  const [check, setCheck] = useState<CheckState>({ kind: "idle" });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => { mounted.current = false; };
  }, []);

  const runCheck = async () => {
    setCheck({ kind: "checking" });
    const next = await checkForUpdates(client, updateStore, t("updates.checkFailed"));
    if (mounted.current) setCheck(next);
  };
  const installing = phase === "installing";
  const checking = check.kind === "checking";

  if (update) {
    return (
      <div className="vnt-update-check" aria-live="polite">
        <p className="vnt-update-check-title">{t("updates.available", { version: update.version })}</p>
        <p className="vnt-update-check-meta">{t("updates.availableCurrent", { current: update.currentVersion })}</p>
        {error && <Callout tone="danger">{t("updates.failed", { error })}</Callout>}
        {check.kind === "failed" && <p className="vnt-update-check-failed">{check.error}</p>}
        <div className="vnt-update-check-actions">
          <Button size="sm" variant="primary" disabled={installing} loading={installing}
            onClick={() => { void updateStore.getState().install(client); }}>
            {t(installLabel(phase, error))}
          </Button>
          <Button size="sm" variant="outline" disabled={installing || checking} onClick={() => { void runCheck(); }}>
            {t(checking ? "updates.checking" : "updates.checkAgain")}
          </Button>
        </div>
      </div>
    );
  }
  return (
    <div className="vnt-update-check" aria-live="polite">
      <div className="vnt-update-check-actions">
        <Button size="sm" variant="outline" disabled={checking} onClick={() => { void runCheck(); }}>
          {t(checking ? "updates.checking" : "updates.checkNow")}
        </Button>
      </div>
      {check.kind === "upToDate" && <p className="vnt-update-check-meta">{t("updates.upToDate")}</p>}
      {check.kind === "failed" && <p className="vnt-update-check-failed">{check.error}</p>}
    </div>
  );
}
