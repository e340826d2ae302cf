// The file actions of every file list (open, edit, reveal, copy names and paths), drawn inside a
// context menu or a drop-down menu. Opening the menu prepares the file's location; until it is
// read the location is unknown and the items that need it stay disabled.
import { ContextMenu as CM } from "radix-ui";
import type { FileLocation } from "../../kit/lists/fileLocation";
import type { useFileLocation } from "../../kit/lists/useFileLocation";
import { pagePlatform } from "../../kit/platform";
import { ContextMenuItem } from "../../kit/primitives/Kit";
import { MenuItem, MenuSeparator } from "../../kit/primitives/Menu";
import { useText } from "../../kit/TextLookup";

type Location = FileLocation & Partial<{ exists: boolean; editorAvailable: boolean }>;
export type FileActions = ReturnType<typeof useFileLocation>;

const REVEAL_KEY = { macos: "contextMenu.revealInFinder", windows: "contextMenu.revealInExplorer", linux: "contextMenu.revealInFileManager" };

export function FileActionsMenu({ actions, kind }: { actions: FileActions; kind: "context" | "dropdown" }) {
  const t = useText();
  const Item = kind === "context" ? ContextMenuItem : MenuItem;
  const separator = kind === "context" ? <CM.Separator className="vnt-menu-separator" /> : <MenuSeparator />;
  const location = actions.location as Location | null;
  const unknown = actions.loading || !location;
  const inWorkTree = unknown || location?.exists !== false;
  return (
    <>
      {inWorkTree && (
        <>
          <Item disabled={unknown} onSelect={() => void actions.openFile()}>{t("contextMenu.openFile")}</Item>
          {location?.editorAvailable && <Item onSelect={() => void actions.openInEditor()}>{t("contextMenu.openInEditor")}</Item>}
          <Item disabled={unknown} onSelect={() => void actions.reveal()}>{t(REVEAL_KEY[pagePlatform()])}</Item>
          {separator}
        </>
      )}
      <Item onSelect={() => actions.copyName()}>{t("contextMenu.copyFileName")}</Item>
      <Item onSelect={() => actions.copyRelativePath()}>{t("contextMenu.copyRelativePath")}</Item>
      <Item disabled={unknown} onSelect={() => actions.copyAbsolutePath()}>{t("contextMenu.copyAbsolutePath")}</Item>
    </>
  );
}
