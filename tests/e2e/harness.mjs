// What every interface scenario uses: per test a bridge of its own (temporary HOME and data folder,
// the built asset table), the page entered through the bridge's token link, which serves it
// with the page shim, fixture repositories made with real Git, the folder-picker queue, the
// numbered event log, events raised as the window raises them, the fake peers of
// vnt_fake_services, commands for setting state, and screenshots.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startBridge, until } from './bridge_process.mjs';

export { CHROMIUM, playwrightOrSkip, requirePlaywright, until } from './bridge_process.mjs';

// Waits until the page has marked itself ready after launch.
export const launchReady = (page) => until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');

// The bridge for one test. Local folders may serve as clone sources in tests.
export async function bridgeForTest(program, { args = [], env = {} } = {}) {
  return startBridge(program, args, { VANTOREL_ALLOW_LOCAL_CLONE_SOURCE: '1', ...env });
}

async function request(bridge, method, path, body) {
  const response = await fetch(`${bridge.url}${path}`, {
    method,
    headers: { Authorization: `Bearer ${bridge.token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: HTTP ${response.status} ${await response.text()}`);
  return response.json();
}

// The bridge inside a session bus of its own whose only service is an unlocked keyring in a
// folder of the run's (never the user's), so that the secrets it keeps (the cloud session,
// provider tokens) stay there; it starts once the keyring answers on the bus, and the keyring
// and its folder end with it. `opener: true` puts an xdg-open first on its PATH that only
// records what it was asked to open, read back with `opened()`.
export async function bridgeWithKeyring(program, { args = [], env = {}, opener = false } = {}) {
  const keyring = mkdtempSync(join(tmpdir(), 'vantorel-keyring-'));
  mkdirSync(join(keyring, 'run'), { mode: 0o700 });
  writeFileSync(join(keyring, 'bus.conf'), `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${keyring}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const wrapper = join(keyring, 'bridge-in-keyring');
  writeFileSync(wrapper, `#!/bin/sh
exec dbus-run-session --config-file="$VNT_KEYRING_ROOT/bus.conf" -- sh -c '
  printf %s vantorel-test-keyring | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>"$VNT_KEYRING_ROOT/keyring.log" &
  daemon=$!
  if ! gdbus wait --session --timeout 60 org.freedesktop.secrets; then kill $daemon; exit 1; fi
  "$@"
  status=$?
  kill $daemon
  wait $daemon
  exit $status' bridge-in-keyring "$VNT_BRIDGE_PROGRAM" "$@"
`);
  chmodSync(wrapper, 0o755);
  const opened = join(keyring, 'opened.log');
  const path = [];
  if (opener) {
    mkdirSync(join(keyring, 'bin'));
    writeFileSync(join(keyring, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
    chmodSync(join(keyring, 'bin', 'xdg-open'), 0o755);
    path.push(join(keyring, 'bin'));
  }
  const bridge = await bridgeForTest(wrapper, {
    args,
    env: { VNT_BRIDGE_PROGRAM: program, VNT_KEYRING_ROOT: keyring, XDG_RUNTIME_DIR: join(keyring, 'run'), DISPLAY: '', WAYLAND_DISPLAY: '',
      ...(opener ? { PATH: [...path, process.env.PATH].join(':') } : {}), ...env },
  }).catch((error) => {
    rmSync(keyring, { recursive: true, force: true });
    throw error;
  });
  return {
    ...bridge,
    opened: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter((line) => line !== '') : []),
    stop: async () => {
      try {
        await bridge.stop();
      } finally {
        rmSync(keyring, { recursive: true, force: true });
      }
    },
  };
}

// A command as the page would invoke it: its value, or a thrown Error carrying `failure`.
export async function command(bridge, name, args = {}) {
  const answer = await request(bridge, 'POST', `/ipc/${encodeURIComponent(name)}`, args);
  if (answer.ok) return answer.value;
  throw Object.assign(new Error(`${name} failed: ${JSON.stringify(answer.error)}`), { failure: answer.error });
}

// The answer the folder picker gives next: a folder, or null for "cancelled".
export const queueDialog = (bridge, folder) => request(bridge, 'POST', '/__vantorel/test/dialog', folder);

// The named command's next call runs to its end but its answer is lost: the page's call fails
// with no answer, as when the reply never arrives.
export const loseNextAnswer = (bridge, name) => request(bridge, 'POST', '/__vantorel/test/lose-next-answer', name);

// The names of the commands whose entry points the bridge's dispatcher has built.
export const servedCommands = (bridge) => request(bridge, 'GET', '/__vantorel/test/commands');

// The events the back end sent, numbered from 0; `since` skips the first ones.
export const eventLog = (bridge, since = 0) => request(bridge, 'GET', `/__vantorel/test/events?since=${since}`);

// One event sent to the page as the shell sends its own ("app-menu" with "about", as the menu's
// About item does).
export const emitEvent = (bridge, event, payload = null) => request(bridge, 'POST', '/__vantorel/test/emit', { event, payload });

// The fake peers on 127.0.0.1 (tests/fakes/fake_services.cpp, which the scenario registration
// names in VNT_FAKE_SERVICES): `script` queues a service's answers for a method and path (one
// `answer` for every request, `answers` one each in order, or `hold: true` for none), `requests`
// lists what a service was sent, `refuse` closes or opens its port, `reset` forgets scripts and
// records and lets held answers go, `stop` ends it. `updateArgs` are the bridge options that
// point its update check at the release service, `serviceArgs` those that send the cloud's and
// the providers' connections to their fakes.
export async function fakeServices(program = process.env.VNT_FAKE_SERVICES) {
  if (!program) throw new Error('VNT_FAKE_SERVICES does not name the fake-services program');
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => child.on('exit', resolve));
  const line = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) resolve(text.slice(0, end));
    });
    ended.then((code) => reject(new Error(`vnt_fake_services ended (${code}) before it listened`)));
  });
  const { control, services, ca } = JSON.parse(line);
  const controlUrl = `http://127.0.0.1:${control}`;
  const call = async (method, path, body) => {
    const response = await fetch(`${controlUrl}${path}`, {
      method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`fake services ${method} ${path}: HTTP ${response.status} ${await response.text()}`);
    return response.json();
  };
  const url = (service, path) => `https://127.0.0.1:${services[service]}${path}`;
  return {
    ca, ports: services, url,
    script: (service, method, path, how) => call('POST', '/script', { service, method, path, ...how }),
    requests: (service) => call('GET', `/requests?service=${encodeURIComponent(service)}`),
    // The service's port refuses connections as a server that is down (true), or listens again.
    refuse: (service, refuse) => call('POST', '/refuse', { service, refuse }),
    reset: () => call('POST', '/reset', {}),
    updateArgs: (publicKeyFile, manifestPath = '/releases/stable/latest.json') =>
      ['--update-manifest', url('release', manifestPath), '--update-ca', ca, '--update-pubkey', publicKeyFile],
    serviceArgs: () => ['--cloud-connect-to', String(services.cloud), '--cloud-ca', ca,
      '--provider-connect-to', String(services.provider), '--provider-ca', ca],
    // Fake services that crashed or failed a check on their way out fail the scenario.
    stop: async () => {
      child.stdin.end();
      const code = await ended;
      if (code !== 0) throw new Error(`vnt_fake_services ended with ${code ?? child.signalCode}`);
    },
  };
}

// A page of the product in a fresh context. With the shim it is entered through the bridge's
// token link, whose pages come with the desktop shell's object as a user's browser gets them;
// `shim: false` only sets the token cookie, so the pages lack it, as in a plain browser.
// The first-start tour would cover every screen; only a scenario that asks for a first start
// (`firstStart: true`) sees it.
const seededStorage = (stored, firstStart) => (firstStart ? stored : { 'vantorel.onboardingDone': 'true', ...stored });

export async function openApp(browser, bridge, { path = '/', shim = true, stored = {}, bridgeModule = false, firstStart = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, reducedMotion: 'reduce' });
  await context.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
  }, seededStorage(stored, firstStart));
  if (!shim) await context.addCookies([{ name: 'vantorel_token', value: bridge.token, url: bridge.url }]);
  if (bridgeModule) await context.addInitScript({ content: await bridgeModuleScript() });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  if (shim) await page.goto(`${bridge.url}/__vantorel/enter?token=${bridge.token}`);
  if (path !== '/' || !shim) await page.goto(`${bridge.url}${path}`);
  return { page, context, errors };
}

// The interface's bridge, stores and text modules bundled for a page: added as an init script it
// gives scenarios `window.__vantorelBridge` (CoreClient, shellBridge, describeError, …),
// `window.__vantorelStores` (the store factories and helpers) and `window.__vantorelText` over the
// same shim the product's client uses, without changing what the product serves.
const UI = fileURLToPath(new URL('../../ui', import.meta.url));
let bundled;
export async function bridgeModuleScript() {
  if (bundled) return bundled;
  const esbuild = await import(pathToFileURL(join(UI, 'node_modules/esbuild/lib/main.js')).href);
  const out = await esbuild.build({
    stdin: {
      contents: "import * as bridge from './bridge/index'; import * as stores from './stores/index'; " +
        "import * as text from './text/index'; " +
        'window.__vantorelBridge = bridge; window.__vantorelStores = stores; window.__vantorelText = text;',
      resolveDir: UI, loader: 'ts',
    },
    bundle: true, format: 'iife', write: false, target: 'es2022', logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
  });
  bundled = out.outputFiles[0].text;
  return bundled;
}

// A test entry of the interface (TypeScript or TSX, paths relative to ui/) bundled with the
// bundler bridgeModuleScript uses: an IIFE for a page, or an ES module for Node.
export async function bundleEntry(contents, format = 'iife') {
  const esbuild = await import(pathToFileURL(join(UI, 'node_modules/esbuild/lib/main.js')).href);
  const out = await esbuild.build({
    stdin: { contents, resolveDir: UI, loader: 'tsx' },
    bundle: true, format, write: false, target: 'es2022', logLevel: 'silent', jsx: 'automatic',
    define: { 'process.env.NODE_ENV': '"production"' },
  });
  return out.outputFiles[0].text;
}

// A module of the interface loaded in Node (pure logic only).
export async function importInterfaceModule(path) {
  const code = await bundleEntry(`export * from './${path}';`, 'esm');
  return import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
}

// One element or screen on a page of its own against the real back end: the product's style
// sheet and the page shim, no shell around it. `entry` mounts what it shows into #component
// once the page has loaded and the sheet with it; it runs as an init script, as the bridge
// module does, since the page's policy admits no inline script. The page's style nonce makes
// its policy drop 'unsafe-inline', so a style element a component adds (a dialog's scroll lock)
// is refused with a console error; the sheet is therefore linked by the page itself before the
// entry runs, not by `page.addStyleTag`, which fails on any such error raised while it waits.
export async function openComponent(browser, bridge, entry, { width = 1000, height = 700, firstStart = false } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, reducedMotion: 'reduce' });
  await context.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
  }, seededStorage({}, firstStart));
  const bundle = await bundleEntry(entry);
  await context.addInitScript({ content: `window.addEventListener('DOMContentLoaded', async () => {
    document.body.innerHTML = '<div id="component"></div>';
    const index = await fetch('/index.html').then((r) => r.text());
    const sheet = index.match(/<link rel="stylesheet"[^>]*href="([^"]+)"/)?.[1];
    if (sheet) {
      const link = Object.assign(document.createElement('link'), { rel: 'stylesheet', href: sheet });
      await new Promise((resolve, reject) => {
        link.onload = resolve;
        link.onerror = () => reject(new Error('the style sheet ' + sheet + ' did not load'));
        document.head.append(link);
      });
    }
    ${bundle}
    window.__componentMounted = true;
  });` });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  // The link's cookies without loading the page it leads to: a second page started there would
  // read and fetch beside the component's own, holding the repository's lease at random.
  await context.request.get(`${bridge.url}/__vantorel/enter?token=${bridge.token}`, { maxRedirects: 0 });
  // What the page waits for is the entry's mount below, not the page's load event.
  await page.goto(`${bridge.url}/404.html`, { waitUntil: 'domcontentloaded' });
  // Polled from here: the page's policy refuses the string evaluation waitForFunction polls with.
  const mounted = () => page.evaluate(() => window.__componentMounted === true);
  await until(async () => (await mounted()) || errors.length > 0, 'the component mounted');
  if (!(await mounted())) throw new Error(`the component page: ${errors.join('; ')}`);
  // The whole interface hears its shortcuts once it has mounted, which the render above only
  // asks for: it is used from its launch mark on, as a person waits for the window to be drawn.
  if (entry === APP_WITH_NAVIGATION) await launchReady(page);
  return { page, context, errors };
}

