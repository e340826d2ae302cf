// A prompt in the action bar whose confirmation hands its request to the operation preview.
import { navigationStore } from "../../stores";
import { actionBarStore, showActionBar } from "../../kit/elements/actionBarStore";
import type { PromptSpec } from "./requests";

export function openPrompt(repositoryId: string, spec: PromptSpec) {
  showActionBar({
    kind: "prompt", tone: "neutral", message: spec.message, confirmLabel: spec.confirmLabel, fields: spec.fields,
    onConfirm: (values) => {
      // The prompt gives way before the preview plans, so the preview's own bar can open.
      actionBarStore.getState().close();
      navigationStore.getState().openPreview({ repositoryId, ...spec.request(values) });
    },
  });
}
