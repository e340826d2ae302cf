// One dialog with three tabs that bring repositories into the catalogue: open a folder, create
// a repository, or discover those under a folder. Closing it in any way starts every tab afresh.
import { useState } from "react";
import type { AddRepoTab } from "../../stores/navigation";
import { navigationStore, useNavigation } from "../../stores";
import { DialogFrame } from "../../kit/elements/Dialog";
import { TabsContent, TabsList, TabsRoot, TabsTrigger } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { CreateTab } from "./CreateTab";
import { DiscoverTab } from "./DiscoverTab";
import { useFolderPicker } from "./folderPicker";
import { OpenTab } from "./OpenTab";

export function AddRepositoryDialog() {
  const client = useCoreClient();
  const tab = useNavigation((s) => s.addRepoTab);
  const [generation, setGeneration] = useState(0);
  const [busy, setBusy] = useState(false);
  const picker = useFolderPicker<AddRepoTab>(client.pickDirectory);
  const close = () => {
    picker.supersede();
    navigationStore.getState().setAddRepoTab(null);
    setBusy(false);
    setGeneration((n) => n + 1);
  };
  const switchTo = (next: string) => {
    picker.supersede();
    navigationStore.getState().setAddRepoTab(next as AddRepoTab);
  };
  const shared = { picker, onClose: close, onBusy: setBusy };
  return (
    <DialogFrame open={tab !== null} onOpenChange={(open) => { if (!open) close(); }} size="lg" busy={busy}
      title="Add repository"
      description="Open a repository already on this machine, create a new one, or discover repositories under a folder.">
      <TabsRoot value={tab ?? "open"} onValueChange={switchTo} key={generation}>
        <TabsList aria-label="Add repository">
          <TabsTrigger value="open">Open</TabsTrigger>
          <TabsTrigger value="create">Create</TabsTrigger>
          <TabsTrigger value="discover">Discover</TabsTrigger>
        </TabsList>
        <TabsContent value="open" forceMount hidden={tab !== "open"}><OpenTab {...shared} /></TabsContent>
        <TabsContent value="create" forceMount hidden={tab !== "create"}><CreateTab {...shared} shown={tab === "create"} /></TabsContent>
        <TabsContent value="discover" forceMount hidden={tab !== "discover"}><DiscoverTab {...shared} /></TabsContent>
      </TabsRoot>
    </DialogFrame>
  );
}
