// A path is Git's bytes, and a name that is not UTF-8 reaches the page twice: as lossy display
// text ("path", ill-formed bytes as U+FFFD) and as its byte form ("rawPath": "\xHH" for each
// byte that is no printable UTF-8, and for the backslash). Records whose paths the page sends
// back get the byte form in "path", so the page holds every path in its byte form; the lossy
// text stays beside it as "displayPath". Ordinary names carry no byte form: their path is their
// byte form.
//
// The back end reads a text sent as "path" as it is (so that a name holding "\x41" is that
// name) and decodes only what is sent under a byte form's own name: the page sends the paths
// it holds as "rawPath", "rawPaths" in an operation's parameters, and "rawPath" in a request.

// A text member and the member that carries its byte form where the text does not name it.
const BYTE_FORM_MEMBERS: readonly (readonly [text: string, byteForm: string, display?: string])[] = [
  ["path", "rawPath", "displayPath"],
  ["oldPath", "rawOldPath"],
  ["conflictedPaths", "rawConflictedPaths"],
  ["remainingConflicts", "rawRemainingConflicts"],
];

function adopt(record: Record<string, unknown>): void {
  for (const [text, byteForm, display] of BYTE_FORM_MEMBERS) {
    const form = record[byteForm];
    if (form === undefined || form === null) continue;
    if (display && record[text] !== undefined) record[display] = record[text];
    record[text] = form;
  }
}

// Every object of the answer that carries a byte form, at any depth, in place.
export function withBytePaths<T>(answer: T): T {
  const pending: unknown[] = [answer];
  while (pending.length > 0) {
    const value = pending.pop();
    if (Array.isArray(value)) {
      for (const item of value) if (item !== null && typeof item === "object") pending.push(item);
    } else if (value !== null && typeof value === "object") {
      const record = value as Record<string, unknown>;
      adopt(record);
      for (const key in record) {
        const member = record[key];
        if (member !== null && typeof member === "object") pending.push(member);
      }
    }
  }
  return answer;
}

// The paths the page holds (byte forms) as an operation's "rawPaths" parameter.
export const rawPathsParameter = (paths: readonly string[]) => ({ rawPaths: JSON.stringify(paths) });
