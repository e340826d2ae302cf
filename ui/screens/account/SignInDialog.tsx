// The cloud sign-in dialog: a one-time code and link from the back end, approved in a browser,
// polled until the back end says how it ended. Open while the navigation store's `signInOpen`
// is set; a running attempt outlives the dialog's closing and is shown again on reopening.
import { Check, Copy, ExternalLink } from "lucide-react";
import { useEffect, useRef, useState, type FocusEvent } from "react";
import { describeError } from "../../bridge/errors";
import type { ProductAccount } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame } from "../../kit/elements/Dialog";
import { Spinner } from "../../kit/elements/Feedback";
import { TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData, useNavigation } from "../../stores";
import { accountName, isSignedIn } from "./account";
import { createAttemptRunner, failedText, type AttemptRunner, type FlowResult, type PendingFlow } from "./deviceFlow";

type Phase =
  | { kind: "idle" }
  | { kind: "starting" }
  | { kind: "pending"; flow: PendingFlow; browserError: string | null }
  | { kind: "approved"; user: { email: string; displayName: string } | null }
  | { kind: "failed"; error: string };

type CopyItem = "code" | "link";
interface CopyState { copying: CopyItem | null; copied: CopyItem | null; error: string | null }
const NO_COPY: CopyState = { copying: null, copied: null, error: null };
export const COPIED_MS = 1500;

const selectAll = (event: FocusEvent<HTMLInputElement>) => event.currentTarget.select();

