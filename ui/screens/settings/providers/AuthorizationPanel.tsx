// The running authorization's panel: its progress, "Continue in browser" while pending,
// "Stop waiting" while active, and the error line of a flow that did not connect.
import type { StoreApi } from "zustand";
import { Button } from "../../../kit/elements/Button";
import { Spinner } from "../../../kit/elements/Feedback";
import { useText } from "../../../kit/TextLookup";
import { panelView } from "./authorizationFlow";
import type { AuthorizationState, ProvidersState } from "./providersController";

export function AuthorizationPanel({ authorization, controller }: { authorization: AuthorizationState; controller: StoreApi<ProvidersState> }) {
  const t = useText();
  const view = panelView(authorization);
  const state = controller.getState();
  return (
    <div className="vnt-provider-auth" role="group" aria-label={t("providers.authorizeTitle")}>
      {view.progressKey && <p role="status" className="vnt-provider-auth-line"><Spinner inline />{t(view.progressKey)}</p>}
      {view.connected && <p role="status" className="vnt-providers-success">{t("providers.connectionReady")}</p>}
      {(view.continueOffered || view.stopOffered) && (
        <div className="vnt-provider-auth-actions">
          {view.continueOffered && (
            <Button size="sm" loading={authorization.reopening} onClick={() => void state.continueInBrowser()}>
              {t(authorization.reopening ? "providers.openingBrowser" : "providers.openAuthorization")}
            </Button>
          )}
          {view.stopOffered && <Button size="sm" variant="ghost" tooltip={t("providers.stopWaitingHint")} onClick={state.stopWaiting}>{t("providers.stopWaiting")}</Button>}
        </div>
      )}
      {view.error && <p role="alert" className="vnt-providers-error">{"key" in view.error ? t(view.error.key) : view.error.text}</p>}
    </div>
  );
}
