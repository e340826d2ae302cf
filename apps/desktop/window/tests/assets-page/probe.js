// The window's scheme as the pages meet it: a secure context with random UUIDs, and a storage
// that outlives the program. The first start writes a value, the next one finds it; each start
// reports what it saw as the diff view setting, which the test reads from app.db.
(async () => {
  const key = 'vantorel.window-probe';
  const found = window.localStorage.getItem(key);
  let report = 'side-by-side';
  if (found && /^[0-9a-f-]{36}$/.test(found)) {
    report = 'compact';
  } else if (window.isSecureContext && typeof crypto.randomUUID === 'function') {
    window.localStorage.setItem(key, crypto.randomUUID());
    report = 'unified';
  }
  const invoke = window.__VANTOREL__.invoke;
  await invoke('core_ping').catch(() => undefined);
  try {
    await invoke('settings_write', { patch: [{ groupId: 'diff-tools', key: 'viewMode', value: report }] });
  } finally {
    await invoke('launch_ready');
  }
})();
