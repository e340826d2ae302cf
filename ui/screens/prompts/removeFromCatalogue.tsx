// Removing a repository from the catalogue: asked in the action bar in the danger tone, and the
// only prompt that calls the back end itself. The folder and its history are never touched.
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import type { Repository } from "../../bridge/records";
import { appDataStore, navigationStore } from "../../stores";
import { translate } from "../../text";
import { actionBarStore, type ActionBarStore } from "../../kit/elements/actionBarStore";
import { showToast } from "../../kit/elements/toastStore";

export function promptRemoveFromCatalogue(repository: Pick<Repository, "id" | "displayName" | "pathAlias">, client: CoreClient,
  bar: ActionBarStore = actionBarStore) {
  const name = repository.displayName;
  bar.getState().open({
    kind: "prompt",
    tone: "danger",
    message: translate("home.removeFromCatalogueMessage", { name }),
    detail: translate("home.removeFromCatalogueDetail", { path: repository.pathAlias }),
    confirmLabel: translate("intake.removeEntry"),
    ownerId: `remove-${repository.id}`,
    onConfirm: async () => {
      try {
        await client.removeRepositoryFromCatalogue(repository.id);
      } catch (error) {
        throw new Error(translate("home.removeFromCatalogueFailed", { reason: errorText(error, translate("intake.somethingWentWrong")) }));
      }
      await appDataStore.getState().reloadCatalogue(client).catch(() => undefined);
      navigationStore.getState().closeRepoTab(repository.id);
      showToast(translate("intake.removedToast", { name }), { tone: "success" });
    },
  });
}