// The whole interface as a component page, with the navigation store reachable as
// `window.__navigation` for steps that set state the way another screen would, and the data
// store with the page's running fetches as `window.__pageData` for `outsideThePage`.
export const APP_WITH_NAVIGATION = `
import { createRoot } from 'react-dom/client';
import { App } from './frame/App';
import { appDataStore, navigationStore, runningBackgroundFetch } from './stores';
window.__navigation = navigationStore;
window.__pageData = { store: appDataStore, runningBackgroundFetch };
createRoot(document.getElementById('component')).render(<App />);
`;

// A change made to a repository the page shows by another program (the scenario itself). The
// back end runs one operation per repository at a time and refuses the next, and the page
// fetches the repository in the background by itself: that fetch is put off as if it had just
// run (the page waits a minute after one) and one already running is waited for, so that the
// outside change meets no lease of the page's. A page of APP_WITH_NAVIGATION only.
export async function outsideThePage(page, repositoryId, change) {
  await page.evaluate(async (id) => {
    const { store, runningBackgroundFetch } = window.__pageData;
    store.setState((s) => ({ lastFetchAttemptByRepo: { ...s.lastFetchAttemptByRepo, [id]: Date.now() } }));
    await runningBackgroundFetch(id);
  }, repositoryId);
  return change();
}