export function SignInDialog() {
  const t = useText();
  const client = useCoreClient();
  const open = useNavigation((s) => s.signInOpen);
  const account = useAppData((s) => s.account);
  const runner = useRef<AttemptRunner | null>(null);
  const remembered = useRef<PendingFlow | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [phase, setPhase] = useState<Phase>({ kind: "idle" });
  const [copy, setCopy] = useState<CopyState>(NO_COPY);
  const [opening, setOpening] = useState(false);

  useEffect(() => {
    const made = createAttemptRunner(client);
    runner.current = made;
    return () => {
      made.close();
      clearTimeout(copiedTimer.current);
      if (runner.current === made) runner.current = null;
    };
  }, [client]);

  useEffect(() => {
    if (!open) return;
    const flow = runner.current?.running() ? remembered.current : null;
    setPhase(flow ? { kind: "pending", flow, browserError: null } : { kind: "idle" });
    setCopy(NO_COPY);
  }, [open]);

  const finished = async (result: FlowResult) => {
    if (result.kind === "cancelled") return;
    remembered.current = null;
    if (result.kind === "connected") {
      const signedIn: ProductAccount | null = await client.getProductAccount().catch(() => null);
      // A failed read leaves the stored account to the control's next reconcile.
      if (signedIn) appDataStore.getState().setAccount(client, signedIn);
      setPhase({ kind: "approved", user: signedIn ? { email: signedIn.email ?? "", displayName: signedIn.displayName ?? "" } : null });
      return;
    }
    setPhase({ kind: "failed", error: failedText(result, t) ?? t("cloudAccount.failedDefault") });
  };

  const start = () => {
    const current = runner.current;
    if (!current || current.running()) return;
    clearTimeout(copiedTimer.current);
    setCopy(NO_COPY);
    setPhase({ kind: "starting" });
    void current.run((flow) => {
      remembered.current = flow;
      setPhase({ kind: "pending", flow, browserError: null });
    }).then(finished);
  };

  const abandon = () => {
    remembered.current = null;
    void runner.current?.cancel();
    setPhase({ kind: "idle" });
  };

  const close = () => navigationStore.getState().setSignInOpen(false);

  const copyItem = async (item: CopyItem, text: string) => {
    if (phase.kind !== "pending") return;
    const failed = t(item === "code" ? "cloudAccount.codeCopyFailed" : "cloudAccount.linkCopyFailed");
    const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
    if (!clipboard?.writeText) {
      setCopy({ ...NO_COPY, error: failed });
      return;
    }
    setCopy((state) => ({ ...state, copying: item }));
    try {
      await clipboard.writeText(text);
      clearTimeout(copiedTimer.current);
      setCopy({ copying: null, copied: item, error: null });
      copiedTimer.current = setTimeout(() => setCopy((state) => (state.copied === item ? { ...state, copied: null } : state)), COPIED_MS);
    } catch {
      setCopy({ copying: null, copied: null, error: failed });
    }
  };

  const openBrowser = () => {
    setOpening(true);
    client.openDeviceSignInBrowser().then(
      () => setPhase((p) => (p.kind === "pending" ? { ...p, browserError: null } : p)),
      (error: unknown) => setPhase((p) => (p.kind === "pending"
        ? { ...p, browserError: describeError(error, t("cloudAccount.browserOpenFailed")).display } : p)),
    ).finally(() => setOpening(false));
  };

  const title = phase.kind === "approved" ? t("cloudAccount.signedInTitle") : phase.kind === "pending" ? t("cloudAccount.pendingTitle")
    : phase.kind === "starting" ? t("cloudAccount.startingTitle") : t("cloudAccount.connectTitle");
  const description = phase.kind === "idle" ? t("cloudAccount.idleDescription") : phase.kind === "pending" ? t("cloudAccount.pendingDescription")
    : phase.kind === "starting" ? t("cloudAccount.startingDescription") : undefined;

  let body = null;
  let footerStart = null;
  let footer = null;
  switch (phase.kind) {
    case "idle": {
      const email = account?.email ?? "";
      const line = !account ? t("cloudAccount.browserOnly")
        : isSignedIn(account) ? t("cloudAccount.signedInAs", { email }) : t("cloudAccount.sessionExpired", { email });
      body = <p className="vnt-signin-text">{line}</p>;
      footer = <>
        <Button onClick={close}>{t("common.cancel")}</Button>
        <Button variant="primary" onClick={start}>{t("common.continue")}</Button>
      </>;
      break;
    }
    case "starting":
      body = <div className="vnt-signin-starting"><Spinner inline /><p>{t("cloudAccount.startingHint")}</p></div>;
      footer = <Button onClick={abandon}>{t("common.cancel")}</Button>;
      break;
    case "pending": {
      const { flow } = phase;
      body = (
        <div className="vnt-signin-pending">
          <CopyField id="vnt-signin-code" label={t("cloudAccount.codeLabel")} hint={t("cloudAccount.codeHint")} value={flow.userCode}
            large copying={copy.copying === "code"} copied={copy.copied === "code"}
            copyText={t("cloudAccount.copyCode")} copiedText={t("cloudAccount.codeCopied")} onCopy={() => void copyItem("code", flow.userCode)} />
          <CopyField id="vnt-signin-link" label={t("cloudAccount.linkLabel")} hint={t("cloudAccount.linkHint")} value={flow.verificationUri}
            copying={copy.copying === "link"} copied={copy.copied === "link"}
            copyText={t("cloudAccount.copyLink")} copiedText={t("cloudAccount.linkCopied")} onCopy={() => void copyItem("link", flow.verificationUri)} />
          {phase.browserError && <Callout tone="danger">{phase.browserError}</Callout>}
          {copy.error && <Callout tone="danger">{copy.error}</Callout>}
        </div>
      );
      footerStart = <span className="vnt-signin-waiting"><Spinner inline />{t("cloudAccount.waitingApproval")}</span>;
      footer = <>
        <Button onClick={abandon}>{t("common.cancel")}</Button>
        <Button variant="primary" loading={opening} onClick={openBrowser}>
          <ExternalLink aria-hidden="true" className="vnt-icon-sm" />{t("cloudAccount.openBrowser")}
        </Button>
      </>;
      break;
    }
    case "approved": {
      const name = phase.user ? accountName(phase.user) : "";
      body = (
        <div className="vnt-signin-approved">
          <p className="vnt-signin-welcome">{phase.user?.displayName ? t("cloudAccount.welcome", { name }) : t("cloudAccount.signedInPlain")}</p>
          {phase.user?.email && <p className="vnt-mono">{phase.user.email}</p>}
          <p className="vnt-muted">{t("cloudAccount.storedSession")}</p>
        </div>
      );
      footer = <Button variant="primary" onClick={close}>{t("common.done")}</Button>;
      break;
    }
    case "failed":
      body = (
        <div className="vnt-signin-failed">
          <p className="vnt-signin-welcome">{t("cloudAccount.failedTitle")}</p>
          <Callout tone="danger">{phase.error}</Callout>
        </div>
      );
      footer = <>
        <Button onClick={close}>{t("common.cancel")}</Button>
        <Button variant="primary" onClick={start}>{t("common.retry")}</Button>
      </>;
      break;
  }

  return (
    <DialogFrame open={open} onOpenChange={(next) => { if (!next) close(); }} size="md" title={title} description={description}
      hiddenDescription={description ? undefined : title} footerStart={footerStart} footer={footer}>
      {body}
    </DialogFrame>
  );
}

// A read-only field that selects itself on focus, with its copy button and hint.
function CopyField({ id, label, hint, value, large = false, copying, copied, copyText, copiedText, onCopy }: {
  id: string; label: string; hint: string; value: string; large?: boolean; copying: boolean; copied: boolean;
  copyText: string; copiedText: string; onCopy(): void;
}) {
  return (
    <div className="vnt-signin-item">
      <label className="vnt-field-label" htmlFor={id}>{label}</label>
      <div className="vnt-signin-row">
        <TextInput id={id} className={large ? "vnt-signin-code vnt-mono" : "vnt-mono"} readOnly value={value} onFocus={selectAll} />
        <Button size="sm" loading={copying} onClick={onCopy}>
          {copied ? <Check aria-hidden="true" className="vnt-icon-sm" /> : <Copy aria-hidden="true" className="vnt-icon-sm" />}
          {copied ? copiedText : copyText}
        </Button>
      </div>
      <p className="vnt-field-hint">{hint}</p>
    </div>
  );
}
