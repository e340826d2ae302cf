// "Run health scan": busy while the scan and the report's reload run; a failure says why.
import { RefreshCw } from "lucide-react";
import { Button } from "../../kit/elements/Button";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore } from "../../stores";
import { scanAndReload, useScans } from "./scan";

export function ScanButton({ repositoryId }: { repositoryId: string }) {
  const t = useText();
  const client = useCoreClient();
  const scanning = useScans((s) => s.scanning[repositoryId] === true);
  const failure = useScans((s) => s.failures[repositoryId] ?? null);
  return (
    <span className="vnt-doctor-scan">
      <Button variant="primary" size="sm" loading={scanning}
        onClick={() => void scanAndReload(client, appDataStore.getState(), repositoryId)}>
        {!scanning && <RefreshCw aria-hidden="true" className="vnt-icon-sm" />}
        {t(scanning ? "doctor.scanning" : "doctor.runScan")}
      </Button>
      {failure && !scanning && <span className="vnt-field-error" role="alert">{t("doctor.scanFailed", { reason: failure })}</span>}
    </span>
  );
}