// The activity sheet's "Recent" section once the page read at its opening has come: until then
// it shows the rows of its last opening, marked busy.
export async function recentActivity(sheet) {
  const recent = sheet.getByRole('region', { name: 'Recent' });
  await until(async () => (await recent.getAttribute('aria-busy')) === null, 'the activity read');
  return recent;
}

// The palette puts "Resolve intent: …" first for any query long enough to resolve: move down to
// the item whose text starts with `prefix`, as a person would, so that Enter runs it.
export async function selectPaletteItem(page, palette, prefix) {
  const selected = async () => (await palette.getByRole('option', { selected: true }).textContent()) ?? '';
  await palette.getByRole('option').filter({ hasText: prefix }).first().waitFor();
  for (let moves = 0; !(await selected()).startsWith(prefix); moves += 1) {
    if (moves > 20) throw new Error(`no palette item starts with "${prefix}"`);
    await page.keyboard.press('ArrowDown');
  }
}

// The focus in an open menu or list once the page has acted on the keys pressed so far. The kit
// moves the focus for an arrow key or a typed letter in a timer of its own, queued while the key
// is handled, and the page may answer a read before that timer has run: a read at that instant
// names the item the key left. A person never sees that instant (the highlight is drawn once the
// focus has moved), and keys pressed on such a read skip the item the focus was landing on, so
// the read waits for a timer queued after the kit's, which runs after it. This orders the read
// after the key's effect; it waits for nothing else.
function settledFocus(menu) {
  return menu.evaluate((element) => new Promise((resolve) => setTimeout(() => {
    const active = document.activeElement;
    resolve(active !== element && element.contains(active) ? active.textContent.trim() : null);
  }, 0)));
}

