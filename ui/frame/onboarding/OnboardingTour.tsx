// The first-start tour: the four promises, the detected environment and the four ways to add a
// repository. Shown once, never while the Git runtime gate is up, and only finished by choice.
import { Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { EnvironmentReport } from "../../bridge/records";
import { navigationStore, useNavigation } from "../../stores";
import type { AddRepoTab } from "../../stores/navigation";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { DialogFrame } from "../../kit/elements/Dialog";
import { focusPageFallback } from "../../kit/focus";
import { useCoreClient } from "../../kit/StartGate";
import { StartCard } from "../home/StartCard";
import { useText } from "../../kit/TextLookup";
import { firstEnvironmentRead } from "./environmentRead";
import { GIT_ENVIRONMENT_CHANGED, capabilityTiles, editorBadges, gateShown } from "./gateModel";

const TOTAL = 3;
const PROMISES = [1, 2, 3, 4] as const;

export function OnboardingTour() {
  const t = useText();
  const client = useCoreClient();
  const done = useNavigation((s) => s.onboardingDone);
  const [step, setStep] = useState(1);
  const [report, setReport] = useState<EnvironmentReport | null>(null);
  const [read, setRead] = useState(false);
  // Shown on this page: finishing closes it (not unmounts it), so that the focus is given on.
  const shown = useRef(false);
  // Finished into the add-repository dialog, which takes the focus itself.
  const handedOn = useRef(false);

  useEffect(() => {
    let current = true;
    firstEnvironmentRead(client).then((r) => { if (current) setReport(r); }, () => undefined)
      .finally(() => { if (current) setRead(true); });
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<EnvironmentReport>).detail;
      if (detail) setReport(detail);
    };
    window.addEventListener(GIT_ENVIRONMENT_CHANGED, onChange);
    return () => { current = false; window.removeEventListener(GIT_ENVIRONMENT_CHANGED, onChange); };
  }, [client]);

  if (!read || gateShown(report) || (done && !shown.current)) return null;
  shown.current = true;
  const finish = (tab?: AddRepoTab) => {
    handedOn.current = !!tab;
    const nav = navigationStore.getState();
    nav.completeOnboarding();
    if (tab) nav.setAddRepoTab(tab);
  };
  const titles = ["onboarding.welcomeTitle", "onboarding.environmentTitle", "onboarding.getStartedTitle"];
  const tiles = report ? capabilityTiles(report, { running: t("intake.tour.running"), notFound: t("intake.tour.notFound"),
    undetermined: t("onboarding.capabilityUndetermined"), available: t("intake.tour.available"),
    checkFailed: (reason) => t("intake.tour.checkFailed", { reason }) }) : [];

  return (
    <DialogFrame open={!done} onOpenChange={() => undefined} dismissible={false} size="lg"
      onCloseAutoFocus={(event) => {
        // The tour opened on its own, so there is no control to give the focus back to: it goes
        // on to the mode area, or stays with the dialog "Start working" handed on to.
        event.preventDefault();
        if (!handedOn.current) focusPageFallback();
      }}
      icon={<img src="/brand/vantorel-mark-light.png" alt="" width={24} height={28} />}
      title={t(titles[step - 1])} description={step === 1 ? t("common.tagline") : undefined}
      trailing={<span className="vnt-home-muted">{t("intake.tour.stepOf", { current: step, total: TOTAL })}</span>}
      below={<div className="vnt-tour-bar" aria-hidden="true">{[1, 2, 3].map((n) => <span key={n} className={n <= step ? "vnt-tour-filled" : undefined} />)}</div>}
      footer={(
        <>
          {step > 1 && <Button onClick={() => setStep(step - 1)}>{t("common.back")}</Button>}
          {step < TOTAL ? <Button variant="primary" onClick={() => setStep(step + 1)}>{t("common.continue")}</Button>
            : <Button variant="primary" onClick={() => finish()}>{t("onboarding.start")}</Button>}
        </>
      )}>
      {step === 1 && (
        <div className="vnt-intake-stack">
          <div className="vnt-tour-tiles">
            {PROMISES.map((n) => (
              <div key={n} className="vnt-gate-card">
                <p className="vnt-home-op-intent">{t(`onboarding.promise${n}Title`)}</p>
                <p className="vnt-home-muted">{t(`onboarding.promise${n}Body`)}</p>
              </div>
            ))}
          </div>
          <p className="vnt-home-note">{t("onboarding.welcomeBody")}</p>
        </div>
      )}
      {step === 2 && (!report ? <p className="vnt-intake-row" role="status"><Loader2 aria-hidden="true" className="vnt-icon-sm vnt-op-spin" />{t("common.loading")}</p> : (
        <div className="vnt-intake-stack">
          <section aria-label={t("onboarding.gitRuntime")}>
            <h3 className="vnt-home-group-title">{t("onboarding.gitRuntime")}</h3>
            <ul className="vnt-intake-list">
              {(report.gitRuntimes ?? []).map((r) => (
                <li key={r.path} className="vnt-intake-row">
                  <span className="vnt-mono">{r.path}</span>
                  <span className="vnt-home-muted">Git {r.version} · {r.managed ? t("intake.tour.managed") : t("intake.tour.system")}</span>
                  {r.recommended && <Badge tone="accent">{t("common.recommended")}</Badge>}
                </li>
              ))}
            </ul>
          </section>
          <div className="vnt-tour-tiles">
            {tiles.map((tile) => (
              <div key={tile.labelKey} className="vnt-gate-card" data-state={tile.state}>
                <p className="vnt-home-op-intent">{t(tile.labelKey)}</p>
                <p className="vnt-home-muted">{tile.text}</p>
              </div>
            ))}
          </div>
          {tiles.some((tile) => tile.state === "undetermined") && <p className="vnt-home-note">{t("onboarding.capabilityUndeterminedNote")}</p>}
          <section aria-label={t("onboarding.editors")}>
            <h3 className="vnt-home-group-title">{t("onboarding.editors")}</h3>
            <div className="vnt-home-chips">
              {editorBadges(report, t("intake.tour.notFound")).map((e) => <Badge key={e.id} tone={e.tone}>{e.text}</Badge>)}
            </div>
          </section>
          <p className="vnt-home-note">{t("intake.tour.validatedNote")}</p>
        </div>
      ))}
      {step === 3 && (
        <div className="vnt-home-start-cards">
          <StartCard title={t("intake.openRepository")} body={t("intake.tour.openBody")} onChoose={() => finish("open")} />
          <StartCard title={t("clone.title")} body={t("clone.description")} onChoose={() => navigationStore.getState().setCloneOpen(true)} />
          <StartCard title={t("intake.createRepository")} body={t("intake.tour.createBody")} onChoose={() => finish("create")} />
          <StartCard title={t("intake.discoverRepositories")} body={t("intake.tour.discoverBody")} onChoose={() => finish("discover")} />
        </div>
      )}
    </DialogFrame>
  );
}

