// The clone settings in force (shallow, partial, sparse), read-only here.
import { useText } from "../../kit/TextLookup";
import { PanelSection } from "./PanelSection";
import type { SectionProps } from "./sectionProps";
import { TerminalButton } from "./TerminalButton";

export function ConfigurationSection(props: SectionProps) {
  const { repository, status } = props;
  const t = useText();
  const cards = [
    status.isShallow && ["panel.variantShallowTitle", "panel.variantShallowBody"],
    status.isPartialClone && ["panel.variantPartialTitle", "panel.variantPartialBody"],
    status.sparseCheckout && ["panel.variantSparseTitle", "panel.variantSparseBody"],
  ].filter((card): card is string[] => Array.isArray(card));
  if (cards.length === 0) return null;
  return (
    <PanelSection id="configuration" title={t("panel.configurationTitle")} count={cards.length} open={props.open} onToggle={props.onToggle}>
      <p className="vnt-panel-note">{t("panel.configurationReadOnly")}</p>
      {cards.map(([title, body]) => (
        <div key={title} className="vnt-panel-card"><p className="vnt-panel-card-title">{t(title)}</p><p>{t(body)}</p></div>
      ))}
      <TerminalButton repositoryId={repository.id} />
    </PanelSection>
  );
}
