export declare const colourTokens: ReadonlyArray<
  [string, string | null, string, string, string, string | null, string | null]
>;
