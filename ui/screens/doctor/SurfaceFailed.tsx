// A tab's own read that failed: its error and a way to read again, never an empty list.
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { useText } from "../../kit/TextLookup";

export function SurfaceFailed({ text, onRetry }: { text: string; onRetry(): void }) {
  const t = useText();
  return (
    <Callout tone="danger" title={text}>
      <Button size="sm" onClick={onRetry}>{t("common.retry")}</Button>
    </Callout>
  );
}
