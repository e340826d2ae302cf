// The one way the page reaches the back end: the object the desktop shell injects before any
// page script runs. The bundle carries no transport of its own.

export type Unlisten = () => void;

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface Bridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // Resolves once the shell has taken the subscription; rejects when it refuses.
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten>;
  unlisten(handle: Unlisten): void;
}

// What the shell's page shim provides (the desktop window and the test bridge alike).
interface InjectedShim {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Unlisten | Promise<Unlisten>;
}

const SHIM_NAME = "__VANTOREL__";

function injectedShim(scope: object): InjectedShim | undefined {
  const shim = (scope as Record<string, unknown>)[SHIM_NAME] as Partial<InjectedShim> | undefined;
  if (!shim || typeof shim.invoke !== "function" || typeof shim.listen !== "function") return undefined;
  return shim as InjectedShim;
}

export function hasDesktopShell(scope: object = globalThis): boolean {
  return injectedShim(scope) !== undefined;
}

export function shellBridge(scope: object = globalThis): Bridge | undefined {
  const shim = injectedShim(scope);
  if (!shim) return undefined;
  return {
    invoke: <T>(command: string, args: Record<string, unknown> = {}) =>
      shim.invoke(command, args) as Promise<T>,
    listen: async <T>(event: string, handler: (event: ShellEvent<T>) => void) => {
      const handle = await shim.listen(event, handler as (event: ShellEvent) => void);
      return typeof handle === "function" ? handle : () => {};
    },
    unlisten: (handle) => handle(),
  };
}
