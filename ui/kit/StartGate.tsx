// The start gate: the page works only inside the desktop shell. There it makes a fresh client
// inside an error boundary, waits for the back end to be ready and mounts the shell; a failure
// of either shows its screen with "Try again", which starts over with a new client.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { CoreClient, shellBridge } from "../bridge";
import { StartingView } from "../pages/StartingView";
import { translate } from "../text";
import { ErrorBoundary } from "./ErrorBoundary";

const CoreClientContext = createContext<CoreClient | null>(null);

export function useCoreClient(): CoreClient {
  const client = useContext(CoreClientContext);
  if (!client) throw new Error("useCoreClient outside the start gate");
  return client;
}

// launch_ready is called once per page, whatever happens to the root: the splash always closes.
let launchFinished = false;
export function finishLaunchOnce(client: Pick<CoreClient, "finishLaunch">) {
  if (launchFinished) return;
  launchFinished = true;
  client.finishLaunch().catch(() => undefined);
}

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

const RetryButton = ({ onRetry }: { onRetry(): void }) => (
  <button type="button" className="vnt-button vnt-button-primary vnt-button-md" onClick={onRetry}>{translate("startup.retryCore")}</button>
);

// A client of its own for each attempt, ended with it.
function ClientScope({ onRetry, children }: { onRetry(): void; children: ReactNode }) {
  const [client, setClient] = useState<CoreClient | null>(null);
  const [unreachable, setUnreachable] = useState<Error | null>(null);
  useEffect(() => {
    const bridge = shellBridge();
    let made: CoreClient;
    try {
      if (!bridge) throw new Error("the desktop shell's bridge is missing");
      made = new CoreClient(bridge);
    } catch (cause) {
      setUnreachable(new Error("The Vantorel desktop core could not be reached. The application will not fall back to demonstration data.", { cause }));
      return;
    }
    setClient(made);
    return () => made.dispose();
  }, []);
  // The boundary around shows its screen.
  if (unreachable) throw unreachable;
  if (!client) return <StartingView />;
  return <ReadinessGate client={client} onRetry={onRetry}>{children}</ReadinessGate>;
}

function ReadinessGate({ client, onRetry, children }: { client: CoreClient; onRetry(): void; children: ReactNode }) {
  const [stage, setStage] = useState<"checking" | "ready" | "failed">("checking");
  useEffect(() => {
    let current = true;
    client.ready().then(
      () => { if (current) setStage("ready"); },
      () => {
        finishLaunchOnce(client);
        if (current) setStage("failed");
      });
    return () => { current = false; };
  }, [client]);
  if (stage === "failed") {
    return <GateMessage title={translate("startup.coreFailedTitle")} body={translate("startup.coreFailedBody")}
      action={<RetryButton onRetry={onRetry} />} />;
  }
  if (stage === "checking") return <StartingView />;
  return <CoreClientContext.Provider value={client}>{children}</CoreClientContext.Provider>;
}

export function StartGate({ children }: { children?: ReactNode }) {
  const [stage, setStage] = useState<"checking" | "no-shell" | "desktop">("checking");
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    const tick = setTimeout(() => setStage(shellBridge() ? "desktop" : "no-shell"), 0);
    return () => clearTimeout(tick);
  }, []);
  if (stage === "checking") return <StartingView />;
  if (stage === "no-shell") {
    return <GateMessage title={translate("startup.desktopRequiredTitle")} body={translate("startup.desktopRequiredBody")} />;
  }
  const retry = () => setAttempt((n) => n + 1);
  return (
    <ErrorBoundary key={attempt} fallback={<GateMessage title={translate("startup.shellFailedTitle")}
      body={translate("startup.shellFailedBody")} action={<RetryButton onRetry={retry} />} />}>
      <ClientScope onRetry={retry}>{children ?? <StartingView />}</ClientScope>
    </ErrorBoundary>
  );
}
