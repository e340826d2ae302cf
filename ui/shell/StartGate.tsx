// The start gate: the page works only inside the desktop shell; there it makes the one client,
// waits for the back end to be ready and tells the shell the main view can be shown.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { CoreClient, shellBridge } from "../bridge";
import { StartingView } from "../pages/StartingView";

const CoreClientContext = createContext<CoreClient | null>(null);

export function useCoreClient(): CoreClient {
  const client = useContext(CoreClientContext);
  if (!client) throw new Error("useCoreClient outside the start gate");
  return client;
}

type Gate =
  | { stage: "checking" } | { stage: "no-shell" } | { stage: "starting" } | { stage: "ready" } | { stage: "failed" }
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
    client.ready().then(
      () => { if (current) { setGate({ stage: "ready" }); finish(); } },
      () => { if (current) { setGate({ stage: "failed" }); finish(); } },
    );
    return () => { current = false; };
  }, [client, attempt]);

  // The error boundary above the gate shows its failure screen.
  if (gate.stage === "unreachable") throw gate.error;
  switch (gate.stage) {
    case "no-shell":
      return <GateMessage title="The Vantorel desktop app is required"
        body="This interface only works with the installed desktop application, so it cannot show demonstration repositories in a browser." />;
    case "failed":
      return <GateMessage title="The local Git engine could not start"
        body="Vantorel did not open a repository or use demo data. Check the desktop installation, then try again."
        action={<button type="button" onClick={() => setAttempt((n) => n + 1)}>Try again</button>} />;
    case "ready":
      return <CoreClientContext.Provider value={client}>{children ?? <StartingView />}</CoreClientContext.Provider>;
    default:
      return <StartingView />;
  }
}
