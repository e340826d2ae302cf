// Shown for a failure the operating system refused (a folder's permissions, a locked keyring):
// what to check, and "Try again". Nothing here opens system settings; there are none to open
// for this on this platform.
import { describeError, isPermissionError } from "../../bridge/errors";
import { translate } from "../../text";
import { Button } from "./Button";
import { Callout } from "./Callout";

export function PermissionRecoveryPanel({ error, onRetry }: { error: unknown; onRetry(): void }) {
  if (!isPermissionError(describeError(error))) return null;
  return (
    <Callout tone="warning">
      <p>{translate("identity.permissionRecoveryBody")}</p>
      <Button size="sm" onClick={onRetry}>{translate("startup.retryCore")}</Button>
    </Callout>
  );
}