// An open menu or list ready for keys as a person finds it: drawn where it belongs and holding
// the focus. A select's list gives the focus to its chosen item again once the kit has placed it,
// and until then it is drawn out of sight: a key pressed before then is undone, and no person
// presses one at a list they cannot see yet. The focus is given in the next turn.
export async function menuReady(page, menu) {
  await until(() => menu.evaluate((element) => {
    const wrapper = element.closest('[data-radix-popper-content-wrapper]');
    return !wrapper || !wrapper.style.transform.includes('-200%');
  }), 'the menu placed');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  await until(() => menu.evaluate((element) => element.contains(document.activeElement)), 'the menu focused');
}

// The accessible name of what holds the focus: its label, else its text.
export const focusedName = (page) => page.evaluate(() =>
  document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent?.trim() || '');

// The accessible names of the controls the focus passed through while `steps` ran, in order.
// A focus taken back and given again shows here, where the focus at the end looks the same.
export async function focusPath(page, steps) {
  await page.evaluate(() => {
    const path = [];
    const record = (event) => path.push(event.target.getAttribute?.('aria-label') || event.target.textContent?.trim() || '');
    document.addEventListener('focusin', record, true);
    window.__vntFocusPath = { path, record };
  });
  await steps();
  return page.evaluate(() => {
    const { path, record } = window.__vntFocusPath;
    document.removeEventListener('focusin', record, true);
    return path;
  });
}

