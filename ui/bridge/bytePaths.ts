// A path is Git's bytes, and a name that is not UTF-8 reaches the page twice: as lossy display
// text ("path", ill-formed bytes as U+FFFD) and as its byte form ("rawPath": "\xHH" for each
// byte that is no printable UTF-8, and for the backslash). Records whose paths the page sends
// back get the byte form in "path", so every command that takes a path or an id gets Git's
// bytes back; the lossy text stays beside it as "displayPath". Ordinary names carry no byte
// form: their path is their byte form.

interface BytePathFields {
  path?: unknown;
  oldPath?: unknown;
  rawPath?: unknown;
  rawOldPath?: unknown;
  displayPath?: string;
}

function adopt(record: BytePathFields): void {
  if (typeof record.rawPath === "string") {
    if (typeof record.path === "string") record.displayPath = record.path;
    record.path = record.rawPath;
  }
  if (typeof record.rawOldPath === "string") record.oldPath = record.rawOldPath;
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
      if ("rawPath" in record || "rawOldPath" in record) adopt(record as BytePathFields);
      for (const key in record) {
        const member = record[key];
        if (member !== null && typeof member === "object") pending.push(member);
      }
    }
  }
  return answer;
}
