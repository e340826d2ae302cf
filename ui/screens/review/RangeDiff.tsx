// One changed file's exact range diff between the compared refs, read with the diff options of
// the preferences, with the layout switch and the shared diff viewer.
import { Columns2, FoldVertical, Rows3 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { EmptyState } from "../../kit/elements/Callout";
import { ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { displayOptions } from "../history/diff/diffPreferences";
import { DIFF_LAYOUTS, showsFullContextNotice } from "../history/diff/diffRows";
import { DiffViewer } from "../history/diff/DiffViewer";
import { useDiffPreferences } from "../history/diff/useDiffPreferences";
import { createRangeDiffReader, rangeDiffBody, type RangeDiffState } from "./rangeDiffReads";
import { ReviewSkeleton } from "./ReviewSkeleton";

const LAYOUTS = {
  "side-by-side": { key: "work.diffSplit", Icon: Columns2 },
  unified: { key: "work.diffUnified", Icon: Rows3 },
  compact: { key: "work.diffCompact", Icon: FoldVertical },
} as const;

export function RangeDiff({ repositoryId, base, head, path }: { repositoryId: string; base: string; head: string; path: string }) {
  const t = useText();
  const client = useCoreClient();
  const preferences = useDiffPreferences();
  const [state, setState] = useState<RangeDiffState>({ kind: "loading" });
  const reader = useMemo(() => createRangeDiffReader(
    (r) => client.getComparisonDiff(r.repositoryId, r.base, r.head, r.path, r.options), setState), [client]);
  const { whitespace, contextLines } = displayOptions(preferences);

  useEffect(() => {
    reader.request({ repositoryId, base, head, path, options: { whitespace, contextLines } });
  }, [reader, repositoryId, base, head, path, whitespace, contextLines]);
  useEffect(() => () => reader.cancel(), [reader]);

  const body = rangeDiffBody(state);
  let content;
  if (body === "loading") content = <ReviewSkeleton bars={3} />;
  else if (body === "failed") content = <EmptyState title={t("review.diffUnavailableTitle")} body={t("review.diffUnavailableBody")} />;
  else if (body === "binary") content = <EmptyState title={t("review.binaryDiffTitle")} body={t("review.binaryDiffBody")} />;
  else if (body === "too-large") content = <EmptyState title={t("review.diffTooLargeTitle")} body={t("review.diffTooLargeBody")} />;
  else if (state.kind === "ready") {
    const diff = state.diff;
    content = (
      <>
        <div className="vnt-review-diff-header">
          <span className="vnt-review-diff-path vnt-mono" title={path}>{path}</span>
          <ToggleGroup value={preferences.view} label={t("settings.diff.viewMode")} onValueChange={(v) => {
            const layout = DIFF_LAYOUTS.find((l) => l === v);
            if (layout) void preferences.setView(layout);
          }}>
            {DIFF_LAYOUTS.map((layout) => {
              const { key, Icon } = LAYOUTS[layout];
              return (
                <Tooltip key={layout} content={t(key)}>
                  <ToggleItem value={layout} aria-label={t(key)}><Icon aria-hidden="true" className="vnt-icon-sm" /></ToggleItem>
                </Tooltip>
              );
            })}
          </ToggleGroup>
        </div>
        {body === "no-hunks"
          ? <EmptyState title={t("review.noTextDiffTitle")} body={t("review.noTextDiffBody")} />
          : (
            <>
              {showsFullContextNotice(diff, preferences.view) && <p className="vnt-diff-notice">{t("work.surface.diff.fullContextUnavailable")}</p>}
              <DiffViewer diff={diff} layout={preferences.view} />
            </>
          )}
      </>
    );
  }
  return <section className="vnt-review-diff" aria-label={t("review.rangeDiff", { path })}>{content}</section>;
}
