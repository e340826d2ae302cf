// The review tabs' loading state: a few placeholder bars, announced as loading.
import { PlaceholderBlock } from "../../kit/elements/Feedback";
import { useText } from "../../kit/TextLookup";

export function ReviewSkeleton({ bars, label }: { bars: number; label?: string }) {
  const t = useText();
  return (
    <div className="vnt-review-skeleton" role="status" aria-label={label ?? t("common.loading")}>
      {Array.from({ length: bars }, (_, i) => <PlaceholderBlock key={i} className="vnt-review-skeleton-bar" />)}
    </div>
  );
}
