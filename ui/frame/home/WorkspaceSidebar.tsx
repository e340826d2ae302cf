// The workspace filter beside the home screen's main column.
import { useAppData } from "../../stores";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { inWorkspace, type WorkspaceFilter } from "./homeModel";

export function WorkspaceSidebar({ filter, onFilter }: { filter: WorkspaceFilter; onFilter(filter: WorkspaceFilter): void }) {
  const t = useText();
  const repositories = useAppData((s) => s.repositories);
  const workspaces = useAppData((s) => s.workspaces);
  const entries = [
    { id: "all", name: t("home.allRepos"), color: null as string | null, count: repositories.length },
    ...workspaces.map((w) => ({ id: w.id, name: w.name, color: w.color, count: repositories.filter((r) => inWorkspace(w, r)).length })),
  ];
  return (
    <aside className="vnt-home-sidebar" aria-labelledby="vnt-home-workspaces">
      <h2 id="vnt-home-workspaces" className="vnt-home-section-title">{t("home.workspaces")}</h2>
      <ul className="vnt-home-workspace-list">
        {entries.map((entry) => (
          <li key={entry.id}>
            <button type="button" className={cx("vnt-home-workspace", filter === entry.id && "vnt-home-workspace-chosen")}
              aria-pressed={filter === entry.id} onClick={() => onFilter(entry.id)}>
              {entry.color && <span className="vnt-home-swatch" style={{ background: entry.color }} aria-hidden="true" />}
              <span className="vnt-home-workspace-name">{entry.name}</span>
              <span className="vnt-home-count">{entry.count}</span>
            </button>
          </li>
        ))}
      </ul>
      <p className="vnt-home-note">{t("home.localCatalogueNote")}</p>
    </aside>
  );
}
