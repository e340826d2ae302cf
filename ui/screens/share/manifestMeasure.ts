// The measurement of a draft on the reviewed commit: one "share_preview_manifest" 300 ms after
// the last change of commit or rules, only the latest generation's answer taken, and the user's
// acknowledgements of advisory findings kept under the stamp they were given for.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ShareManifestPreview, ShareManifestRequest } from "../../bridge/records";
import { errorText } from "../../bridge/errors";
import { translate } from "../../text";
import { acknowledgementStamp, MANIFEST_SAMPLE_LIMIT, MEASURE_DELAY_MS, rulesKey, type MeasureState } from "./manifest";
import { EMPTY_DRAFT, type RuleDraft } from "./rules";

export interface ManifestClient {
  sharePreviewManifest(orgId: string, repoId: string, request: ShareManifestRequest): Promise<ShareManifestPreview>;
}

export interface MeasureTarget { orgId: string; repositoryId: string; sourceOid: string | null; draft: RuleDraft }

export interface MeasureSnapshot {
  rulesKey: string;
  // The measurement of the current commit and rules, or null.
  preview: MeasureState | null;
  previewValue: ShareManifestPreview | null;
  acknowledged: ReadonlySet<string>;
}

interface Held {
  key: string;
  sourceOid: string | null;
  measured: MeasureState | null;
  acknowledgements: { stamp: string; digests: ReadonlySet<string> } | null;
}

const NONE: ReadonlySet<string> = new Set();

// What the page shows of the held state: only what belongs to the current commit and rules.
function snapshotOf({ key, sourceOid, measured, acknowledgements }: Held): MeasureSnapshot {
  const preview = measured && sourceOid !== null && measured.sourceOid === sourceOid && measured.rulesKey === key ? measured : null;
  const previewValue = preview?.status === "ready" ? preview.value : null;
  const stamp = previewValue ? acknowledgementStamp(previewValue.sourceOid, key, previewValue.findingsDigest) : null;
  const acknowledged = stamp !== null && acknowledgements?.stamp === stamp ? acknowledgements.digests : NONE;
  return { rulesKey: key, preview, previewValue, acknowledged };
}

export class ShareManifestMeasure {
  private readonly held: StoreApi<Held> = createStore<Held>()(() => ({ key: "", sourceOid: null, measured: null, acknowledgements: null }));
  private target: MeasureTarget = { orgId: "", repositoryId: "", sourceOid: null, draft: EMPTY_DRAFT };
  private timer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private disposed = false;
  private last: { held: Held; snapshot: MeasureSnapshot } | null = null;

  constructor(private readonly client: ManifestClient) {}

  subscribe = (listener: () => void) => this.held.subscribe(listener);

  // The same object while the held state is unchanged, as a React store read needs.
  snapshot = (): MeasureSnapshot => {
    const held = this.held.getState();
    if (this.last?.held !== held) this.last = { held, snapshot: snapshotOf(held) };
    return this.last.snapshot;
  };

  update(target: MeasureTarget) {
    const key = rulesKey(target.draft.rules);
    const before = this.target;
    this.target = target;
    const moved = key !== this.held.getState().key || target.sourceOid !== before.sourceOid
      || target.orgId !== before.orgId || target.repositoryId !== before.repositoryId;
    if (!moved || this.disposed) return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    // What was measured before is dropped even when the same commit and rules come back (the
    // branch-add dialog's commit after a fresh review): shown until the new measurement starts,
    // it would offer a confirmation that the measurement then withdraws.
    this.held.setState({ key, sourceOid: target.sourceOid, measured: null });
    // Nothing is measured without a commit or rules; an answer still on its way is for others.
    if (target.sourceOid === null || key === "") {
      this.generation += 1;
      return;
    }
    this.timer = setTimeout(() => this.measure(), MEASURE_DELAY_MS);
  }

  acknowledge = (subjectDigest: string) => {
    const { previewValue, rulesKey: key } = this.snapshot();
    if (!previewValue || previewValue.findingsDigest === "") return;
    const stamp = acknowledgementStamp(previewValue.sourceOid, key, previewValue.findingsDigest);
    const before = this.held.getState().acknowledgements;
    const digests = new Set(before?.stamp === stamp ? before.digests : []);
    digests.add(subjectDigest);
    this.held.setState({ acknowledgements: { stamp, digests } });
  };

  dispose() {
    this.disposed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private measure() {
    this.timer = null;
    const { orgId, repositoryId, sourceOid, draft } = this.target;
    if (sourceOid === null || this.disposed) return;
    const { key } = this.held.getState();
    const generation = (this.generation += 1);
    this.held.setState({ measured: { status: "loading", sourceOid, rulesKey: key } });
    const rules = draft.rules.map(({ path, kind, isDir }) => ({ path, kind, isDir }));
    const latest = () => !this.disposed && generation === this.generation;
    this.client.sharePreviewManifest(orgId, repositoryId, { sourceOid, rules, sampleLimit: MANIFEST_SAMPLE_LIMIT }).then(
      (value) => { if (latest()) this.held.setState({ measured: { status: "ready", sourceOid, rulesKey: key, value } }); },
      (error: unknown) => {
        if (!latest()) return;
        this.held.setState({ measured: { status: "failed", sourceOid, rulesKey: key, message: errorText(error, translate("share.wizard.previewFailed")) } });
      });
  }
}
