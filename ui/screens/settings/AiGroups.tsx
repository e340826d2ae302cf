// AI & data sharing (the data classes, the provider choice and its availability) and AI feature
// consent (one switch per feature that asks for it).
import { errorText } from "../../bridge/errors";
import { Badge } from "../../kit/elements/Badge";
import { Callout } from "../../kit/elements/Callout";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue } from "../../kit/primitives/Kit";
import { StatusDot } from "../../kit/primitives/StatusDot";
import { Switch } from "../../kit/primitives/Switch";
import { useText } from "../../kit/TextLookup";
import { useAppData } from "../../stores";
import { AI_FEATURES, dataClassOf, dataClassTone, hostedAvailability, providerChoice, recordOf } from "./aiConsent";
import { changeId, findEntry, shownValue } from "./form";
import { GroupForm } from "./SettingsForm";
import { GroupPage } from "./GroupPage";
import { useSession, useSessionState } from "./sessionContext";

const DATA_CLASSES = [
  { tone: "success", title: "Class 0: Safe metadata", body: "App version, feature flags, aggregated counts. Always allowed." },
  { tone: "info", title: "Class 1: Repository metadata", body: "Branch names, graph shape, check states. Allowed for explanations." },
  { tone: "warning", title: "Class 2: Code-derived content",
    body: "Diffs and file content. Per-feature consent with preview and redaction before anything leaves the device." },
  { tone: "danger", title: "Class 3: Sensitive data", body: "Credentials, tokens, secrets detected in content. Never transmitted." },
] as const;

const useSignedIn = () => useAppData((s) => !!s.account && s.account.state !== "signed-out");

function ProviderCard() {
  const t = useText();
  const session = useSession();
  const signedIn = useSignedIn();
  const rows = useSessionState((s) => s.rows);
  const pending = useSessionState((s) => s.pending);
  const entry = rows.state === "ready" ? findEntry(rows.value, "ai", "provider") : undefined;
  const value = providerChoice(entry ? shownValue(entry, "ai", pending) : undefined);
  const changed = !!pending[changeId("ai", "provider")];
  const statusText = t(signedIn ? "settings.aiProviderAvailable" : "settings.aiProviderSignIn");
  return (
    <section className="vnt-settings-card" aria-label={t("settings.ai.providerTitle")}>
      <header className="vnt-settings-card-header">
        <h4 className="vnt-settings-card-name" id="vnt-ai-provider-title">{t("settings.ai.providerTitle")}</h4>
        <StatusDot tone={signedIn ? "ok" : "idle"} label={statusText} />
        <span className="vnt-muted">{statusText}</span>
      </header>
      <SelectRoot value={value} disabled={!entry || entry.lockedByPolicy} onValueChange={(next) => session.change("ai", "provider", next)}>
        <SelectTrigger className="vnt-settings-control" aria-labelledby="vnt-ai-provider-title"><SelectValue /></SelectTrigger>
        <SelectContent>
          <SelectItem value="none">{t("settings.ai.noneProvider")}</SelectItem>
          <SelectItem value="hosted">{t("settings.ai.hostedProvider")}</SelectItem>
        </SelectContent>
      </SelectRoot>
      {changed && <p className="vnt-muted">{t("settings.changed")}</p>}
    </section>
  );
}

function AvailabilityBox() {
  const t = useText();
  const signedIn = useSignedIn();
  const providers = useSessionState((s) => s.providers);
  let badge = null;
  if (providers.state === "failed") {
    badge = <Badge tone="warning">{errorText(providers.error, t("settings.ai.providerStatus"))}</Badge>;
  } else if (providers.state === "ready") {
    const availability = hostedAvailability(providers.value, signedIn);
    badge = availability.kind === "available" ? <Badge tone="success">{t("settings.ai.available")}</Badge>
      : availability.kind === "unavailable" ? <Badge tone={availability.tone}>{t("settings.ai.unavailable")}</Badge>
      : <span className="vnt-muted">{t("settings.ai.signInRequired")}</span>;
  }
  return (
    <section className="vnt-settings-card" aria-label={t("settings.ai.providerStatus")}>
      <h4 className="vnt-settings-card-name">{t("settings.ai.providerStatus")}</h4>
      <div className="vnt-settings-fact"><span>{t("settings.ai.hostedProvider")}</span>{badge}</div>
    </section>
  );
}

export function AiGroup() {
  const t = useText();
  return (
    <GroupPage group="ai">
      <h4 className="vnt-settings-section-title">{t("settings.ai.dataClassesTitle")}</h4>
      <div className="vnt-settings-classes">
        {DATA_CLASSES.map((entry) => (
          <div key={entry.title} className={`vnt-settings-class vnt-tone-${entry.tone}`}>
            <p className="vnt-settings-card-name">{entry.title}</p>
            <p className="vnt-muted">{entry.body}</p>
          </div>
        ))}
      </div>
      <ProviderCard />
      <AvailabilityBox />
      <p className="vnt-muted vnt-settings-hint">{t("settings.ai.consentNote")}</p>
      <GroupForm backend="ai" without={["provider"]} alone={false} />
    </GroupPage>
  );
}

export function AiFeaturesGroup() {
  const t = useText();
  const session = useSession();
  const consents = useSessionState((s) => s.consents);
  const writing = useSessionState((s) => s.consentWriting);
  const writeError = useSessionState((s) => s.consentError);
  const records = consents.state === "ready" ? consents.value : [];
  return (
    <GroupPage group="aiFeatures">
      {consents.state === "failed" && <Callout tone="danger">{t("settings.aiConsentReadFailed")}</Callout>}
      {writeError && <Callout tone="danger">{writeError}</Callout>}
      <ul className="vnt-settings-consents">
        {AI_FEATURES.map((feature) => {
          const record = recordOf(records, feature.id);
          const dataClass = dataClassOf(feature, record);
          const name = t(`settings.aiConsentFeature.${feature.id}.name`);
          const switchId = `vnt-consent-${feature.id}`;
          return (
            <li key={feature.id} className="vnt-settings-consent" data-offered={feature.offered || undefined}>
              <div className="vnt-settings-consent-text">
                <label htmlFor={feature.offered ? switchId : undefined} className="vnt-settings-card-name">{name}</label>
                <Badge tone={dataClassTone(dataClass)}>{t(`settings.aiConsentClass.${dataClass}`)}</Badge>
                {!feature.offered && <Badge tone="neutral">{t("providers.comingSoonTag")}</Badge>}
                <p className="vnt-muted">{t(`settings.aiConsentFeature.${feature.id}.desc`)}</p>
              </div>
              {feature.offered
                ? <Switch id={switchId} checked={record?.enabled === true} disabled={consents.state !== "ready" || writing !== null}
                  onCheckedChange={(on) => { void session.setConsent(feature, on); }} />
                : <span className="vnt-muted">{t("providers.comingSoonHint")}</span>}
            </li>
          );
        })}
      </ul>
      <p className="vnt-muted vnt-settings-hint">{t("settings.aiConsentPreviewNote")}</p>
      <GroupForm backend="ai-features" alone={false} />
    </GroupPage>
  );
}
