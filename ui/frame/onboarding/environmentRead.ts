// The start-up read of the Git environment, shared by the gate and the tour: the report takes
// several Git runs, so the page asks for it once per client. Re-checks read afresh.
import type { CoreClient } from "../../bridge/client";
import type { EnvironmentReport } from "../../bridge/records";

const firstReads = new WeakMap<object, Promise<EnvironmentReport>>();

export function firstEnvironmentRead(client: Pick<CoreClient, "getEnvironment">): Promise<EnvironmentReport> {
  let read = firstReads.get(client);
  if (!read) {
    read = client.getEnvironment();
    firstReads.set(client, read);
  }
  return read;
}
