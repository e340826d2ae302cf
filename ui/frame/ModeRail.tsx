// The mode rail ("Primary modes"): one button per mode, the current one marked; modes this
// version cannot show are disabled with their reason. Settings sits at the bottom.
import { FolderGit2, GitCommitHorizontal, GitCompare, Home, Settings, Share2, Stethoscope, type LucideIcon } from "lucide-react";
import type { Mode } from "../stores/navigation";
import { showsCriticalDot } from "../screens/doctor/doctorModel";
import { navigationStore, useAppData, useNavigation } from "../stores";
import { NOT_AVAILABLE_KEY } from "../kit/availability";
import { Button } from "../kit/elements/Button";
import { rememberFocus } from "../kit/focus";
import { MODES } from "../kit/modes";
import { shortcutHint } from "../kit/platform";
import { useText } from "../kit/TextLookup";

const ICONS: Readonly<Record<Mode, LucideIcon>> = {
  home: Home, work: FolderGit2, history: GitCommitHorizontal, review: GitCompare, doctor: Stethoscope, share: Share2,
};

export function ModeRail() {
  const t = useText();
  const current = useNavigation((s) => s.mode);
  const activeRepoId = useNavigation((s) => s.activeRepoId);
  const doctorDot = useAppData((s) => showsCriticalDot(s.healthByRepo[activeRepoId], current));
  return (
    <nav className="vnt-rail" aria-label={t("nav.primaryModes")}>
      <ul className="vnt-rail-list">
        {MODES.map((entry) => {
          const Icon = ICONS[entry.mode];
          const label = t(entry.labelKey);
          const isCurrent = entry.mode === current;
          return (
            <li key={entry.mode}>
              <Button variant="ghost" className={isCurrent ? "vnt-rail-button vnt-rail-current" : "vnt-rail-button"}
                aria-current={isCurrent ? "page" : undefined}
                tooltip={`${label} · ${shortcutHint(entry.key)}`}
                disabledReason={entry.available ? undefined : t("shell.modeNotAvailable", { mode: label })}
                onClick={() => navigationStore.getState().setMode(entry.mode)}>
                <Icon aria-hidden="true" className="vnt-icon-md" />
                <span className="vnt-rail-label">{label}</span>
                {entry.mode === "doctor" && doctorDot && <span className="vnt-rail-dot" role="img" aria-label={t("doctor.criticalDot")} />}
              </Button>
            </li>
          );
        })}
      </ul>
      <Button variant="ghost" className="vnt-rail-button vnt-rail-settings" tooltip={t("nav.settings")}
        onClick={(event) => { rememberFocus(event.currentTarget); navigationStore.getState().openSettings(); }}>
        <Settings aria-hidden="true" className="vnt-icon-md" />
        <span className="vnt-rail-label">{t("nav.settings")}</span>
      </Button>
    </nav>
  );
}
