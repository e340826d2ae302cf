// The diff screens' failure when no faithful patch text can be shown for a file.
export class PatchUnavailableError extends Error {
  constructor(subject: string) {
    super(`no faithful patch text is available for ${subject}`);
    this.name = "PatchUnavailableError";
  }
}
