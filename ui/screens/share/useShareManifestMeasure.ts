// The measurement of a draft as a screen reads it: the current measurement, the
// acknowledgements, the access summary and the content blockers.
import { useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { ShareManifestPreview } from "../../bridge/records";
import { useCoreClient } from "../../kit/StartGate";
import { accessSummary, contentBlockers, type Blocker, type MeasureState, type ShareAccessSummary } from "./manifest";
import { ShareManifestMeasure, type ManifestClient } from "./manifestMeasure";
import type { RuleDraft } from "./rules";

export interface ManifestMeasurement {
  rulesKey: string;
  preview: MeasureState | null;
  previewValue: ShareManifestPreview | null;
  acknowledged: ReadonlySet<string>;
  acknowledge(subjectDigest: string): void;
  access: ShareAccessSummary;
  contentBlockers: Blocker[];
}

export function useShareManifestMeasure(orgId: string, repositoryId: string, sourceOid: string | null, draft: RuleDraft): ManifestMeasurement {
  const client: ManifestClient = useCoreClient();
  const [measure] = useState(() => new ShareManifestMeasure(client));
  useEffect(() => () => measure.dispose(), [measure]);
  // Before paint, so that no frame shows a measurement of other rules.
  useLayoutEffect(() => { measure.update({ orgId, repositoryId, sourceOid, draft }); }, [measure, orgId, repositoryId, sourceOid, draft]);
  const snapshot = useSyncExternalStore(measure.subscribe, measure.snapshot);
  const access = useMemo(() => accessSummary(draft, snapshot.previewValue), [draft, snapshot.previewValue]);
  const blockers = useMemo(() => contentBlockers(draft, snapshot.preview), [draft, snapshot.preview]);
  return { ...snapshot, acknowledge: measure.acknowledge, access, contentBlockers: blockers };
}
