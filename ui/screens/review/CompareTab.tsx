// The compare tab: the references read once per repository, two selects with their defaults,
// "Compare", and the comparison's result. Nothing here changes the repository.
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { CompareSummary, Reference } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { Spinner } from "../../kit/elements/Feedback";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { useAppData } from "../../stores";
import { ComparisonResult } from "./ComparisonResult";
import { ReviewSkeleton } from "./ReviewSkeleton";
import { chosenRefs, comparableRefs, refCandidates, refShortName } from "./reviewModel";

type RefsRead = { state: "loading" } | { state: "failed" } | { state: "ready"; refs: Reference[] };
// Each comparison remembers the refs it was made for: once either differs it is dropped.
type Comparison = { base: string; head: string } & (
  | { state: "none" } | { state: "running" } | { state: "failed"; text: string } | { state: "ready"; result: CompareSummary });
const NONE: Comparison = { state: "none", base: "", head: "" };

export function CompareTab({ repositoryId }: { repositoryId: string }) {
  const t = useText();
  const client = useCoreClient();
  const status = useAppData((s) => s.statusByRepo[repositoryId]);
  const [refs, setRefs] = useState<RefsRead>({ state: "loading" });
  const [chosen, setChosen] = useState({ base: "", head: "" });
  const [made, setComparison] = useState<Comparison>(NONE);
  const generation = useRef(0);

  useEffect(() => {
    let current = true;
    client.getRefs(repositoryId).then(
      (found) => { if (current) setRefs({ state: "ready", refs: comparableRefs(found) }); },
      () => { if (current) setRefs({ state: "failed" }); });
    return () => { current = false; generation.current += 1; };
  }, [client, repositoryId]);

  const kept = refs.state === "ready" ? refs.refs : null;
  const candidates = useMemo(() => (kept ? refCandidates(kept, status) : []), [kept, status]);
  const { base, head } = chosenRefs(candidates, status, chosen);
  const comparison = made.base === base && made.head === head ? made : NONE;

  if (refs.state === "loading") return <ReviewSkeleton bars={3} />;
  if (refs.state === "failed") return <EmptyState title={t("review.refsUnavailableTitle")} body={t("review.refsUnavailableBody")} />;
  if (refs.refs.length === 0) return <EmptyState title={t("review.noComparableRefsTitle")} body={t("review.noComparableRefsBody")} />;

  const running = comparison.state === "running";
  const choose = (which: "base" | "head", value: string) => {
    generation.current += 1;
    setChosen({ base, head, [which]: value });
    setComparison(NONE);
  };
  const compare = async () => {
    if (running || !base || !head) return;
    const mine = ++generation.current;
    setComparison({ state: "running", base, head });
    try {
      const result = await client.compareRefs(repositoryId, base, head);
      if (mine === generation.current) setComparison({ state: "ready", result, base, head });
    } catch (error) {
      if (mine === generation.current) setComparison({ state: "failed", text: errorText(error, t("review.comparisonFailed")), base, head });
    }
  };
  const select = (which: "base" | "head", labelKey: string, value: string) => (
    <label className="vnt-review-ref">
      <span className="vnt-review-ref-label">{t(labelKey)}</span>
      <SelectRoot value={value} onValueChange={(next) => choose(which, next)}>
        <SelectTrigger aria-label={t(labelKey)} className="vnt-review-ref-trigger">
          <SelectValue placeholder={t("review.selectRef")} />
        </SelectTrigger>
        <SelectContent>
          {candidates.map((ref) => <SelectItem key={ref.name} value={ref.name}>{refShortName(ref)}</SelectItem>)}
        </SelectContent>
      </SelectRoot>
    </label>
  );
  const shortOf = (name: string) => refShortName(candidates.find((ref) => ref.name === name) ?? { name, shortName: "" });
  return (
    <div className="vnt-review-compare">
      <div className="vnt-review-refs">
        {select("base", "review.baseRef", base)}
        <span className="vnt-review-arrow" aria-hidden="true">→</span>
        {select("head", "review.headRef", head)}
        {/* Busy but not disabled, so that the focus stays on it while the comparison runs. */}
        <Button variant="primary" aria-busy={running || undefined} disabled={!base || !head} onClick={() => void compare()}>
          {running && <Spinner inline />}{t("review.compareAction")}
        </Button>
      </div>
      {comparison.state === "failed" && <Callout tone="danger">{comparison.text}</Callout>}
      {(comparison.state === "none" || comparison.state === "failed") && (
        <EmptyState title={t("review.comparisonReadyTitle")} body={t("review.comparisonReadyBody")} />
      )}
      {running && <ReviewSkeleton bars={4} label={t("review.comparisonRunning")} />}
      {comparison.state === "ready" && (
        <ComparisonResult repositoryId={repositoryId} result={comparison.result} base={base} head={head}
          baseLabel={shortOf(base)} headLabel={shortOf(head)} />
      )}
    </div>
  );
}
