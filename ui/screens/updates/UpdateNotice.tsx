// The update notice in the bottom right corner, mounted once by the shell. It never takes the
// focus: its buttons are reached by Tab from the page.
import { useEffect } from "react";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { Button } from "../../kit/elements/Button";
import { ProgressBar } from "../../kit/elements/Feedback";
import { noticeVisible, progressLine } from "./model";
import { followUpdates, updateStore, useUpdates } from "./store";

export function UpdateNotice() {
  const client = useCoreClient();
  const t = useText();
  const { update, phase, progress, error, dismissedVersion } = useUpdates((s) => s);
  useEffect(() => followUpdates(client), [client]);
  if (!update || !noticeVisible({ update, phase, dismissedVersion })) return null;
  const installing = phase === "installing";
  const line = progressLine(progress, t);
  const titleId = "vnt-update-notice-title";
  return (
    <section className="vnt-update-notice" role="status" aria-labelledby={titleId}>
      <p id={titleId} className="vnt-update-notice-title">{t(update.mandatory ? "updates.bannerRequiredTitle" : "updates.bannerTitle")}</p>
      <p className="vnt-update-notice-body">{t("updates.bannerBody", { version: update.version, current: update.currentVersion })}</p>
      {installing ? (
        <div className="vnt-update-notice-progress">
          <ProgressBar value={line.percent} label={line.text} />
          <p className="vnt-update-notice-meta">{line.text}</p>
        </div>
      ) : (
        <>
          {error && <p className="vnt-update-notice-failed">{t("updates.failed", { error })}</p>}
          <div className="vnt-update-notice-actions">
            <Button size="sm" variant="primary" onClick={() => { void updateStore.getState().install(client); }}>
              {t(error ? "updates.retry" : "updates.install")}
            </Button>
            {!update.mandatory && (
              <Button size="sm" variant="ghost" onClick={() => updateStore.getState().dismiss()}>{t("updates.dismiss")}</Button>
            )}
          </div>
        </>
      )}
    </section>
  );
}
