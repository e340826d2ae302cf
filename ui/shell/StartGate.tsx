// The start gate: the page works only inside the desktop shell; there it makes the one client,
// waits for the back end to be ready, loads the catalogue and the saved tabs, and tells the shell
// the main view can be shown.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { CoreClient, shellBridge } from "../bridge";
import { StartingView } from "../pages/StartingView";
import { appDataStore } from "../stores";
import { translate } from "../text";

const CoreClientContext = createContext<CoreClient | null>(null);

export function useCoreClient(): CoreClient {
  const client = useContext(CoreClientContext);
  if (!client) throw new Error("useCoreClient outside the start gate");
  return client;
}

type Gate =
  | { stage: "checking" } | { stage: "no-shell" } | { stage: "starting" } | { stage: "ready" } | { stage: "failed" }
  | { stage: "catalogue-failed" }
  | { stage: "unreachable"; error: Error };

function GateMessage({ title, body, action }: { title: string; body: string; action?: ReactNode }) {
  return (
    <div className="vantorel-starting-view" role="alert">
      <div className="vantorel-starting-column">
        <h1 className="vantorel-starting-title">{title}</h1>
        <p className="vantorel-starting-body">{body}</p>
        {action}
      </div>
    </div>
  );
}

let pageClient: CoreClient | undefined;
let disposeTimer: ReturnType<typeof setTimeout> | undefined;
// launch_ready is called once per page, whatever happens to the root.
let launchFinished = false;

// One client per page: a root that unmounts and mounts again at once keeps its subscriptions.
function acquireClient(): CoreClient {
  clearTimeout(disposeTimer);
  if (pageClient) return pageClient;
  const bridge = shellBridge();
  if (!bridge) throw new Error("the desktop shell's bridge is missing");
  try {
    pageClient = new CoreClient(bridge);
  } catch (cause) {
    throw new Error("The Vantorel desktop core could not be reached. The application will not fall back to demonstration data.", { cause });
  }
  return pageClient;
}

function releaseClient() {
  disposeTimer = setTimeout(() => {
    pageClient?.dispose();
    pageClient = undefined;
  }, 0);
}

export function StartGate({ children }: { children?: ReactNode }) {
  const [gate, setGate] = useState<Gate>({ stage: "checking" });
  const [attempt, setAttempt] = useState(0);
  const [client, setClient] = useState<CoreClient | null>(null);

  useEffect(() => {
    // A root mounted again at once keeps the page's client.
    if (pageClient) {
      setClient(acquireClient());
      return;
    }
    const tick = setTimeout(() => {
      if (!shellBridge()) {
        setGate({ stage: "no-shell" });
        return;
      }
      try {
        setClient(acquireClient());
      } catch (error) {
        setGate({ stage: "unreachable", error: error as Error });
      }
    }, 0);
    return () => clearTimeout(tick);
  }, []);

  useEffect(() => {
    if (!client) return;
    return releaseClient;
  }, [client]);

  useEffect(() => {
    if (!client) return;
    let current = true;
    setGate({ stage: "starting" });
    const finish = () => {
      if (launchFinished) return;
      launchFinished = true;
      client.finishLaunch().catch(() => undefined);
    };
    // launch_ready follows the catalogue, loaded or failed; or a readiness probe that failed.
    client.ready().then(
      () => appDataStore.getState().bootstrap(client).then(
        () => { if (current) setGate({ stage: "ready" }); finish(); },
        (error: unknown) => {
          console.error("[vantorel] the repository catalogue could not be loaded:", error);
          if (current) setGate({ stage: "catalogue-failed" });
          finish();
        }),
      () => { if (current) setGate({ stage: "failed" }); finish(); },
    );
    return () => { current = false; };
  }, [client, attempt]);

  // The error boundary above the gate shows its failure screen.
  if (gate.stage === "unreachable") throw gate.error;
  switch (gate.stage) {
    case "no-shell":
      return <GateMessage title={translate("startup.desktopRequiredTitle")} body={translate("startup.desktopRequiredBody")} />;
    case "failed":
      return <GateMessage title={translate("startup.coreFailedTitle")} body={translate("startup.coreFailedBody")}
        action={<button type="button" onClick={() => setAttempt((n) => n + 1)}>{translate("startup.retryCore")}</button>} />;
    case "catalogue-failed":
      return <GateMessage title={translate("startup.catalogueFailedTitle")} body={translate("startup.catalogueFailedBody")}
        action={<button type="button" onClick={() => {
          appDataStore.setState({ ready: false });
          setAttempt((n) => n + 1);
        }}>{translate("startup.retryCore")}</button>} />;
    case "ready":
      return <CoreClientContext.Provider value={client}>{children ?? <StartingView />}</CoreClientContext.Provider>;
    default:
      return <StartingView />;
  }
}