// A control reached as a person reaches it with the keyboard: Tab until it holds the focus.
export async function tabTo(page, name, presses = 60) {
  for (let pressed = 0; (await focusedName(page)) !== name; pressed += 1) {
    if (pressed > presses) throw new Error(`Tab never reached "${name}"`);
    await page.keyboard.press('Tab');
  }
}

// A menu's item reached as a person reaches it: once the menu holds the focus (the kit focuses
// it as it opens, over any focus given from outside before that), arrow keys down to the item,
// each pressed on the focus the previous one left.
export async function focusMenuItem(page, menu, name) {
  await menuReady(page, menu);
  // The focus's path is kept for the failure's message: where it went says what moved it.
  const path = [];
  for (let moves = 0; ; moves += 1) {
    const now = await settledFocus(menu);
    if (now === name) return;
    path.push(now ?? '(no item)');
    if (moves > 30) throw new Error(`no item "${name}" reached in the menu; the focus went ${path.join(' → ')}`);
    await page.keyboard.press('ArrowDown');
  }
}

// A list's item reached by typing the start of its text, as a person types it once the list is
// shown; the item then holds the focus, for Enter to choose it.
export async function typeToMenuItem(page, menu, text, name) {
  await menuReady(page, menu);
  await page.keyboard.type(text);
  const now = await settledFocus(menu);
  if (now !== name) throw new Error(`typing "${text}" reached ${now === null ? 'no item' : `"${now}"`}, not "${name}"`);
}

// A history row's menu opened by Shift+F10 (every row's menu is named by its trigger).
export async function openRowMenu(page, row) {
  await row.focus();
  await page.keyboard.press('Shift+F10');
  const menu = page.getByRole('menu', { name: 'Commit actions', exact: true });
  await menu.waitFor();
  return menu;
}

// An item of an open menu chosen by keys; the menu closes.
export async function chooseMenuItem(page, menu, name) {
  await focusMenuItem(page, menu, name);
  await page.keyboard.press('Enter');
  await until(async () => (await menu.count()) === 0, `${name} chosen`);
}

// An item of a submenu chosen by keys: the submenu opened with ArrowRight from its parent item.
export async function chooseSubmenuItem(page, menu, parent, name) {
  await focusMenuItem(page, menu, parent);
  await page.keyboard.press('ArrowRight');
  const submenu = page.getByRole('menu').filter({ has: page.getByRole('menuitem', { name, exact: true }) });
  await focusMenuItem(page, submenu, name);
  await page.keyboard.press('Enter');
}

