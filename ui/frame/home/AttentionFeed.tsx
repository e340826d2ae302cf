// What needs attention across the catalogue, in three groups by severity.
import type { AttentionSeverity } from "../../bridge/records";
import { useAppData } from "../../stores";
import { useText } from "../../kit/TextLookup";
import { AttentionItemRow } from "./AttentionItemRow";
import { attentionGroups } from "./homeModel";

const GROUP_KEYS: Record<AttentionSeverity, string> = { urgent: "home.attentionUrgent", action: "home.attentionAction", info: "home.attentionInfo" };
export function AttentionFeed() {
  const t = useText();
  const items = useAppData((s) => s.attention);
  const failure = useAppData((s) => s.attentionError);
  const groups = attentionGroups(items);
  return (
    <section className="vnt-home-section" aria-labelledby="vnt-home-attention">
      <h2 id="vnt-home-attention" className="vnt-home-section-title">
        {t("home.attentionFeed")} <span className="vnt-home-count">{items.length}</span>
      </h2>
      {failure && <p className="vnt-field-error" role="alert">{t("home.attentionFailed", { reason: failure })}</p>}
      {groups.length === 0 ? (!failure && <p className="vnt-home-muted">{t("home.noAttention")}</p>) : groups.map((group) => (
        <div key={group.severity} className="vnt-home-attention-group">
          <h3 className="vnt-home-group-title">{t(GROUP_KEYS[group.severity])}</h3>
          <ul className="vnt-home-attention-list">{group.items.map((item) => <AttentionItemRow key={item.id} item={item} />)}</ul>
        </div>
      ))}
    </section>
  );
}
