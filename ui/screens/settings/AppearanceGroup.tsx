// Appearance & accessibility: the theme cards and the interface scale, both applied at once,
// then the form of the appearance group.
import { useEffect, useState } from "react";
import { errorText } from "../../bridge/errors";
import { Callout } from "../../kit/elements/Callout";
import { clampScale, interfaceScale, onInterfaceScaleChange, SCALE_STEPS, setInterfaceScale } from "../../kit/scale";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { themePreference } from "../../kit/theme";
import { safeStorage } from "../../stores/storage";
import { GroupForm } from "./SettingsForm";
import { GroupPage } from "./GroupPage";
import { chooseTheme, swatchesFor, THEME_CHOICES, THEME_EVENT, type ThemeChoice } from "./themeCards";

const LIGHT_QUERY = "(prefers-color-scheme: light)";
const lightQuery = () => (typeof window.matchMedia === "function" ? window.matchMedia(LIGHT_QUERY) : null);

// The stored preference and the system's light preference, followed while the page is shown.
function useThemeState(): { preference: string; prefersLight: boolean } {
  const [preference, setPreference] = useState(() => themePreference(safeStorage()));
  const [prefersLight, setPrefersLight] = useState(() => lightQuery()?.matches ?? false);
  useEffect(() => {
    const query = lightQuery();
    const onSystem = () => setPrefersLight(query?.matches ?? false);
    const onPreference = () => setPreference(themePreference(safeStorage()));
    query?.addEventListener("change", onSystem);
    window.addEventListener(THEME_EVENT, onPreference);
    return () => {
      query?.removeEventListener("change", onSystem);
      window.removeEventListener(THEME_EVENT, onPreference);
    };
  }, []);
  return { preference, prefersLight };
}

function ThemeCards() {
  const t = useText();
  const { preference, prefersLight } = useThemeState();
  return (
    <fieldset className="vnt-settings-theme-cards" role="radiogroup" aria-label={t("settings.theme.label")}>
      <legend className="vnt-settings-section-title">{t("settings.theme.label")}</legend>
      {THEME_CHOICES.map((choice: ThemeChoice) => {
        const nameId = `vnt-theme-${choice}`;
        const descriptionId = `vnt-theme-${choice}-description`;
        return (
          <label key={choice} className="vnt-settings-theme-card" data-checked={preference === choice || undefined}>
            <input type="radio" name="vnt-theme" value={choice} checked={preference === choice} className="vnt-settings-radio"
              aria-labelledby={nameId} aria-describedby={descriptionId}
              onChange={() => chooseTheme(choice, safeStorage(), document.documentElement, prefersLight)} />
            <span className="vnt-settings-swatches" aria-hidden="true">
              {swatchesFor(choice, prefersLight).map((colour, index) => <span key={index} style={{ background: colour }} />)}
            </span>
            <span id={nameId} className="vnt-settings-card-name">{t(`settings.theme.${choice}`)}</span>
            <span id={descriptionId} className="vnt-settings-card-description">{t(`settings.theme.${choice}Description`)}</span>
          </label>
        );
      })}
    </fieldset>
  );
}

function ScalePresets() {
  const t = useText();
  const client = useCoreClient();
  const [current, setCurrent] = useState(interfaceScale);
  useEffect(() => onInterfaceScaleChange(setCurrent), []);
  const choose = (percent: number) => {
    const applied = setInterfaceScale(clampScale(percent));
    client.setUiScale(applied).catch((error: unknown) =>
      console.warn("[vantorel] interface scale could not be applied:", errorText(error)));
  };
  return (
    <fieldset className="vnt-settings-scale" role="radiogroup" aria-label={t("settings.appearance.scaleLabel")}>
      <legend className="vnt-settings-section-title">{t("settings.appearance.scaleLabel")} <span className="vnt-muted">{current}%</span></legend>
      <p className="vnt-muted vnt-settings-hint">{t("settings.appearance.scaleHint")}</p>
      <div className="vnt-settings-scale-steps">
        {SCALE_STEPS.map((step) => (
          <label key={step} className="vnt-settings-scale-step" data-checked={current === step || undefined}>
            <input type="radio" name="vnt-scale" value={step} checked={current === step} className="vnt-settings-radio"
              onChange={() => choose(step)} />
            <span>{step}%</span>
          </label>
        ))}
      </div>
    </fieldset>
  );
}

export function AppearanceGroup() {
  const t = useText();
  return (
    <GroupPage group="appearance">
      <Callout tone="info">{t("settings.appearance.note")}</Callout>
      <ThemeCards />
      <ScalePresets />
      <GroupForm backend="appearance" alone={false} />
    </GroupPage>
  );
}
