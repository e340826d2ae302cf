// One line's text: highlighted (every token text escaped by the highlighter), split into word
// marks when it has them, or the placeholder for a line too long to draw.
import { memo } from "react";
import { useText } from "../../../kit/TextLookup";
import { isLongLine } from "./diffRows";
import { highlightCode } from "./highlight";
import type { WordSegment } from "./wordDiff";

export const DiffCode = memo(function DiffCode({ text, language, segments }: {
  text: string; language: string | undefined; segments: WordSegment[] | null;
}) {
  const t = useText();
  if (isLongLine(text)) {
    return <span className="vnt-diff-long" title={t("work.surface.diff.lineTooLongTitle")}>
      {t("work.surface.diff.lineTooLong", { count: text.length })}</span>;
  }
  if (!segments) return <span dangerouslySetInnerHTML={{ __html: highlightCode(text, language) }} />;
  return (
    <>
      {segments.map((segment, i) => (
        <span key={i} className={segment.changed ? "vnt-diff-word" : undefined}
          dangerouslySetInnerHTML={{ __html: highlightCode(segment.text, language) }} />
      ))}
    </>
  );
});
