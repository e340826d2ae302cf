// A text whose `backquoted` parts are commands or names: those parts drawn as code, the
// backquotes themselves left out. A lone backquote stays as it is.
import { Fragment } from "react";

export type Span = { code: boolean; text: string };

export function codeSpans(text: string): Span[] {
  const parts = text.split("`");
  // An even count of parts means one backquote has no partner: the last one is kept as text.
  const closed = parts.length % 2 === 1 ? parts : [...parts.slice(0, -2), `${parts.at(-2)}\`${parts.at(-1)}`];
  return closed.map((part, i) => ({ code: i % 2 === 1, text: part })).filter((span) => span.text !== "");
}

export function CodeSpans({ text }: { text: string }) {
  return <>{codeSpans(text).map((span, i) => (span.code
    ? <code key={i} className="vnt-mono vnt-code-span">{span.text}</code> : <Fragment key={i}>{span.text}</Fragment>))}</>;
}
