// Joins a primitive's own classes with its caller's; false, empty and absent entries drop out,
// and the caller's come last so that they win.
export type ClassEntry = string | false | null | undefined;

export const cx = (...entries: ClassEntry[]) => entries.filter(Boolean).join(" ");
