export * from "./client";
export * from "./commands";
export * from "./errors";
export type * from "./records";
export * from "./transport";
