// "Open in Terminal" for the active repository, busy while it runs, its failure shown below it.
import { Terminal } from "lucide-react";
import { useState } from "react";
import { errorText } from "../../bridge/errors";
import { Button } from "../../kit/elements/Button";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";

export function TerminalButton({ repositoryId }: { repositoryId: string }) {
  const t = useText();
  const client = useCoreClient();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const run = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await client.openRepositoryInTerminal(repositoryId);
    } catch (error) {
      setFailure(`${t("panel.terminalOpenFailed")} ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <Button size="sm" loading={busy} onClick={() => void run()}><Terminal aria-hidden="true" className="vnt-icon-sm" />{t("panel.openTerminal")}</Button>
      {failure && <p className="vnt-field-error" role="alert">{failure}</p>}
    </>
  );
}