// build/e2e-artifacts/<scenario>/<name>.png (the folder is given by the test's registration, or
// by scripts/e2e-soak for each of its runs).
export async function screenshot(page, scenario, name) {
  const folder = join(process.env.VNT_SOAK_ARTIFACTS ?? process.env.VNT_E2E_ARTIFACTS ?? 'e2e-artifacts', scenario);
  mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: join(folder, `${name}.png`) });
}

// Real Git with a fixed author, committer and dates, and no user or system configuration. It
// takes no optional lock (a status it runs never rewrites the index), so that a scenario looking
// at a repository does not hold the index lock while the program writes it.
let tick = 0;
export function git(cwd, ...args) {
  tick += 1;
  const date = `2026-01-01T00:${String(Math.floor(tick / 60) % 60).padStart(2, '0')}:${String(tick % 60).padStart(2, '0')}Z`;
  return execFileSync('git', args, {
    cwd,
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, GIT_CONFIG_NOSYSTEM: '1', GIT_CONFIG_GLOBAL: '/dev/null', GIT_OPTIONAL_LOCKS: '0',
      GIT_AUTHOR_NAME: 'Ada Tester', GIT_AUTHOR_EMAIL: 'ada@example.test', GIT_AUTHOR_DATE: date,
      GIT_COMMITTER_NAME: 'Ada Tester', GIT_COMMITTER_EMAIL: 'ada@example.test', GIT_COMMITTER_DATE: date },
  }).trimEnd();
}

export function writeFile(repo, path, text) {
  mkdirSync(dirname(join(repo, path)), { recursive: true });
  writeFileSync(join(repo, path), text);
}

// A repository under `parent` on branch main; `commits` lists {path, text, message} in order.
export function fixtureRepo(parent, name, { commits = [{ path: 'README.md', text: 'hello\n', message: 'Initial commit' }], bare = false } = {}) {
  const repo = join(parent, name);
  mkdirSync(repo, { recursive: true });
  git(repo, 'init', '-q', '-b', 'main', ...(bare ? ['--bare'] : []));
  if (bare) return repo;
  for (const { path, text, message } of commits) {
    writeFile(repo, path, text);
    git(repo, 'add', '--', path);
    git(repo, 'commit', '-q', '-m', message);
  }
  return repo;
}

// A topic branch and main that both changed `path` since they parted, main checked out.
export function divergedBranches(repo, path = 'README.md', { ours = 'ours\n', theirs = 'theirs\n' } = {}) {
  git(repo, 'checkout', '-q', '-b', 'topic');
  writeFile(repo, path, theirs);
  git(repo, 'commit', '-q', '-am', 'Topic change');
  git(repo, 'checkout', '-q', 'main');
  writeFile(repo, path, ours);
  git(repo, 'commit', '-q', '-am', 'Main change');
  return repo;
}

// A merge stopped on a conflict in `path`.
export function conflictedMerge(repo, path = 'README.md', texts = {}) {
  divergedBranches(repo, path, texts);
  try { git(repo, 'merge', '-q', 'topic'); } catch { /* stops on the conflict */ }
  return repo;
}

// n commits made by fast-import in one run.
export function longHistory(repo, n) {
  let stream = '';
  for (let i = 1; i <= n; i += 1) {
    const body = `line ${i}\n`;
    stream += `commit refs/heads/main\nmark :${i}\ncommitter Ada Tester <ada@example.test> ${1767225600 + i} +0000\n` +
      `data ${`Commit ${i}`.length}\nCommit ${i}\n${i > 1 ? `from :${i - 1}\n` : ''}M 100644 inline history.txt\ndata ${body.length}\n${body}\n`;
  }
  execFileSync('git', ['fast-import', '--quiet'], { cwd: repo, input: stream });
  git(repo, 'reset', '-q', '--hard', 'main');
  return repo;
}
