// The preview's error view: what did not complete, the envelope's parts, technical details to
// copy for support, and the way out that fits the kind of error.
import { useState } from "react";
import { useStore } from "zustand";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { useText } from "../../kit/TextLookup";
import { supportLines } from "./previewText";
import type { PreviewController } from "./previewController";
import { useCopied } from "./useCopied";

export function PreviewError({ controller }: { controller: PreviewController }) {
  const t = useText();
  const s = useStore(controller.store);
  const [open, setOpen] = useState(false);
  const [copied, copy] = useCopied();
  const intent = s.request?.intent ?? "";
  const error = s.error;
  return (
    <div className="vnt-op-error">
      <p className="vnt-op-intent">{intent}</p>
      <p>{s.errorKind === "refresh" ? t("operationFlow.refreshFailed") : t("operationFlow.failed", { intent })}</p>
      {error && <>
        <Callout tone="danger">{error.summary}</Callout>
        {error.whatRemainsSafe && <p><strong>{t("operationFlow.whatRemainsSafe")}:</strong> {error.whatRemainsSafe}</p>}
        {error.recommendedAction && <p><strong>{t("operationFlow.recommendedAction")}:</strong> {error.recommendedAction}</p>}
        <Button variant="link" size="sm" aria-expanded={open} onClick={() => setOpen(!open)}>{t("operationFlow.technicalDetails")}</Button>
        {open && (
          <div className="vnt-op-box">
            <p className="vnt-mono">{[error.code, error.whatHappened].filter(Boolean).join(": ")}</p>
            <Button size="sm" onClick={() => copy(supportLines(error))}>
              {copied ? t("common.copied") : t("operationFlow.copyForSupport")}
            </Button>
          </div>
        )}
      </>}
    </div>
  );
}

PreviewError.Footer = function PreviewErrorFooter({ controller }: { controller: PreviewController }) {
  const t = useText();
  const kind = useStore(controller.store, (s) => s.errorKind);
  const close = () => { void controller.close(); };
  let primary;
  if (kind === "refresh") {
    primary = <Button variant="primary" onClick={() => { void controller.refresh(); }}>{t("preview.refreshRepository")}</Button>;
  } else if (kind === "execution" || kind === "integrity") {
    primary = <Button variant="primary" onClick={() => { controller.openActivity(); close(); }}>{t("operationFlow.openActivity")}</Button>;
  } else {
    primary = <Button variant="primary" onClick={() => { void controller.retry(); }}>
      {kind === "simulation" ? t("operationFlow.backToPreview") : t("common.retry")}
    </Button>;
  }
  return <>
    {kind !== "refresh" && <Button variant="ghost" onClick={close}>{t("operationFlow.close")}</Button>}
    {primary}
  </>;
};
