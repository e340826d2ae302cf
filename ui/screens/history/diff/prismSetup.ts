// Read by the highlighter's core when it loads: it must never scan the page for code blocks by
// itself, nor answer messages when it runs in a worker.
const scope = globalThis as { Prism?: { manual?: boolean; disableWorkerMessageHandler?: boolean } };
scope.Prism = { ...scope.Prism, manual: true, disableWorkerMessageHandler: true };
export {};
