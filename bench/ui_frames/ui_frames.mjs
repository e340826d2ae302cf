// The interface's frames in Debian's Chromium through the bridge: navigation start to the first
// paint of the starting view and to the "vantorel-main-visible" mark, with 0 and 50 catalogued
// repositories (goals 200 ms and 800 ms), with 50 the time from the catalogue's answer to the
// drawn home cards (no goal), a virtual list of 100,000 rows and the commit graph
// list over 100,000 generated commits (lanes, merges and edges) and the diff viewer over a
// 100,000-line diff in each layout, scrolled by script (goals: frame-time p95 at most 16.7 ms,
// no long task over 50 ms; the graph's and the diff's first rows within 300 ms), and history
// mode over a real 10,000-commit snapshot (the back end's bound) through the bridge, and work
// mode's changes panel over a generated working tree of 100,000 new files through the bridge
// (the status answer to the first rows within 300 ms, then scrolled), the settings dialog:
// from the rail button's press to its first rows once the reads are answered (300 ms), its form
// over 10,000 generated rows scrolled, and the search over them redrawn after each keystroke
// (50 ms), the update notice from the "update-available" event raised through the bridge to its
// drawn frame (300 ms) and the licences dialog's longest document from its fetched answer to
// its first lines (300 ms), then scrolled, an outside commit's end to the updated change count with the watcher live (goals 600 ms
// on 6 files, 1.5 s on 100,000), and doctor mode: from Ctrl+5 with a stored report the hero
// card drawn within 300 ms of the report's answer, and the Findings tab over a generated report
// of 10,000 findings in 20 groups (first rows within 300 ms, then scrolled), as are its capsules,
// lost work, flight recorder, maintenance and repair history tabs over 10,000 generated items
// (from their answer), the Flight Recorder tab on a real repository of 200 recorded changes
// through the bridge (its answer to the first events within 300 ms, an origin chip's redraw
// within 50 ms), and review mode's comparison of 10,000 files (the answer to the first
// rows within 300 ms, then scrolled) and its pull requests over 10,000 generated ones (first
// rows within 300 ms, a filter switch within 50 ms, then scrolled; a detail's first sections
// within 300 ms of its comments' answer), and the repository settings dialog over a generated
// repository of 10,000 remotes: its remote manager's list, its authentication cards and its
// provider link panel (every remote linked) drawn within 300 ms of their answers, then
// scrolled; Settings → Provider connections over 100 accounts (the answer to the first cards
// within 300 ms, then scrolled) and the link form's project select over 10,000 repositories
// read in 100 pages (each filter keystroke drawn within 50 ms). A report, never a test.
// Usage: node ui_frames.mjs <vantorel-bridge> [part ...], the parts outside, launch, list, graph,
// history, changes, diff, settings (with the repository settings and the account overview, which
// can also be named alone as account), doctor (with flight, the Flight
// Recorder through the bridge, which can also be named alone), review and share (the scope tree on a
// real folder of 10,000 files, the manifest review's lists of 10,000, the share list, a share's People and
// Branches tabs over 10,000, the detail's Activity lists of 10,000 and its audit read in 50 pages, which can
// also be named alone as share-activity, the People and Branches tabs alone as share-people, and the editors: the branch-add dialog's 10,000 candidates, the Files
// tab over 2,000 rules, the wizard's people and the rule list over 10,000 and the wizard's name typed over a
// 2,000-rule draft, which can also be named alone as share-editors) (all when none is named).
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  APP_WITH_NAVIGATION, CHROMIUM, bridgeForTest, command, emitEvent, fixtureRepo, git, openApp, openComponent, requirePlaywright, until,
} from '../../tests/e2e/harness.mjs';

const [bridgeProgram, ...parts] = process.argv.slice(2);
const runs = (part) => parts.length === 0 || parts.includes(part);
const chromium = await requirePlaywright();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const RUNS = 7;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
// Frame times come from vsync-aligned animation-frame stamps, which jitter by a few hundredths
// of a millisecond around the display's interval: a frame goal is met within that jitter, far
// below the next frame (33.3 ms) that a dropped frame would show.
const FRAME_JITTER = 0.5;
// With UI_FRAMES_TRACE set to a folder, each scrolled list and each chip switch is recorded as a
// Chromium performance trace there (open it in the browser's Performance panel), and the main
// thread's costliest kinds of work in it are printed: where a missed frame goal went.
const TRACE_DIR = process.env.UI_FRAMES_TRACE;
let traces = 0;
async function traced(page, name, measure) {
  if (!TRACE_DIR) return measure();
  mkdirSync(TRACE_DIR, { recursive: true });
  const path = join(TRACE_DIR, `${String(traces += 1).padStart(2, '0')}-${name.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '')}.json`);
  await browser.startTracing(page, { path, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'v8.execute'] });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  try {
    return await measure();
  } finally {
    const { profile } = await cdp.send('Profiler.stop');
    await cdp.detach();
    await browser.stopTracing();
    writeFileSync(path.replace(/\.json$/, '.cpuprofile'), JSON.stringify(profile));
    printTraceSummary(path);
    printProfileSummary(profile);
  }
}
// The script's functions by the time spent in them alone (a function's own samples).
function printProfileSummary(profile) {
  const interval = (profile.endTime - profile.startTime) / 1000 / Math.max(1, profile.samples.length);
  const own = new Map();
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  for (const id of profile.samples) {
    const { functionName, url, lineNumber } = nodes.get(id).callFrame;
    const name = `${functionName || '(anonymous)'} ${url ? `${url.split('/').pop()}:${lineNumber + 1}` : ''}`.trim();
    own.set(name, (own.get(name) ?? 0) + interval);
  }
  for (const [name, ms] of [...own].filter(([n]) => n !== '(idle)').sort((a, b) => b[1] - a[1]).slice(0, 15)) {
    console.log(`    js ${name.slice(0, 60).padEnd(60)} ${ms.toFixed(1).padStart(8)} ms`);
  }
}
function printTraceSummary(path) {
  const events = JSON.parse(readFileSync(path, 'utf8')).traceEvents;
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const onMain = events.filter((e) => main && e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.dur);
  const byName = new Map();
  for (const e of onMain) byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
  const tasks = onMain.filter((e) => e.name === 'RunTask').map((e) => e.dur / 1000).sort((a, b) => b - a);
  console.log(`  trace ${path}: ${tasks.length} tasks, longest ${(tasks[0] ?? 0).toFixed(1)} ms, then ${tasks.slice(1, 5).map((d) => d.toFixed(1)).join(' ')}`);
  for (const [name, ms] of [...byName].filter(([n]) => n !== 'RunTask').sort((a, b) => b[1] - a[1]).slice(0, 10)) {
    console.log(`    ${name.padEnd(40)} ${ms.toFixed(1).padStart(8)} ms`);
  }
}
const row = (name, value, goal, jitter = 0) => console.log(`${name.padEnd(46)} ${value.toFixed(2).padStart(8)} ms   goal ${goal} ms   ${value <= goal + jitter ? 'met' : 'MISSED'}`);
const frameRow = (name, value) => row(name, value, 16.7, FRAME_JITTER);

async function launchTimes(repositories) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    for (let i = 0; i < repositories; i += 1) {
      await command(bridge, 'catalogue_add', { path: fixtureRepo(join(bridge.root, 'work'), `repo-${i}`) });
    }
    const { page, context } = await openApp(browser, bridge);
    // The first frame in which every home card is drawn.
    await page.addInitScript((n) => {
      const look = () => {
        if (n > 0 && document.querySelectorAll('.vnt-home-card').length >= n) window.__cardsAt = performance.now();
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }, repositories);
    const paints = [];
    const visible = [];
    const cards = [];
    for (let run = 0; run < RUNS; run += 1) {
      await page.reload();
      await until(() => page.evaluate(() => performance.getEntriesByName('vantorel-main-visible').length === 1), 'the main view');
      const [paint, shown] = await page.evaluate(() => [
        performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
        performance.getEntriesByName('vantorel-main-visible')[0].startTime]);
      paints.push(paint);
      visible.push(shown);
      if (repositories > 0) {
        await until(() => page.evaluate(() => window.__cardsAt !== undefined), 'the home cards');
        cards.push(await page.evaluate(() => {
          const answer = performance.getEntriesByType('resource').find((e) => e.name.includes('/ipc/catalogue_list'));
          return window.__cardsAt - (answer?.responseEnd ?? NaN);
        }));
      }
    }
    await context.close();
    return { paint: median(paints), visible: median(visible), cards: cards.length > 0 ? median(cards) : null };
  } finally {
    await bridge.stop();
  }
}

const LIST = `
import { createRoot } from 'react-dom/client';
import { VirtualList } from './kit/lists/VirtualList';
createRoot(document.getElementById('component')).render(
  <VirtualList count={100000} rowHeight={25} maxHeight={600} ariaLabel="Rows"
    renderRow={(i) => <div className="row">Row {i} <span>{(i * 7919) % 100003}</span></div>} />);
`;

// A main line with a side branch of five commits merged every twenty commits, on three lanes
// in turn; the edges as the back end writes them (toRow indexes the whole list).
const GRAPH = `
import { createRoot } from 'react-dom/client';
import { CommitGraphList } from './screens/history/CommitGraphList';
import { INITIAL_OVERLAYS } from './screens/history/rowModel';
const N = 100000;
const oid = (i) => i.toString(16).padStart(40, '0');
const author = { name: 'Ada Tester', email: 'ada@example.test' };
const commits = [];
for (let i = 0; i < N; i += 1) {
  const k = i % 20;
  const side = k >= 1 && k <= 5 ? 1 + (Math.floor(i / 20) % 3) : 0;
  const edges = [];
  const parents = [];
  const to = (row, lane, kind = 'parent') => { if (row < N) { parents.push(oid(row)); edges.push({ fromLane: side, toLane: lane, fromRow: i, toRow: row, kind }); } };
  if (side === 0) {
    to(k === 0 ? i + 6 : i + 1, 0);
    if (k === 0) to(i + 1, 1 + (Math.floor(i / 20) % 3), 'merge');
  } else {
    to(i + 1, k === 5 ? 0 : side);
  }
  commits.push({ oid: oid(i), shortOid: oid(i).slice(0, 7), subject: (k === 0 ? 'Merge branch ' : 'feat: change ') + i, author, committer: author,
    committedAt: '2026-01-01T00:00:00Z', parents, refs: i % 500 === 0 ? [{ name: 'refs/tags/v' + i, shortName: 'v' + i, type: 'tag' }] : [],
    signature: 'unsigned', lane: side, laneEdges: edges });
}
const none = new Set();
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <div style={{ height: 680, display: 'flex', flexDirection: 'column' }}>
    <CommitGraphList rows={commits} all={commits} overlays={INITIAL_OVERLAYS} headOid={oid(0)} selectedOid={null} rewritten={none}
      incoming={none} boundary={null} diverged={false} emphasis={none} currentBranch="main" compare={{ on: false, base: null, head: null }}
      select={() => undefined} act={() => undefined} />
  </div>);
const seen = () => { if (document.querySelector('[data-virtual-index="0"] [data-row-focus]')) window.__firstRows = performance.now() - window.__start; else requestAnimationFrame(seen); };
requestAnimationFrame(seen);
`;

// One hunk of 100,000 lines: runs of context, a changed line pair with a one-word change, and
// an added line, as TypeScript so every drawn row is highlighted.
const diffEntry = (layout) => `
import { createRoot } from 'react-dom/client';
import { DiffViewer } from './screens/history/diff/DiffViewer';
const N = 100000;
const lines = [];
let oldNo = 1;
let newNo = 1;
for (let i = 0; lines.length < N; i += 1) {
  const k = i % 10;
  if (k === 7) {
    lines.push({ kind: 'del', content: '  const value' + i + ' = compute(alpha, ' + i + ');', oldLineNo: oldNo++ });
    lines.push({ kind: 'add', content: '  const value' + i + ' = compute(beta, ' + i + ');', newLineNo: newNo++ });
  } else if (k === 9) {
    lines.push({ kind: 'add', content: '  log("step ' + i + '");', newLineNo: newNo++ });
  } else {
    lines.push({ kind: 'context', content: '  // line ' + i + ' of the generated file', oldLineNo: oldNo++, newLineNo: newNo++ });
  }
}
const hunk = { id: 'h0', header: '@@ -1,' + (oldNo - 1) + ' +1,' + (newNo - 1) + ' @@', lines };
const diff = { path: 'big.ts', language: 'typescript', hunks: [hunk], fullHunks: [hunk], stateToken: 'bench', isBinary: false, isImage: false };
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <div style={{ height: 680, display: 'flex', flexDirection: 'column' }}><DiffViewer diff={diff} layout="${layout}" /></div>);
const seen = () => { if (document.querySelector('[data-virtual-index="0"] [data-row-focus]')) window.__firstRows = performance.now() - window.__start; else requestAnimationFrame(seen); };
requestAnimationFrame(seen);
`;

// The Findings tab over 10,000 generated findings in 20 groups of 500, the first group open.
const FINDINGS = `
import { createRoot } from 'react-dom/client';
import { FindingsTab } from './screens/doctor/FindingsTab';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
const source = (s, available) => ({ source: s, available });
const groups = Array.from({ length: 20 }, (_, g) => ({ id: 'g' + g, rootCause: 'Root cause ' + g, severity: g % 3 === 0 ? 'error' : 'warning',
  findings: Array.from({ length: 500 }, (_, f) => ({ id: 'f' + g + '-' + f, category: 'index', severity: 'warning', confidence: 'high', status: 'open',
    title: 'Finding ' + g + '-' + f, summary: 'Summary of finding ' + f + ' in group ' + g,
    evidence: [{ id: 'e1', label: 'Path', value: '.git/refs/heads/branch-' + f, rawAvailable: f % 2 === 0 }],
    likelyRootCause: 'Cause', impact: 'Impact', atRiskData: f % 5 === 0 ? ['branch-' + f] : [],
    recoverySources: [source('local-data', true), source('remote', false)], supportedRepairRecipeIds: ['stale-lock-quarantine'],
    manualAlternatives: [] })) }));
const report = { status: 'damaged', confidence: 'high', lastScanAt: '2026-01-01T00:00:00Z', criticalFindings: 0, safeMode: false,
  capsuleStatus: { count: 0, totalSizeBytes: 0 }, groups, atRiskWork: [], recoverySources: [] };
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <div style={{ height: 680, display: 'flex', flexDirection: 'column' }}>
    <TextProvider><TooltipProvider><StartGate><FindingsTab repositoryId="bench" report={report} /></StartGate></TooltipProvider></TextProvider>
  </div>);
const seen = () => { if (document.querySelector('.vnt-doctor-finding')) window.__firstRows = performance.now() - window.__start; else requestAnimationFrame(seen); };
requestAnimationFrame(seen);
`;

// The repository settings dialog on one section over a generated repository of 10,000 remotes,
// opened once the page is drawn: the page's own shim answers the identity and diagnostics reads
// (every other command goes to the bridge); the time runs from the later of the opening and the
// section's answer to its first drawn row, and (the remote list's answer being the catalogue
// record the store holds) from the opening alone.
const repositorySettingsEntry = (section, firstRow, answers = '') => `
import { createRoot } from 'react-dom/client';
import { RepositorySettingsDialog } from './screens/repository-settings/RepositorySettingsDialog';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { appDataStore, navigationStore } from './stores';
const remotes = Array.from({ length: 10000 }, (_, i) => ({ name: 'remote-' + i, urlRedacted: 'git@example.com:team/project-' + i + '.git',
  protocol: 'ssh', isReachable: false, authState: i % 2 ? 'ok' : 'untested' }));
const diagnostics = { configRead: 'live', ssh: {}, https: { helpers: [] }, remotes: remotes.map((r) => ({ remote: r.name, protocol: r.protocol,
  urlRedacted: r.urlRedacted, helperStatus: 'not-configured' })) };
const shim = window.__VANTOREL__;
const invoke = shim.invoke.bind(shim);
const later = (value) => new Promise((resolve) => setTimeout(() => { window.__answeredAt = Math.max(window.__answeredAt ?? 0, performance.now()); resolve(value); }, 0));
shim.invoke = (command, args) => {
  if (command === 'git_author_identity_get') return later({ repository: {}, global: { name: 'Ada', email: 'ada@example.test' }, effective: { name: 'Ada', email: 'ada@example.test' } });
  if (command === 'git_authentication_diagnostics') return later(diagnostics);
  ${answers}
  return invoke(command, args);
};
appDataStore.setState({ repositories: [{ id: 'bench', displayName: 'bench', pathAlias: '/bench', type: 'standard', objectFormat: 'sha1',
  refFormat: 'files', remotes, monitoringEnabled: false }] });
createRoot(document.getElementById('component')).render(
  <TextProvider><TooltipProvider><StartGate><RepositorySettingsDialog /></StartGate></TooltipProvider></TextProvider>);
// Opened once the page is drawn, as a press opens it in a running window.
window.__open = () => {
  window.__start = performance.now();
  navigationStore.getState().openRepositorySettings('bench', '${section}');
  requestAnimationFrame(seen);
};
const seen = () => {
  const drawn = document.querySelector('${firstRow}');
  if (drawn) window.__fromOpening ??= performance.now() - window.__start;
  if (window.__answeredAt !== undefined && drawn) window.__firstRows = performance.now() - Math.max(window.__start, window.__answeredAt);
  else requestAnimationFrame(seen);
};
`;

// What the provider benches answer in place of the back end: one usable token connection, and
// every remote of the generated repository linked to a project of its name.
const USABLE_CONNECTION = `{ id: 'pa-1', kind: 'github', displayName: 'Ada', login: 'ada', origin: 'https://github.com',
  authMethod: 'personal-access-token', scopes: [], state: 'connected', organizations: [], capabilities: { repositoryDiscovery: true } }`;
const PROVIDER_LINK_ANSWERS = `
  if (command === 'provider_connections_list') return later([${USABLE_CONNECTION}]);
  if (command === 'provider_repository_links') return later(remotes.map((r) => ({ remoteName: r.name, namespace: 'team', name: r.name })));`;

// Settings → Provider connections over 100 generated connections of every state (far more
// accounts than a person connects; the cards are not virtualised): the page's own shim answers
// the list, so the time runs from the answer to the first drawn card.
const PROVIDERS_GROUP = `
import { createRoot } from 'react-dom/client';
import { ProvidersGroup } from './screens/settings/providers/ProvidersGroup';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
const states = ['connected', 'expired', 'pending', 'revoked', 'unreachable'];
const connections = Array.from({ length: 100 }, (_, i) => ({ id: 'pa-' + i, kind: i % 3 ? 'github' : 'gitlab', displayName: 'Account ' + i,
  login: 'login-' + i, origin: i % 5 ? 'https://github.com' : 'https://git.example.test', authMethod: i % 2 ? 'personal-access-token' : 'browser-oauth',
  scopes: ['repo', 'read:org'], state: states[i % states.length], lastTestedAt: new Date(Date.now() - i * 60000).toISOString(),
  expiresAt: new Date(Date.now() + (i % 30) * 86400000).toISOString(), organizations: ['org-a', 'org-b'], capabilities: { repositoryDiscovery: true } }));
const shim = window.__VANTOREL__;
const invoke = shim.invoke.bind(shim);
const later = (value) => new Promise((resolve) => setTimeout(() => { window.__answeredAt = performance.now(); resolve(value); }, 0));
shim.invoke = (command, args) => (command === 'provider_connections_list' ? later(connections) : invoke(command, args));
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <div role="region" aria-label="Provider connections page" style={{ height: 680, overflow: 'auto' }}>
    <TextProvider><TooltipProvider><StartGate><ProvidersGroup /></StartGate></TooltipProvider></TextProvider>
  </div>);
const seen = () => {
  if (window.__answeredAt !== undefined && document.querySelector('.vnt-provider-card')) window.__firstRows = performance.now() - window.__answeredAt;
  else requestAnimationFrame(seen);
};
requestAnimationFrame(seen);
`;

// The repository link form over 10,000 discovered repositories, 100 pages of 100 read through
// "Load more" (the page's shim answers them); then each keystroke of a filter of its project
// select, from the key to the next frame after it is handled.
const LINK_FORM = `
import { createRoot } from 'react-dom/client';
import { ProviderLinkPanel } from './screens/repository-settings/ProviderLinkPanel';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { appDataStore } from './stores';
const shim = window.__VANTOREL__;
const invoke = shim.invoke.bind(shim);
const later = (value) => new Promise((resolve) => setTimeout(() => resolve(value), 0));
const page = (n) => Array.from({ length: 100 }, (_, i) => {
  const k = n * 100 + i;
  return { providerRepositoryId: String(k), namespace: 'team', name: 'tool-' + k, fullName: 'team/tool-' + k, webUrl: 'https://github.com/team/tool-' + k,
    httpsUrl: k % 2 ? 'https://github.com/team/tool-' + k + '.git' : null, sshUrl: 'git@github.com:team/tool-' + k + '.git', isPrivate: k % 3 === 0 };
});
shim.invoke = (command, args) => {
  if (command === 'provider_connections_list') return later([${USABLE_CONNECTION}]);
  if (command === 'provider_repository_links') return later([]);
  if (command === 'provider_repositories_discover') {
    const n = args.cursor ? Number(args.cursor) : 0;
    return later({ repositories: page(n), ...(n < 99 ? { nextCursor: String(n + 1) } : {}) });
  }
  return invoke(command, args);
};
const repository = { id: 'bench', displayName: 'bench', pathAlias: '/bench', type: 'standard', objectFormat: 'sha1', refFormat: 'files',
  remotes: [{ name: 'origin', urlRedacted: 'https://example.org/elsewhere.git', protocol: 'https', authState: 'ok' }], monitoringEnabled: false };
appDataStore.setState({ repositories: [repository] });
window.__keystrokes = [];
document.addEventListener('keydown', () => {
  const at = performance.now();
  requestAnimationFrame(() => window.__keystrokes.push(performance.now() - at));
}, true);
createRoot(document.getElementById('component')).render(
  <TextProvider><TooltipProvider><StartGate><ProviderLinkPanel repository={repository} /></StartGate></TooltipProvider></TextProvider>);
`;

async function linkFormFilter() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, LINK_FORM, { width: 1000, height: 700 });
    await page.getByRole('button', { name: 'Link provider repository' }).click();
    const more = page.getByRole('button', { name: 'Load more' });
    for (let pages = 1; pages < 100; pages += 1) {
      await more.click();
      await until(async () => (await more.count()) === 0 || !(await more.isDisabled()), 'the next page');
    }
    await until(async () => (await more.count()) === 0, 'the last page');
    await page.getByRole('button', { name: 'Provider project' }).click();
    await page.getByRole('textbox', { name: 'Filter authorized repositories…' }).waitFor();
    await page.evaluate(() => { window.__keystrokes = []; });
    const query = 'tool-9876';
    for (const key of query) {
      await page.keyboard.press(key);
      await until(() => page.evaluate((n) => window.__keystrokes.length >= n, query.indexOf(key) + 1), 'the keystroke drawn');
    }
    const options = await page.getByRole('listbox', { name: 'Provider project' }).getByRole('option').count();
    if (options !== 1) throw new Error(`the filter kept ${options} projects`);
    const keystrokes = await page.evaluate(() => window.__keystrokes);
    await context.close();
    return Math.max(...keystrokes);
  } finally {
    await bridge.stop();
  }
}

// Review → Pull requests over 10,000 generated pull requests answered by the page's own shim
// (the provider's latency is not the page's): the list's answer to its first rows, each filter
// switch from its click to the next frame, the scrolled frames, and a detail's first sections
// from the answer of its comments.
const PULL_REQUESTS = `
import { createRoot } from 'react-dom/client';
import { PullRequestsTab } from './screens/review/PullRequestsTab';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
const states = ['open', 'open', 'merged', 'closed'];
const checkStates = ['success', 'failure', 'pending', 'success'];
const pullRequests = Array.from({ length: 10000 }, (_, i) => ({ id: 'gh-pr-' + i, repositoryId: 'bench', number: i + 1, provider: 'github',
  title: 'Change number ' + i, state: states[i % 4], isDraft: i % 8 === 1, author: { name: 'author-' + (i % 40), email: '' },
  baseRef: 'main', headRef: 'topic-' + i, headOid: 'a'.repeat(40), createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-02T00:00:00Z',
  url: 'https://github.com/team/app/pull/' + (i + 1), isDraft: i % 8 === 1, mergeable: ['mergeable', 'conflicting', 'blocked', 'checking'][i % 4],
  reviewDecision: ['approved', 'changes-requested', 'review-required', 'none'][i % 4],
  reviewers: [{ person: { name: 'ann', email: '' }, state: 'approved' }], labels: i % 3 ? ['bug'] : ['ui', 'perf'],
  checks: Array.from({ length: 3 }, (_, k) => ({ id: 'c' + k, name: 'check ' + k, state: checkStates[(i + k) % 4], durationSec: 30 + k })),
  commitsCount: 3, additions: 10, deletions: 2, changedFiles: 4, commentCount: 2, unreadActivity: i % 5 === 0, detailsPartial: false,
  linkedIssueKeys: [], dependsOnPrNumbers: [] }));
const comments = Array.from({ length: 200 }, (_, i) => ({ id: 'gh-ic-' + i, prNumber: 1, author: { name: 'reviewer-' + (i % 7), email: '' },
  body: 'Comment ' + i, createdAt: '2026-01-02T00:00:00Z', isSuggestion: i % 9 === 0, kind: 'comment' }));
const shim = window.__VANTOREL__;
const invoke = shim.invoke.bind(shim);
const later = (value, mark) => new Promise((resolve) => setTimeout(() => { window[mark] = performance.now(); resolve(value); }, 0));
shim.invoke = (command, args) => {
  if (command === 'provider_repository_links') return later([{ repositoryId: 'bench', remoteName: 'origin', connectionId: 'pa-1',
    providerRepositoryId: '1', namespace: 'team', name: 'app', linkedAt: '2026-01-01T00:00:00Z' }], '__linksAt');
  if (command === 'provider_prs') return later({ pullRequests, freshness: 'live', partial: false, warnings: [] }, '__answeredAt');
  if (command === 'provider_pr_comments') return later({ comments, partial: false, warnings: [] }, '__commentsAt');
  if (command === 'policy_list') return later({ catalogue: [], stored: [] }, '__policiesAt');
  return invoke(command, args);
};
window.__frames = [];
document.addEventListener('click', () => {
  const at = performance.now();
  requestAnimationFrame(() => window.__frames.push(performance.now() - at));
}, true);
createRoot(document.getElementById('component')).render(
  <div style={{ height: 680, display: 'flex', flexDirection: 'column' }}>
    <TextProvider><TooltipProvider><StartGate><PullRequestsTab repositoryId="bench" /></StartGate></TooltipProvider></TextProvider>
  </div>);
const seen = (selector, from, into) => {
  const look = () => {
    if (window[from] !== undefined && document.querySelector(selector)) window[into] = performance.now() - window[from];
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};
seen('[aria-label="Pull request list"] [data-virtual-index="0"]', '__answeredAt', '__firstRows');
window.__watchDetail = () => { window.__commentsAt = undefined; seen('.vnt-pr-comment', '__commentsAt', '__detailRows'); };
`;

async function pullRequestsList() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, PULL_REQUESTS, { width: 1200, height: 700 });
    await page.getByRole('listbox', { name: 'Pull request list' }).waitFor();
    await page.waitForFunction(() => window.__firstRows !== undefined);
    const firstRows = await page.evaluate(() => window.__firstRows);
    const frames = await scrollFrames(page, 'Pull request list');
    const filters = page.getByRole('radiogroup', { name: 'Pull requests' });
    await page.evaluate(() => { window.__frames = []; });
    for (const name of ['Drafts', 'Merged', 'Closed', 'Open']) {
      await filters.getByRole('radio', { name: new RegExp(`^${name} `) }).click();
      await until(() => page.evaluate(() => window.__frames.length > 0), `the ${name} filter drawn`);
      await page.evaluate(() => { window.__switches = [...(window.__switches ?? []), ...window.__frames]; window.__frames = []; });
    }
    const switches = await page.evaluate(() => window.__switches);
    await page.evaluate(() => window.__watchDetail());
    await page.locator('[aria-label="Pull request list"] [data-virtual-index]').first().click();
    await page.waitForFunction(() => window.__detailRows !== undefined);
    const detail = await page.evaluate(() => window.__detailRows);
    await context.close();
    return { ...frames, firstRows, filterSwitch: Math.max(...switches), detail };
  } finally {
    await bridge.stop();
  }
}

// The settings' account overview over a generated overview of 10,000 devices and 10,000
// organisations (it shows the first six devices and every organisation): the page's own shim
// answers the account and the overview reads; the time runs from the overview's answer to its
// first drawn organisation. The account menu the same way: from the overview's answer to its
// drawn organisations, once the control's button is pressed.
const ACCOUNT_BENCH_DATA = `
const account = { id: 'u1', email: 'ada@example.test', displayName: 'Ada Tester', state: 'signed-in' };
const overview = { account: { id: 'u1' }, fetchedAt: new Date().toISOString(), unavailable: [],
  devices: { items: Array.from({ length: 10000 }, (_, i) => ({ id: 'd' + i, name: 'Device ' + i, lastSeenAt: '2026-01-01T00:00:00Z',
    current: i === 0, revoked: i % 7 === 0 })) },
  organizations: Array.from({ length: 10000 }, (_, i) => ({ id: 'org-' + i, name: 'Organisation ' + i, slug: 'organisation-' + i,
    role: ['owner', 'admin', 'member'][i % 3] })),
  session: { deviceId: 'd0', deviceName: 'bench', refreshExpiresAt: '2099-01-01T00:00:00Z', lastSyncAt: null } };
const shim = window.__VANTOREL__;
const invoke = shim.invoke.bind(shim);
const later = (value, mark) => new Promise((resolve) => setTimeout(() => { if (mark) window.__answeredAt = performance.now(); resolve(value); }, 0));
shim.invoke = (command, args) => {
  if (command === 'cloud_account') return later(account);
  if (command === 'cloud_account_overview') return later(overview, true);
  if (command === 'cloud_status') return later({ state: 'online' });
  return invoke(command, args);
};
const seen = (selector) => {
  const look = () => {
    if (window.__answeredAt !== undefined && document.querySelector(selector)) window.__firstRows = performance.now() - window.__answeredAt;
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};
`;
const ACCOUNT_OVERVIEW = `
import { createRoot } from 'react-dom/client';
import { AccountOverviewGroup } from './screens/account/AccountOverviewGroup';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { appDataStore } from './stores';
${ACCOUNT_BENCH_DATA}
appDataStore.setState({ account });
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <div aria-label="Account overview page" role="region" style={{ height: 680, overflow: 'auto' }}>
    <TextProvider><TooltipProvider><StartGate><AccountOverviewGroup /></StartGate></TooltipProvider></TextProvider>
  </div>);
seen('.vnt-account-org');
`;
const ACCOUNT_MENU = `
import { createRoot } from 'react-dom/client';
import { AccountControl } from './screens/account/AccountControl';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
${ACCOUNT_BENCH_DATA}
createRoot(document.getElementById('component')).render(
  <div role="region" aria-label="Title bar" style={{ display: 'flex', justifyContent: 'flex-end' }}>
    <TextProvider><TooltipProvider><StartGate><AccountControl /></StartGate></TooltipProvider></TextProvider>
  </div>);
window.__openMenu = () => { window.__start = performance.now(); seen('.vnt-account-menu-orgs li'); };
`;

async function accountMenu() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, ACCOUNT_MENU, { width: 1000, height: 700 });
    const button = page.getByRole('button', { name: 'Account: ada@example.test', exact: true });
    await button.waitFor();
    await page.evaluate(() => window.__openMenu());
    await button.click();
    await until(() => page.evaluate(() => window.__firstRows !== undefined), 'the drawn menu');
    const firstRows = await page.evaluate(() => window.__firstRows);
    await context.close();
    return firstRows;
  } finally {
    await bridge.stop();
  }
}

// One of the doctor's list tabs over 10,000 generated items: the page's own shim answers the
// tab's read with them (every other command goes to the bridge), so the time runs from the
// answer to the first card drawn.
const DOCTOR_LISTS = {
  capsules: { tab: 'CapsulesTab', label: 'Recovery Capsules', command: 'capsule_list', card: '.vnt-doctor-capsule',
    item: `(i) => ({ id: 'cap-' + i, type: i % 2 ? 'standard' : 'light-checkpoint', label: 'Capsule ' + i, createdBy: 'user',
      createdAt: '2026-01-01T00:00:00Z', sizeBytes: 1024 * i, domains: ['refs', 'index', 'working-changes'], headRef: 'refs/heads/main',
      integrity: 'verified', pinned: i % 3 === 0, retentionExpiresAt: '2026-02-01T00:00:00Z', checksum: 'ab'.repeat(32) })` },
  'lost-work': { tab: 'LostWorkTab', label: 'Lost Work', command: 'lostwork_list', card: '[data-oid]',
    item: `(i) => ({ id: String(i).padStart(40, '0'), oid: String(i).padStart(40, '0'), subject: 'Lost commit ' + i, author: 'Ada Tester',
      committedAt: '2026-01-01T00:00:00Z', lostAt: '2026-01-02T00:00:00Z', sources: ['reflog'], changedFiles: 3, additions: 10, deletions: 2,
      rankReasons: ['Recent'], reachableFrom: [] })` },
  'flight-recorder': { tab: 'FlightRecorderTab', label: 'Flight Recorder', command: 'flight_list', card: '.vnt-flight-event',
    item: `(i) => ({ id: 'fe-' + i, type: 'ref-change', title: 'Branch moved ' + i, timestamp: '2026-01-01T00:00:00Z',
      initiator: i % 2 ? 'app' : 'external', attributionConfidence: 'exact',
      refMovements: [{ ref: 'refs/heads/main', before: 'a'.repeat(40), after: 'b'.repeat(40) }], restorableDomains: ['refs'] })` },
  performance: { tab: 'MaintenanceTab', label: 'Performance & maintenance', command: 'maintenance_list', card: '.vnt-doctor-card h3',
    item: `(i) => ({ id: 'maint-' + i, title: 'Task ' + i, description: 'Keeps Git fast', estimatedSavingBytes: 4096, estimatedDurationSec: 5,
      requiresHealthyRepo: true, destructivePotential: false, requiresCheckpoint: true })` },
  'repair-history': { tab: 'RepairHistoryTab', label: 'Repair history', command: 'repair_runs_list', card: '[data-run-id]',
    item: `(i) => ({ id: 'run-' + i, findingGroupId: 'g', recipeId: 'recipe-' + (i % 20), recipeVersion: '1', operationId: 'op-' + i,
      result: 'verified-healthy', startedAt: '2026-01-01T00:00:00Z', completedAt: '2026-01-01T00:01:00Z', remainingFindingIds: [] })` },
};
const doctorListEntry = ({ tab, command: name, card, item }) => `
import { createRoot } from 'react-dom/client';
import { ${tab} } from './screens/doctor/${tab}';
import { StartGate } from './kit/StartGate';
import { TextProvider } from './kit/TextLookup';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { appDataStore } from './stores';
const items = Array.from({ length: 10000 }, ${item});
const shim = window.__VANTOREL__;
const invoke = shim.invoke.bind(shim);
shim.invoke = (command, args) => {
  if (command === '${name}') return new Promise((resolve) => setTimeout(() => { window.__answeredAt = performance.now(); resolve(items); }, 0));
  if (command === 'repair_recipe') return Promise.resolve({ id: args.recipeId, title: 'Recipe ' + args.recipeId });
  return invoke(command, args);
};
appDataStore.setState({ repositories: [{ id: 'bench', displayName: 'bench', pathAlias: '/bench', type: 'standard', remotes: [], monitoringEnabled: false }] });
const report = { status: 'healthy', confidence: 'high', lastScanAt: '2026-01-01T00:00:00Z', criticalFindings: 0, safeMode: false,
  capsuleStatus: { count: 0, totalSizeBytes: 0 }, groups: [], atRiskWork: [], recoverySources: [] };
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <div style={{ height: 680, display: 'flex', flexDirection: 'column' }}>
    <TextProvider><TooltipProvider><StartGate><${tab} repositoryId="bench" report={report} /></StartGate></TooltipProvider></TextProvider>
  </div>);
const seen = () => {
  if (window.__answeredAt !== undefined && document.querySelector('${card}')) window.__firstRows = performance.now() - window.__answeredAt;
  else requestAnimationFrame(seen);
};
requestAnimationFrame(seen);
`;

// Ctrl+5 on a repository whose report is stored: the hero card's first frame against the
// answer of the doctor's health read.
async function doctorEntry() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const added = await command(bridge, 'catalogue_add', { path: fixtureRepo(join(bridge.root, 'work'), 'doctor') });
    await command(bridge, 'doctor_scan', { repoId: added.id, deep: false });
    const { page, context } = await openApp(browser, bridge,
      { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) } });
    await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
    const started = await page.evaluate(() => {
      window.__heroAt = undefined;
      const look = () => { if (document.querySelector('[aria-label="Repository health"]')) window.__heroAt = performance.now(); else requestAnimationFrame(look); };
      requestAnimationFrame(look);
      return performance.now();
    });
    await page.keyboard.press('Control+5');
    await until(() => page.evaluate(() => window.__heroAt !== undefined), 'the hero card');
    const times = await page.evaluate((from) => {
      const answer = performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc/health_get') && e.startTime >= from).at(0);
      return { fromKey: window.__heroAt - from, fromAnswer: Math.max(0, window.__heroAt - (answer?.responseEnd ?? NaN)) };
    }, started);
    await context.close();
    return times;
  } finally {
    await bridge.stop();
  }
}

// The Flight Recorder tab through the bridge on a real repository with `n` recorded changes, half
// made outside (a commit, then the status read that reconciles it: origin External) and half by
// the app (whole-file staging and unstaging run at once: origin Vantorel). Each run loads the page
// afresh and opens the tab as the doors do: the time from the timeline answer the rows were drawn
// from to the first drawn event, then the slowest of the origin chips' switches to the frame after
// its redraw, and (no goal) to the frame in which the switched timeline's whole first page is drawn.
async function flightRecorder(n) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const repo = fixtureRepo(join(bridge.root, 'work'), 'recorded');
    const added = await command(bridge, 'catalogue_add', { path: repo });
    await command(bridge, 'repository_status', { repoId: added.id });
    writeFileSync(join(repo, 'staged.txt'), 'staged\n');
    for (let i = 0; i < n / 2; i += 1) {
      writeFileSync(join(repo, `outside-${i}.txt`), `${i}\n`);
      git(repo, 'add', `outside-${i}.txt`);
      git(repo, 'commit', '-q', '-m', `Outside change ${i}`);
      await command(bridge, 'repository_status', { repoId: added.id });
      const type = i % 2 === 0 ? 'stage' : 'unstage';
      await command(bridge, 'operation_execute_direct', { request: { requestId: `flight-${i}`, repositoryId: added.id, type,
        intent: `${type} staged.txt`, parameters: { paths: JSON.stringify(['staged.txt']) } } });
    }
    const events = await command(bridge, 'flight_list', { repoId: added.id, limit: 200 });
    const origins = new Set(events.map((e) => e.initiator));
    if (events.length < Math.min(n, 200) || !origins.has('external') || !origins.has('app')) {
      throw new Error(`the flight recorder kept ${events.length} events (${[...origins].join(', ')}), not ${n} of two origins`);
    }
    await command(bridge, 'doctor_scan', { repoId: added.id, deep: false });
    const { page, context } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
    const firstRows = [];
    const switches = [];
    const wholePage = [];
    for (let run = 0; run < RUNS; run += 1) {
      if (run > 0) await page.reload();
      await page.getByRole('navigation', { name: 'Primary modes' }).waitFor({ timeout: 60_000 });
      await watchDrawn(page, '.vnt-flight-timeline .vnt-flight-event');
      await page.evaluate((id) => window.__navigation.getState().navigate({ mode: 'doctor', repoId: id, doctorTab: 'flight-recorder' }), added.id);
      await until(() => page.evaluate(() => window.__drawn !== undefined), 'the first flight events drawn');
      firstRows.push(await page.evaluate(() => {
        const answers = performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc/flight_list') && e.responseEnd <= window.__drawn);
        return window.__drawn - (answers.at(-1)?.responseEnd ?? NaN);
      }));
      // External, the app's own ("Vantorel") and back to all, each from a press to the frame after
      // the timeline shows it: at that frame the drawn cards must be the first of that origin's
      // events, in order (a card of another origin, or one missing before the last drawn, fails
      // the run). Read from the page's elements only, so that the check adds no layout of its own.
      const listed = (await command(bridge, 'flight_list', { repoId: added.id, limit: 200 })).map((e) => [e.id, e.initiator]);
      const pressChips = (timed) => page.evaluate(async ({ listed, timed }) => {
        const chips = document.querySelector('[role="group"][aria-label="Filter by origin"]');
        const chip = (name) => [...chips.querySelectorAll('button')].find((b) => b.textContent.startsWith(name));
        // Cards of another origin stay mounted, hidden: only the shown ones count.
        const drawnIds = () => [...document.querySelectorAll('.vnt-flight-timeline .vnt-flight-event:not([hidden])')].map((e) => e.dataset.eventId);
        const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
        const out = [];
        for (const [name, origin] of [['External', 'external'], ['Vantorel', 'app'], ['All origins', null]]) {
          const wanted = listed.filter(([, by]) => origin === null || by === origin).map(([id]) => id);
          const start = performance.now();
          chip(name).click();
          await frame();
          const at = performance.now() - start;
          if (chip(name).getAttribute('aria-pressed') !== 'true') throw new Error(`the ${name} chip not pressed`);
          const drawn = drawnIds();
          if (drawn.length === 0 || drawn.some((id, i) => id !== wanted[i])) throw new Error(`the ${name} timeline drew ${drawn.length} cards out of its order`);
          if (timed) {
            out.push(at);
            continue;
          }
          // Untimed: the drawn cards reach below the window's bottom or are the whole page, and
          // the time to the frame in which the whole first page is drawn.
          const cards = document.querySelectorAll('.vnt-flight-timeline .vnt-flight-event:not([hidden])');
          if (cards.length < Math.min(50, wanted.length) && cards[cards.length - 1].getBoundingClientRect().bottom < window.innerHeight) {
            throw new Error(`the ${name} timeline drew ${cards.length} cards, short of the window`);
          }
          while (drawnIds().length < Math.min(50, wanted.length)) await frame();
          out.push(performance.now() - start);
        }
        return out;
      }, { listed, timed });
      if (run === 0) wholePage.push(...await pressChips(false));
      switches.push(...await (run === 1 ? traced(page, 'flight chips', () => pressChips(true)) : pressChips(true)));
    }
    await context.close();
    return { firstRows: median(firstRows), chip: Math.max(...switches), chipMedian: median(switches), wholePage: Math.max(...wholePage),
      events: events.length, switches };
  } finally {
    await bridge.stop();
  }
}

// Clears the page's resource timings and notes in `window.__drawn` the first frame in which
// `selector` finds an element.
const watchDrawn = (page, selector) => page.evaluate((wanted) => {
  performance.clearResourceTimings();
  window.__drawn = undefined;
  const look = () => {
    if (document.querySelector(wanted)) window.__drawn = performance.now();
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}, selector);

// Scrolls the list labelled `label` (or the element a selector beginning with "." finds) by
// script for three seconds: the frame times and long tasks.
async function scrollFrames(page, label) {
  const measured = await traced(page, `scroll ${label}`, () => page.evaluate((name) => new Promise((resolve) => {
      const list = document.querySelector(name.startsWith('.') ? name : `[aria-label="${name}"]`);
      const longTasks = [];
      new PerformanceObserver((entries) => { for (const e of entries.getEntries()) longTasks.push(e.duration); })
        .observe({ type: 'longtask', buffered: false });
      const frames = [];
      let last = performance.now();
      const end = last + 3000;
      const step = (now) => {
        frames.push(now - last);
        last = now;
        list.scrollTop += 400;
        if (now < end) requestAnimationFrame(step);
        else resolve({ frames: frames.slice(1), longTasks });
      };
      requestAnimationFrame(step);
    }), label));
  return { p95: percentile(measured.frames, 0.95), longest: Math.max(0, ...measured.longTasks), frames: measured.frames.length };
}

async function listScroll(entry, label, role = 'list', scroller = label) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, entry, { width: 1000, height: 700 });
    // An entry that opens a dialog as a press would, once the page is drawn.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(window.__open?.()))));
    await page.getByRole(role, { name: label, exact: true }).waitFor();
    // Polled from here: the page's policy refuses the string evaluation waitForFunction uses.
    await until(() => page.evaluate(() => window.__start === undefined || window.__firstRows !== undefined), `the first rows of ${label}`);
    const [firstRows, fromOpening] = await page.evaluate(() => [window.__firstRows ?? NaN, window.__fromOpening ?? NaN]);
    const frames = await scrollFrames(page, scroller);
    await context.close();
    return { ...frames, firstRows, fromOpening };
  } finally {
    await bridge.stop();
  }
}

// n commits made by fast-import in one run: a main line that merges a five-commit topic every
// twenty commits, so the snapshot carries lanes and merge edges as real histories do.
function branchyHistory(repo, n) {
  let stream = '';
  let mark = 0;
  let main = 0;
  const commit = (ref, parent, merge, i) => {
    mark += 1;
    const message = merge ? `Merge topic ${i}` : `feat: change ${i}`;
    stream += `commit ${ref}\nmark :${mark}\ncommitter Ada Tester <ada@example.test> ${1767225600 + mark} +0000\n` +
      `data ${message.length}\n${message}\n${parent ? `from :${parent}\n` : ''}${merge ? `merge :${merge}\n` : ''}` +
      `M 100644 inline file-${i % 50}.txt\ndata ${`${i}\n`.length}\n${i}\n\n`;
    return mark;
  };
  for (let i = 0; mark < n; i += 1) {
    if (i % 20 === 0 && mark + 7 <= n && main) {
      let topic = main;
      for (let k = 0; k < 5; k += 1) topic = commit('refs/heads/topic', topic, 0, i);
      main = commit('refs/heads/main', main, 0, i);
      main = commit('refs/heads/main', main, topic, i);
    } else {
      main = commit('refs/heads/main', main, 0, i);
    }
  }
  execFileSync('git', ['fast-import', '--quiet'], { cwd: repo, input: stream, maxBuffer: 1 << 28 });
  git(repo, 'reset', '-q', '--hard', 'main');
  return repo;
}

// History mode on a real snapshot of `n` commits through the bridge: the time from the mode's
// key to the first drawn rows, then the scrolled frames.
async function historyScroll(n) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const repo = branchyHistory(fixtureRepo(join(bridge.root, 'work'), 'long', { commits: [] }), n);
    const added = await command(bridge, 'catalogue_add', { path: repo });
    const { page, context } = await openApp(browser, bridge,
      { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) } });
    await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
    const list = page.getByRole('list', { name: 'Commit graph' });
    const started = await page.evaluate(() => performance.now());
    await page.keyboard.press('Control+3');
    await until(() => page.evaluate(() => !!document.querySelector('[aria-label="Commit graph"] [data-virtual-index="0"] [data-row-focus]')),
      'the first rows of the history');
    const firstRows = (await page.evaluate(() => performance.now())) - started;
    await until(async () => Number(await list.locator('[data-virtual-index="0"]').getAttribute('aria-setsize')) === n, 'every commit');
    const frames = await scrollFrames(page, 'Commit graph');
    await context.close();
    return { ...frames, firstRows };
  } finally {
    await bridge.stop();
  }
}

// Work mode's changes panel over `n` new files in a real repository: the time from the status
// answer to the first drawn rows, then the scrolled frames of the "Changes" list.
async function changesScroll(n) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const repo = fixtureRepo(join(bridge.root, 'work'), 'wide');
    for (let d = 0; d < n / 1000; d += 1) {
      const folder = join(repo, `dir-${d}`);
      mkdirSync(folder);
      for (let f = 0; f < 1000; f += 1) writeFileSync(join(folder, `file-${f}.txt`), `${d} ${f}\n`);
    }
    const added = await command(bridge, 'catalogue_add', { path: repo });
    const { page, context } = await openApp(browser, bridge,
      { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) } });
    await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
    await page.evaluate(() => {
      const look = () => {
        if (document.querySelector('[aria-label="Changes"] [data-virtual-index="0"]')) window.__changesAt = performance.now();
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    const pressed = await page.evaluate(() => performance.now());
    await page.keyboard.press('Control+2');
    await until(() => page.evaluate(() => window.__changesAt !== undefined), 'the first rows of the changes panel');
    // From the later of the mode's key and the status answer the rows were drawn from.
    const firstRows = await page.evaluate((key) => {
      const answers = performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc/repository_status') && e.responseEnd < window.__changesAt);
      return window.__changesAt - Math.max(key, answers.at(-1)?.responseEnd ?? key);
    }, pressed);
    const frames = await scrollFrames(page, 'Changes');
    await context.close();
    return { ...frames, firstRows };
  } finally {
    await bridge.stop();
  }
}

// The settings dialog through the bridge: the rail button's press to the drawn first rows of
// the group it opens on, measured from the last of the dialog's reads to be answered.
async function settingsOpen() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openApp(browser, bridge);
    await until(() => page.evaluate(() => performance.getEntriesByName('vantorel-main-visible').length === 1), 'the main view');
    const reads = ['settings_get', 'identity_list', 'git_authentication_diagnostics', 'ai_providers_list'];
    const times = [];
    for (let run = 0; run < RUNS; run += 1) {
      await watchDrawn(page, '[role="dialog"] .vnt-settings-page .vnt-empty-title');
      await page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Settings' }).click();
      await until(() => page.evaluate(() => window.__drawn !== undefined), 'the dialog drawn');
      await until(() => page.evaluate((names) => names.every((n) => performance.getEntriesByType('resource')
        .some((e) => e.name.includes(`/ipc/${n}`))), reads), 'the reads answered');
      times.push(await page.evaluate((names) => {
        const answered = Math.max(...performance.getEntriesByType('resource').filter((e) => names.some((n) => e.name.includes(`/ipc/${n}`)))
          .map((e) => e.responseEnd));
        return Math.max(0, window.__drawn - answered);
      }, reads));
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'Settings' }).waitFor({ state: 'detached' });
    }
    await context.close();
    return median(times);
  } finally {
    await bridge.stop();
  }
}

// The update notice and the licences through the bridge: from the "update-available" event
// raised through the bridge (the time before its request, on the same clock as the page's) to
// the notice's drawn frame; About from "app-menu", and the longest licence document from its
// fetched answer to its drawn lines, then scrolled.
async function aboutLicences() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openApp(browser, bridge);
    await until(() => page.evaluate(() => performance.getEntriesByName('vantorel-main-visible').length === 1), 'the main view');
    const notice = page.locator('.vnt-update-notice');
    const noticeTimes = [];
    for (let run = 0; run < RUNS; run += 1) {
      await page.evaluate(() => {
        window.__noticeAt = undefined;
        const look = () => {
          if (document.querySelector('.vnt-update-notice')) window.__noticeAt = performance.timeOrigin + performance.now();
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
      const raised = Date.now();
      await emitEvent(bridge, 'update-available', { currentVersion: '0.1.18', version: `9.9.${run}`, notes: null, pubDate: null, mandatory: false });
      await until(() => page.evaluate(() => window.__noticeAt !== undefined), 'the notice drawn');
      noticeTimes.push((await page.evaluate(() => window.__noticeAt)) - raised);
      await emitEvent(bridge, 'update-cleared');
      await notice.waitFor({ state: 'detached' });
    }

    await emitEvent(bridge, 'app-menu', 'about');
    await page.getByRole('dialog', { name: 'About Vantorel' }).getByRole('button', { name: 'View licences' }).click();
    const dialog = page.getByRole('dialog', { name: 'Licences' });
    const label = 'The verbatim licence texts';
    const firstRows = [];
    for (let run = 0; run < RUNS; run += 1) {
      await watchDrawn(page, '.vnt-licences-text');
      await dialog.getByRole('button', { name: label }).click();
      await until(() => page.evaluate(() => window.__drawn !== undefined), 'the document drawn');
      firstRows.push(await page.evaluate(() => {
        const answer = performance.getEntriesByType('resource').find((e) => e.name.includes('/legal/THIRD-PARTY-LICENSES.txt'));
        return window.__drawn - (answer?.responseEnd ?? NaN);
      }));
      if (run < RUNS - 1) await dialog.getByRole('button', { name: 'All documents' }).click();
    }
    const frames = await scrollFrames(page, label);
    await context.close();
    return { ...frames, notice: median(noticeTimes), firstRows: median(firstRows) };
  } finally {
    await bridge.stop();
  }
}

// An outside `git commit` of one changed file to the work mode's updated count of changed
// files, with the repository's watcher live, on a repository of `files` tracked files: from the
// commit's end, the watcher's quiet period, the reconciliation, the announcement and one status
// read. The median of 4 commits; Git's own run of the commit is given apart.
async function outsideCommit(files) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const repo = fixtureRepo(join(bridge.root, 'work'), 'outside');
    for (let d = 0; d < Math.ceil(files / 1000); d += 1) {
      const folder = join(repo, `dir-${d}`);
      mkdirSync(folder);
      for (let f = 0; f < Math.min(1000, files - d * 1000); f += 1) writeFileSync(join(folder, `file-${f}.txt`), `${d} ${f}\n`);
    }
    // Packed at once, as a repository of that size is: 100,000 loose objects would make each
    // commit start Git's detached gc, whose writes in the Git folder keep the watcher's burst
    // open for as long as it runs, and which shares the cores with what is measured.
    git(repo, 'config', 'gc.auto', '0');
    git(repo, 'add', '-A');
    git(repo, 'commit', '-q', '-m', 'Add the files');
    git(repo, 'gc', '-q');
    const changed = 5;
    for (let i = 0; i < changed; i += 1) writeFileSync(join(repo, 'dir-0', `file-${i}.txt`), `changed ${i}\n`);
    const added = await command(bridge, 'catalogue_add', { path: repo });
    await command(bridge, 'repository_open', { repoId: added.id });
    const { page, context } = await openApp(browser, bridge,
      { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) } });
    await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
    await page.keyboard.press('Control+2');
    const heading = (n) => page.getByRole('heading', { name: new RegExp(`^${n} changed files? on`) });
    await heading(changed).waitFor({ timeout: 120_000 });
    const times = [];
    const breakdown = [];
    const fromStart = [];
    // Four commits, each leaving one changed file fewer (the last file stays changed). The page
    // notes when the heading first shows the new count (a locator's polling would add its own
    // interval), on the page's clock read just before the commit runs.
    for (let i = 0; i < changed - 1; i += 1) {
      const expected = new RegExp(`^${changed - i - 1} changed files? on`);
      const before = await page.evaluate((source) => {
        const wanted = new RegExp(source);
        window.__countAt = undefined;
        const look = () => {
          if ([...document.querySelectorAll('h2')].some((h) => wanted.test(h.textContent ?? ''))) {
            window.__countAt ??= performance.now();
            observer.disconnect();
          }
        };
        const observer = new MutationObserver(look);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        return performance.now();
      }, expected.source);
      // The commit's end on the page's clock: when the change exists and the watcher's quiet
      // period starts to run.
      const spawned = performance.now();
      git(repo, 'commit', '-q', '-m', `Outside ${i}`, '--', `dir-0/file-${i}.txt`);
      const committed = before + (performance.now() - spawned);
      await until(() => page.evaluate(() => window.__countAt !== undefined), 'the updated count');
      // Where the time went: Git's own run of the commit (no goal: the outside program's time,
      // not the page's), then to the page's status request (the watcher's quiet period, the
      // reconciliation and the announcement), the status read, and its answer to the drawn count.
      const parts = await page.evaluate(({ from, committed }) => {
        const read = performance.getEntriesByType('resource')
          .filter((e) => e.name.includes('/ipc/repository_status') && e.startTime >= from && e.responseEnd <= window.__countAt).at(-1);
        return [committed - from, (read?.startTime ?? NaN) - committed, (read?.responseEnd ?? NaN) - (read?.startTime ?? NaN),
          window.__countAt - (read?.responseEnd ?? NaN)];
      }, { from: before, committed });
      times.push(await page.evaluate((from) => window.__countAt - from, committed));
      fromStart.push(await page.evaluate((from) => window.__countAt - from, before));
      breakdown.push(parts);
    }
    await context.close();
    const part = (k) => median(breakdown.map((b) => b[k]));
    return { total: median(times), fromStart: median(fromStart), commit: part(0), announced: part(1), status: part(2), drawn: part(3) };
  } finally {
    await bridge.stop();
  }
}

// The settings form over 10,000 generated rows on a component page, with a search field.
const SETTINGS_FORM = `
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { useState } from 'react';
import { createSettingsSession } from './screens/settings/session';
import { SessionContext } from './screens/settings/sessionContext';
import { GroupForm, SearchResults } from './screens/settings/SettingsForm';
import { TooltipProvider } from './kit/primitives/Tooltip';
const unanswered = new Proxy({}, { get: () => () => new Promise(() => {}) });
const session = createSettingsSession(unanswered, { dispatchEvent() {}, applyAppearance() {} });
const entries = Array.from({ length: 10000 }, (_, i) => ({ key: 'option' + i,
  value: i % 3 === 0 ? 'true' : i % 3 === 1 ? String(i) : 'text ' + i, source: i % 5 ? 'default' : 'global', lockedByPolicy: i % 97 === 0 }));
session.store.setState({ rows: { state: 'ready', value: [{ id: 'diff-tools', titleKey: 'settings.groups.diff-tools', entries }] } });
function Page() {
  const [text, setText] = useState('');
  window.__search = (next) => flushSync(() => setText(next));
  return (
    <TooltipProvider><SessionContext.Provider value={session}>
      <div aria-label="Settings form" role="region" style={{ height: 640, overflow: 'auto' }}>
        {text ? <SearchResults text={text} /> : <GroupForm backend="diff-tools" />}
      </div>
    </SessionContext.Provider></TooltipProvider>
  );
}
createRoot(document.getElementById('component')).render(<Page />);
`;

async function settingsForm() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context, errors } = await openComponent(browser, bridge, SETTINGS_FORM, { width: 1000, height: 700 });
    await page.getByRole('region', { name: 'Settings form' }).waitFor({ timeout: 120000 }).catch((error) => {
      throw new Error(`the settings form page: ${errors.join('; ') || error.message}`);
    });
    await page.locator('[data-setting]').first().waitFor();
    const frames = await scrollFrames(page, 'Settings form');
    // Each keystroke of "option1234": the time to the frame after the results are drawn.
    const keystrokes = await page.evaluate(async (query) => {
      const out = [];
      for (let i = 1; i <= query.length; i += 1) {
        const start = performance.now();
        window.__search(query.slice(0, i));
        await new Promise((resolve) => requestAnimationFrame(() => resolve()));
        out.push(performance.now() - start);
      }
      return out;
    }, 'option1234');
    await context.close();
    return { ...frames, keystroke: Math.max(...keystrokes), firstKeystroke: keystrokes[0] };
  } finally {
    await bridge.stop();
  }
}

// Review mode's comparison of a branch `commits` commits ahead of main that adds `files` files
// across them, through the bridge: the time from the comparison's answer to the drawn result
// card and first file rows, then the scrolled frames of the "Changed files" list.
async function reviewScroll(commits, files) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const repo = fixtureRepo(join(bridge.root, 'work'), 'compared');
    const perCommit = files / commits;
    let stream = '';
    for (let c = 0; c < commits; c += 1) {
      const message = `feat: batch ${c}`;
      stream += `commit refs/heads/feature\ncommitter Ada Tester <ada@example.test> ${1767225600 + c} +0000\n` +
        `data ${message.length}\n${message}\n${c === 0 ? 'from refs/heads/main^0\n' : ''}`;
      for (let f = 0; f < perCommit; f += 1) stream += `M 100644 inline dir-${c}/file-${f}.txt\ndata ${`${c} ${f}\n`.length}\n${c} ${f}\n`;
      stream += '\n';
    }
    execFileSync('git', ['fast-import', '--quiet'], { cwd: repo, input: stream, maxBuffer: 1 << 28 });
    git(repo, 'checkout', '-q', 'feature');
    const added = await command(bridge, 'catalogue_add', { path: repo });
    const { page, context } = await openApp(browser, bridge,
      { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) } });
    await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
    await page.keyboard.press('Control+4');
    await until(async () => (await page.getByRole('combobox', { name: 'Base ref' }).textContent()) === 'main', 'base main');
    await page.evaluate(() => {
      const look = () => {
        if (document.querySelector('.vnt-review-card') && document.querySelector('[aria-label="Changed files"] [data-virtual-index="0"]')) {
          window.__resultAt = performance.now();
        } else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await page.getByRole('button', { name: 'Compare', exact: true }).click();
    await until(() => page.evaluate(() => window.__resultAt !== undefined), 'the comparison result');
    const firstRows = await page.evaluate(() => {
      const answer = performance.getEntriesByType('resource').find((e) => e.name.includes('/ipc/repository_compare'));
      return window.__resultAt - (answer?.responseEnd ?? NaN);
    });
    const frames = await scrollFrames(page, 'Changed files');
    await context.close();
    return { ...frames, firstRows };
  } finally {
    await bridge.stop();
  }
}

// The share scope tree on a real commit whose folder "wide" holds `n` files, through the bridge:
// from each first page's answer to its first drawn row (the folder closed and opened again,
// which reads it afresh), every page opened through the show-more row and scrolled, and from
// each filter keystroke's answer to its drawn results.
const shareTreeEntry = (repositoryId, sourceOid) => `
import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { EMPTY_DRAFT, ShareScopeTree } from './screens/share';
function Host() {
  const [draft, setDraft] = useState(EMPTY_DRAFT);
  return <ShareScopeTree orgId="bench" repositoryId=${JSON.stringify(repositoryId)} sourceOid=${JSON.stringify(sourceOid)} draft={draft}
    onDraftChange={setDraft} maxHeight={640} />;
}
createRoot(document.getElementById('component')).render(<TooltipProvider><StartGate><Host /></StartGate></TooltipProvider>);
`;

async function shareTree(n) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const repo = fixtureRepo(join(bridge.root, 'work'), 'shared');
    let stream = 'commit refs/heads/main\ncommitter Ada Tester <ada@example.test> 1767225600 +0000\ndata 4\nwide\nfrom refs/heads/main^0\n';
    for (let i = 0; i < n; i += 1) stream += `M 100644 inline wide/file-${String(i).padStart(5, '0')}.txt\ndata ${`${i}\n`.length}\n${i}\n`;
    execFileSync('git', ['fast-import', '--quiet'], { cwd: repo, input: stream, maxBuffer: 1 << 28 });
    git(repo, 'reset', '-q', '--hard', 'main');
    const added = await command(bridge, 'catalogue_add', { path: repo });
    const { page, context } = await openComponent(browser, bridge, shareTreeEntry(added.id, git(repo, 'rev-parse', 'main')), { width: 1000, height: 760 });
    const tree = page.getByRole('tree', { name: 'Files on the reviewed branch' });
    const wide = tree.getByRole('treeitem', { name: /^wide/ });
    await wide.waitFor({ timeout: 60_000 });
    const sinceAnswer = (command) => page.evaluate((name) => {
      const answers = performance.getEntriesByType('resource').filter((e) => e.name.includes(`/ipc/${name}`) && e.responseEnd <= window.__drawn);
      return window.__drawn - (answers.at(-1)?.responseEnd ?? NaN);
    }, command);
    const firstPages = [];
    for (let run = 0; run < RUNS; run += 1) {
      await watchDrawn(page, '[role="tree"] [title^="wide/"]');
      await wide.locator('[data-disclosure]').click();
      await until(() => page.evaluate(() => window.__drawn !== undefined), 'the first page drawn');
      firstPages.push(await sinceAnswer('share_tree_children'));
      await wide.locator('[data-disclosure]').click();
      await until(async () => (await tree.locator('[title^="wide/"]').count()) === 0, 'the folder closed');
    }
    // Every page, each through the show-more row at the end of the list.
    await wide.locator('[data-disclosure]').click();
    // Until the folder's rows say it is whole: a row's set size counts its folder's status row too.
    const rows = await page.evaluate(async (total) => {
      const list = document.querySelector('[role="tree"]');
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      const size = () => Number(list.querySelector('[title^="wide/"]')?.closest('[role="treeitem"]').getAttribute('aria-setsize') ?? 0);
      for (let spins = 0; spins < 20000 && size() !== total; spins += 1) {
        list.scrollTop = list.scrollHeight;
        await frame();
        const more = [...list.querySelectorAll('[role="treeitem"]')].find((r) => r.textContent === 'Show more items in this folder');
        if (more && more.getAttribute('aria-busy') !== 'true') more.click();
      }
      return size();
    }, n);
    if (rows !== n) throw new Error(`the opened folder shows ${rows} of ${n} entries`);
    await tree.evaluate((list) => { list.scrollTop = 0; });
    const frames = await scrollFrames(page, 'Files on the reviewed branch');
    // Keystrokes into the filter, each waited for: its answer to the first frame that draws it.
    const filter = page.getByRole('searchbox', { name: 'Filter files' });
    const keystrokes = [];
    // One character typed or taken back each time, every query matching.
    for (const typed of ['file-0', 'file-00', 'file-000', 'file-0001', 'file-00012', 'file-0001', 'file-000']) {
      await page.evaluate(() => {
        window.__drawn = undefined;
        let searching = false;
        const look = () => {
          const list = document.querySelector('[role="tree"]');
          const busy = list?.querySelector('[aria-busy="true"]');
          if (busy) searching = true;
          if (searching && !busy && list.querySelector('[role="treeitem"] [title^="wide/"]')) window.__drawn = performance.now();
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
      await filter.fill(typed);
      await until(() => page.evaluate(() => window.__drawn !== undefined), `the results of ${typed}`);
      keystrokes.push(await sinceAnswer('share_tree_search'));
    }
    await context.close();
    return { firstPage: median(firstPages), slowestFirstPage: Math.max(...firstPages), ...frames, keystroke: Math.max(...keystrokes),
      keystrokeMedian: median(keystrokes) };
  } finally {
    await bridge.stop();
  }
}

// The manifest review's lists fed with 10,000 items each: the findings from the mount to the
// first drawn card, the sampled paths from "Show all" to the drawn list, then each scrolled.
const SHARE_REVIEW_LISTS = `
import { createRoot } from 'react-dom/client';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { accessSummary, ShareFindingsReview } from './screens/share';
import { SampledPaths } from './screens/share/ShareReviewPanel';
const N = 10000;
const findings = Array.from({ length: N }, (_, i) => ({ path: 'src/module-' + i + '/secrets.env', category: i % 2 ? 'known-secret' : 'unscannable',
  scannerRule: 'rule-' + (i % 40), subjectDigest: i.toString(16).padStart(64, '0'), disposition: 'blocking', acknowledgeable: false }));
const preview = { sourceOid: 'c'.repeat(40), treeOid: 't'.repeat(40), canonicalDigest: 'd', fileCount: N, totalBytesApprox: N * 1000,
  sampledPaths: Array.from({ length: N }, (_, i) => 'src/module-' + Math.floor(i / 50) + '/file-' + i + '.c'), truncated: true,
  includedSymlinks: [], excludedGitlinks: [], blockingPaths: [], findingsDigest: 'f', scanFindings: findings };
const access = accessSummary({ rules: [{ path: 'src', kind: 'include', isDir: true }], dropped: [] }, preview);
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <TooltipProvider><StartGate>
    <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 16, padding: 12 }}>
      <ShareFindingsReview access={access} acknowledged={new Set()} onAcknowledge={() => {}} onExclude={() => {}} />
      <SampledPaths access={access} preview={preview} previewFailed={false} />
    </div>
  </StartGate></TooltipProvider>);
const seen = () => { if (document.querySelector('.vnt-share-finding')) window.__firstRows = performance.now() - window.__start; else requestAnimationFrame(seen); };
requestAnimationFrame(seen);
`;

async function shareReviewLists() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, SHARE_REVIEW_LISTS, { width: 1400, height: 900 });
    await page.getByRole('list', { name: 'Blocking', exact: true }).waitFor({ timeout: 60_000 });
    await until(() => page.evaluate(() => window.__firstRows !== undefined), 'the first findings');
    const findingsFirst = await page.evaluate(() => window.__firstRows);
    const findings = await scrollFrames(page, 'Blocking');
    await page.getByText('Example paths', { exact: true }).click();
    const showAll = page.getByRole('button', { name: 'Show all 10000 sampled paths' });
    await showAll.waitFor();
    const samplesFirst = await page.evaluate(() => new Promise((resolve) => {
      const start = performance.now();
      document.querySelector('.vnt-share-details .vnt-button-link').click();
      const look = () => {
        if (document.querySelector('[aria-label="Example paths"] [data-virtual-index="12"]')) resolve(performance.now() - start);
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }));
    const samples = await scrollFrames(page, 'Example paths');
    await context.close();
    return { findingsFirst, findings, samplesFirst, samples };
  } finally {
    await bridge.stop();
  }
}

// The share list of one repository fed 10,000 shares by the page's transport (share_list's
// answer fulfilled in the page, the rest through the bridge): from the answer to the first
// drawn row, then scrolled.
const SHARE_LIST = `
import { createRoot } from 'react-dom/client';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { appDataStore } from './stores';
import { ShareListPane } from './screens/share';
appDataStore.setState({ providerLinksByRepo: { 'repo-1': [{ remoteName: 'origin', connectionId: 'c1', providerRepositoryId: '101' }] } });
createRoot(document.getElementById('component')).render(
  <TooltipProvider><StartGate>
    <div style={{ height: 760, display: 'flex', flexDirection: 'column' }}>
      <ShareListPane accountId="acct-1" orgId="org-1" repositoryId="repo-1" />
    </div>
  </StartGate></TooltipProvider>);
`;
const benchShare = (i) => ({ kind: 'full', share: { id: `sh-${i}`, orgId: 'org-1', name: `Share ${i} for partners`, slug: `share-${i}`,
  status: ['active', 'creating', 'paused', 'revoked'][i % 4], statusDetail: i % 8 === 3 ? 'retired' : null, mode: 'read-only',
  sourceBranch: 'refs/heads/main', providerRepositoryId: '101', cloneUrl: `https://git.cloud.test/share-${i}.git`,
  createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(), updatedAt: '2026-01-01T00:00:00Z',
  sync: { state: 'idle', detail: i % 16 === 1 ? 'source-connection-lost' : null, lastSyncedAt: null }, counts: { rules: 1, grants: i % 7 },
  authorizationPropagation: { state: 'current', requiredGeneration: 1, nativeGeneration: 1 }, activeRulesGeneration: 1, latestRulesGeneration: 1,
  branches: [] } });

// The median, over RUNS loads of the page, of the time from `command`'s answer (fulfilled in the
// page) to the first drawn row under `rows`; then those rows scrolled.
// `more` answers further commands the same way: the time then runs from the last of all the answers.
async function answerToRows(entry, command, answer, rows, width, more = {}) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, entry, { width, height: 800 });
    const answers = { [command]: answer, ...more };
    for (const [name, body] of Object.entries(answers)) {
      await context.route(`**/ipc/${name}`, (route) => route.fulfill({ status: 200, contentType: 'application/json', body }));
    }
    // Each load of the page watches for its first drawn row from its first frame.
    await context.addInitScript((selector) => {
      const look = () => {
        if (document.querySelector(`${selector} [data-virtual-index="0"]`)) window.__drawn = performance.now();
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }, rows);
    const firstRows = [];
    for (let run = 0; run < RUNS; run += 1) {
      await page.reload();
      await until(() => page.evaluate(() => window.__drawn !== undefined), `the rows of ${rows} drawn`);
      firstRows.push(await page.evaluate((names) => {
        const answers = performance.getEntriesByType('resource')
          .filter((e) => names.some((name) => e.name.includes(`/ipc/${name}`)) && e.responseEnd <= window.__drawn);
        return window.__drawn - (answers.length > 0 ? Math.max(...answers.map((e) => e.responseEnd)) : NaN);
      }, Object.keys(answers)));
    }
    const frames = await scrollFrames(page, rows);
    await context.close();
    return { firstRows: median(firstRows), ...frames };
  } finally {
    await bridge.stop();
  }
}

const shareList = (n) => answerToRows(SHARE_LIST, 'share_list', JSON.stringify({ ok: true, value: Array.from({ length: n }, (_, i) => benchShare(i)) }),
  '.vnt-share-rows .vnt-virtual-list', 1200);

// A share's People and Branches tabs over 10,000 grants and branches fed by the page's transport
// (share_get's answer fulfilled in the page): from the answer to the first drawn row, then scrolled.
const shareDetailEntry = (tab) => `
import { createRoot } from 'react-dom/client';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { appDataStore } from './stores';
import { ShareDetailView } from './screens/share';
appDataStore.setState({ providerLinksByRepo: { 'repo-1': [{ remoteName: 'origin', connectionId: 'c1', providerRepositoryId: '101' }] } });
createRoot(document.getElementById('component')).render(
  <TooltipProvider><StartGate>
    <div style={{ height: 760, display: 'flex', flexDirection: 'column', overflow: 'auto' }}>
      <ShareDetailView accountId="acct-1" orgId="org-1" repositoryId="repo-1" shareId="sh-0" initialTab="${tab}" />
    </div>
  </StartGate></TooltipProvider>);
`;
const benchGrant = (i) => ({ id: `g-${i}`, status: ['active', 'invited', 'paused', 'expired', 'revoked'][i % 5], role: 'read',
  recipient: { email: `person${i}@example.com`, displayName: i % 3 === 0 ? `Person ${i}` : null },
  expiresAt: i % 4 === 0 ? new Date(Date.UTC(2030, 0, 1) + i * 86_400_000).toISOString() : null, lastAccessAt: i % 2 ? '2026-01-02T00:00:00Z' : null,
  tokens: i % 6 === 0 ? [{ id: `t-${i}`, label: 'laptop', createdAt: '2026-01-01T00:00:00Z', lastUsedAt: null, expiresAt: null, revokedAt: null }] : [] });

const benchBranch = (i) => ({ id: `b-${i}`, name: i === 0 ? 'main' : `topic/branch-${i}`, sourceBranch: i === 0 ? 'refs/heads/main' : `refs/heads/topic/branch-${i}`,
  state: ['active', 'adding', 'removing'][i % 3], primary: i === 0, activatedAt: i % 3 === 1 && i % 2 ? null : '2026-01-02T00:00:00Z',
  sync: { state: 'idle', detail: null, lastSyncedAt: '2026-01-02T00:00:00Z' } });

function shareDetailTab(tab, more, rows, answers = {}) {
  const detail = { ...benchShare(0).share, status: 'active', rules: [{ path: 'docs', kind: 'include', isDir: true }], integration: null,
    findings: [], blockedFindings: [], grants: [], ...more };
  return answerToRows(shareDetailEntry(tab), 'share_get', JSON.stringify({ ok: true, value: detail }), rows, 1400, answers);
}
const sharePeople = (n) => shareDetailTab('recipients', { grants: Array.from({ length: n }, (_, i) => benchGrant(i)) }, '.vnt-share-grants');
const shareBranches = (n) => shareDetailTab('branches', { branches: Array.from({ length: n }, (_, i) => benchBranch(i)) }, '.vnt-share-branches');
// The Files tab over a share of 2,000 rules (the most a share holds), share_get's and the source
// snapshot's answers fulfilled in the page: from the last answer to the first drawn rule, then
// scrolled. Its tree reads go to the bridge, which knows no such repository; the tab opens on
// the selected paths, which do not wait for them.
const benchRules = (n) => Array.from({ length: n }, (_, i) => ({ path: `docs/module-${String(i).padStart(5, '0')}`, kind: 'include', isDir: true }));
const shareFiles = () => shareDetailTab('scope', { rules: benchRules(2000) }, '.vnt-scope-selected', {
  share_source_review_snapshot: JSON.stringify({ ok: true, value: { remoteName: 'origin', sourceBranch: 'refs/heads/main', sourceOid: 'c'.repeat(40),
    treeOid: 't'.repeat(40), fetchedAt: '2026-01-01T00:00:00Z' } }) });

// The wizard's people and the Files tab's rule list fed with 10,000 items each (past what a share
// may hold or send: the lists must bear what a draft is given): from the mount to the first rows.
const mountedList = (imports, element) => `
import { createRoot } from 'react-dom/client';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
const N = 10000;
${imports}
window.__start = performance.now();
createRoot(document.getElementById('component')).render(<TooltipProvider><StartGate>${element}</StartGate></TooltipProvider>);
const seen = () => { if (document.querySelector('[data-virtual-index="0"]')) window.__firstRows = performance.now() - window.__start; else requestAnimationFrame(seen); };
requestAnimationFrame(seen);
`;
const WIZARD_RECIPIENTS = mountedList(`import { WizardRecipients } from './screens/share/WizardRecipients';
const recipients = Array.from({ length: N }, (_, i) => ({ email: 'person-' + i + '@example.com', role: i % 3 ? 'read' : 'write',
  expiresAt: i % 5 ? null : '2027-01-01T00:00:00Z', userId: i % 2 ? 'u' + i : null, displayName: i % 2 ? 'Person ' + i : null }));`,
`<WizardRecipients recipients={recipients} onRecipients={() => {}} input={{ email: '', role: 'read', expiry: '' }} onInput={() => {}}
  members={[]} membersFailed={false} checking={null} pushTarget="pull-request" onPushTarget={() => {}} branch="main" mode="pr-bridge" />`);
const SCOPE_RULES = mountedList(`import { ShareScopeTree } from './screens/share';
const draft = { rules: Array.from({ length: N }, (_, i) => ({ path: 'docs/module-' + String(i).padStart(5, '0'), kind: i % 4 ? 'include' : 'exclude', isDir: i % 3 > 0 })), dropped: [] };`,
`<ShareScopeTree orgId="org-1" repositoryId="repo-1" sourceOid={'c'.repeat(40)} draft={draft} onDraftChange={() => {}} maxHeight={460}
  initiallySelectedOnly readOnly />`);

// Each keystroke into the wizard's name field over a stored draft of 2,000 rules: the script from
// the input event to the draft saved again (read back from storage outside the measure), each
// keystroke a frame apart, and the long tasks meanwhile.
const WIZARD_NAME = `
import { createRoot } from 'react-dom/client';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { ShareWizard } from './screens/share/ShareWizard';
import { draftStorageKey } from './screens/share/wizardDraft';
const rules = Array.from({ length: 2000 }, (_, i) => ({ path: 'docs/module-' + String(i).padStart(5, '0'), kind: 'include', isDir: true }));
window.__draftKey = draftStorageKey('acct-1', 'org-1', 'repo-1');
window.localStorage.setItem(window.__draftKey, JSON.stringify({ name: '', slug: null, branch: null, rules, recipients: [], pushTarget: 'pull-request' }));
createRoot(document.getElementById('component')).render(
  <TooltipProvider><StartGate><ShareWizard accountId="acct-1" orgId="org-1" repositoryId="repo-1" /></StartGate></TooltipProvider>);
`;

async function wizardKeystrokes() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, WIZARD_NAME, { width: 1200, height: 900 });
    const field = page.getByRole('textbox', { name: 'Name', exact: true });
    await field.waitFor({ timeout: 60_000 });
    const measured = await page.evaluate(async (typed) => {
      const input = [...document.querySelectorAll('input')].find((e) => e.labels?.[0]?.textContent === 'Name');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const saved = () => JSON.parse(window.localStorage.getItem(window.__draftKey)).name;
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const longTasks = [];
      new PerformanceObserver((entries) => { for (const e of entries.getEntries()) longTasks.push(e.duration); }).observe({ type: 'longtask' });
      input.focus();
      const times = [];
      for (let i = 1; i <= typed.length; i += 1) {
        await frame();
        const value = typed.slice(0, i);
        const start = performance.now();
        setValue.call(input, value);
        input.dispatchEvent(new InputEvent('input', { bubbles: true, data: value.at(-1), inputType: 'insertText' }));
        await Promise.resolve();
        let end = performance.now();
        // Should the save land later than the event's own work, the wait until it lands counts too.
        for (let spins = 0; saved() !== value && spins < 1000; spins += 1) {
          await new Promise((resolve) => setTimeout(resolve, 0));
          end = performance.now();
        }
        if (saved() !== value) throw new Error('the draft was not saved after ' + value);
        times.push(end - start);
      }
      await frame();
      return { times, longTasks };
    }, 'Partner docs for the spring release');
    await context.close();
    return { slowest: Math.max(...measured.times), median: median(measured.times), longest: Math.max(0, ...measured.longTasks),
      keystrokes: measured.times.length };
  } finally {
    await bridge.stop();
  }
}

// The branch-add dialog's candidates over 10,000 fetched branches of the link's remote (one in
// ten named so that it cannot be shared): from the press on the branch control to its first
// drawn candidate, then the open list scrolled; its long tasks from the press on.
const BRANCH_ADD = `
import { createRoot } from 'react-dom/client';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { appDataStore } from './stores';
import { BranchAddDialog } from './screens/share/BranchAddDialog';
const refs = Array.from({ length: 10000 }, (_, i) => {
  const name = i % 10 === 9 ? 'vantorel/held-' + i : 'topic/branch-' + String(i).padStart(5, '0');
  return { name: 'refs/remotes/origin/' + name, shortName: 'origin/' + name, type: 'remote-branch', oid: 'a'.repeat(40) };
});
appDataStore.setState({ providerLinksByRepo: { 'repo-1': [{ remoteName: 'origin', connectionId: 'pa-1', providerRepositoryId: '101' }] },
  providerConnections: [${USABLE_CONNECTION}], refsByRepo: { 'repo-1': refs } });
const detail = ${JSON.stringify({ ...benchShare(0).share, status: 'active', rules: [{ path: 'docs', kind: 'include', isDir: true }], integration: null,
  findings: [], blockedFindings: [], grants: [], branches: [benchBranch(0)] })};
createRoot(document.getElementById('component')).render(
  <TooltipProvider><StartGate>
    <BranchAddDialog open accountId="acct-1" orgId="org-1" repositoryId="repo-1" detail={detail} confirm={() => {}} onClose={() => {}} />
  </StartGate></TooltipProvider>);
`;

async function branchAddCandidates() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, BRANCH_ADD, { width: 1200, height: 900 });
    const control = page.getByLabel('Branch', { exact: true });
    await control.waitFor({ timeout: 60_000 });
    // The remote's fetch goes to the bridge, which knows no such repository: once it has failed the
    // control takes the branches already listed.
    await until(async () => !(await control.isDisabled()), 'the branch control enabled');
    await control.focus();
    await page.evaluate(() => {
      window.__longTasks = [];
      new PerformanceObserver((entries) => { for (const e of entries.getEntries()) window.__longTasks.push(e.duration); }).observe({ type: 'longtask' });
      document.addEventListener('keydown', () => { window.__pressedAt = performance.now(); }, { capture: true, once: true });
      const look = () => {
        const option = document.querySelector('[role="option"]');
        if (!option) { requestAnimationFrame(look); return; }
        // The element that scrolls the candidates, marked for the scroll below.
        let scroller = option.parentElement;
        while (scroller && scroller.scrollHeight <= scroller.clientHeight + 1) scroller = scroller.parentElement;
        scroller?.classList.add('vnt-bench-scroller');
        window.__opened = { firstRows: performance.now() - window.__pressedAt, options: document.querySelectorAll('[role="option"]').length };
      };
      requestAnimationFrame(look);
    });
    await page.keyboard.press('Enter');
    await until(() => page.evaluate(() => window.__opened !== undefined), 'the candidates drawn');
    const opened = await page.evaluate(() => window.__opened);
    const frames = await scrollFrames(page, '.vnt-bench-scroller');
    const opening = await page.evaluate(() => Math.max(0, ...window.__longTasks));
    await context.close();
    return { ...opened, ...frames, longest: Math.max(frames.longest, opening) };
  } finally {
    await bridge.stop();
  }
}

// A share's Activity tab over a detail of 10,000 contributions and 10,000 findings (one group,
// open from the start) and an audit whose first page holds 10,000 entries, share_audit_page
// answered in the page: from the mount to the first drawn contribution and finding, from the
// audit's answer to its first drawn rows, each list then scrolled; and an audit read in 50
// pages of 200, each "Load older records" from its answer to its last row drawn.
const shareActivityEntry = (auditPages) => `
import { createRoot } from 'react-dom/client';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { ShareActivityTab } from './screens/share/ShareActivityTab';
const N = ${auditPages === 1 ? 10000 : 3};
const T = '2026-01-01T00:00:00Z';
const sync = { state: 'idle', detail: null, lastSyncedAt: T, lastCheckedAt: T, behindBy: null, pausedReason: null };
const detail = { id: 'sh-1', orgId: 'org-1', name: 'Bench share', slug: 'bench', status: 'active', statusDetail: null, mode: 'pr-bridge',
  recipientPushTarget: 'pull-request', sourceBranch: 'refs/heads/main', providerRepositoryId: '101', cloneUrl: 'https://git.cloud.test/bench.git',
  createdAt: T, updatedAt: T, sync, counts: { rules: 1, grants: 1 }, authorizationPropagation: { state: 'current', requiredGeneration: 1, nativeGeneration: 1 },
  activeRulesGeneration: 1, latestRulesGeneration: 1, branches: [{ id: 'b', name: 'main', sourceBranch: 'refs/heads/main', state: 'active', primary: true, activatedAt: T, sync }],
  rules: [], grants: [{ id: 'g-1', status: 'active', role: 'write', recipient: { email: 'ada@example.com', displayName: null }, expiresAt: null, lastAccessAt: null }],
  integration: { truncated: true, branches: Array.from({ length: N }, (_, i) => ({ grantId: 'g-1', branch: 'refs/heads/ada/topic-' + i,
    state: ['pr-open', 'merged', 'integration-failed', 'no-change'][i % 4], reasonCode: i % 4 === 2 ? 'VNT-SHARE-INTEGRATION-CONFLICT' : null,
    updatedAt: T, providerPrUrl: i % 4 === 0 ? 'https://github.com/octo/proj/pull/' + i : null })) },
  findings: Array.from({ length: N }, (_, i) => ({ id: 'f-' + i, category: 'high-entropy', state: 'open', disposition: i % 2 ? 'advisory' : 'blocking',
    acknowledgeable: true, path: i % 9 ? 'docs/module-' + i + '/notes.txt' : null, observedAt: T, subjectDigest: 'd' + i })),
  blockedFindings: [] };
window.__start = performance.now();
createRoot(document.getElementById('component')).render(
  <TooltipProvider><StartGate>
    <div style={{ height: 880, overflow: 'auto', padding: 12 }}>
      <ShareActivityTab orgId="org-1" repositoryId="repo-1" detail={detail} readOnly={false} confirm={() => {}} onResolveByScope={() => {}} />
    </div>
  </StartGate></TooltipProvider>);
const seen = () => {
  const drawn = (label) => document.querySelector('[aria-label="' + label + '"] [data-virtual-index="0"]');
  if (!window.__contributions && drawn('Branch integration')) window.__contributions = performance.now() - window.__start;
  if (!window.__findings && drawn('High entropy string (' + N + ')')) window.__findings = performance.now() - window.__start;
  if (!window.__audit && drawn('Lifecycle audit for Bench share')) window.__audit = performance.now();
  if (!(window.__contributions && window.__findings && window.__audit)) requestAnimationFrame(seen);
};
requestAnimationFrame(seen);
`;
const auditAnswer = (page, size, pages) => JSON.stringify({ ok: true, value: {
  entries: Array.from({ length: size }, (_, i) => ({ id: `a-${page}-${i}`, orgId: 'org-1', userId: i % 3 ? 'u1' : null, deviceId: null, repoAlias: null,
    operationType: `share.event-${page}-${i}`, result: 'ok', createdAt: '2026-01-01T00:00:00Z' })),
  nextCursor: page + 1 < pages ? `p${page + 1}.${'c'.repeat(43)}` : null } });

// The time from the last share_audit_page answer to `drawn`.
const sinceAuditAnswer = (page, drawn) => page.evaluate((at) => {
  const answers = performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc/share_audit_page') && e.responseEnd <= at);
  return at - (answers.at(-1)?.responseEnd ?? NaN);
}, drawn);

async function shareActivity() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const big = await openComponent(browser, bridge, shareActivityEntry(1), { width: 1200, height: 900 });
    const first = auditAnswer(0, 10000, 1);
    await big.context.route('**/ipc/share_audit_page', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: first }));
    await big.page.reload();
    await until(() => big.page.evaluate(() => !!(window.__contributions && window.__findings && window.__audit)), 'the activity lists drawn');
    const [contributionsFirst, findingsFirst, auditAt] = await big.page.evaluate(() => [window.__contributions, window.__findings, window.__audit]);
    const auditFirst = await sinceAuditAnswer(big.page, auditAt);
    const contributions = await scrollFrames(big.page, 'Branch integration');
    const findings = await scrollFrames(big.page, 'High entropy string (10000)');
    const audit = await scrollFrames(big.page, 'Lifecycle audit for Bench share');
    await big.context.close();

    const PAGES = 50;
    const paged = await openComponent(browser, bridge, shareActivityEntry(PAGES), { width: 1200, height: 900 });
    let served = 0;
    await paged.context.route('**/ipc/share_audit_page', (route) => {
      const body = auditAnswer(served, 200, PAGES);
      served += 1;
      return route.fulfill({ status: 200, contentType: 'application/json', body });
    });
    await paged.page.reload();
    const more = paged.page.getByRole('button', { name: 'Load older records', exact: true });
    await more.waitFor();
    const appended = [];
    for (let n = 1; n < PAGES; n += 1) {
      const drawnAt = await paged.page.evaluate((count) => new Promise((resolve) => {
        const list = document.querySelector('[aria-label="Lifecycle audit for Bench share"]');
        const look = () => {
          // The new last row is drawn once the list is scrolled to its end.
          list.scrollTop = list.scrollHeight;
          if (list.querySelector(`[data-virtual-index="${count - 1}"]`)) resolve(performance.now());
          else requestAnimationFrame(look);
        };
        [...document.querySelectorAll('button')].find((b) => b.textContent === 'Load older records').click();
        requestAnimationFrame(look);
      }), (n + 1) * 200);
      appended.push(await sinceAuditAnswer(paged.page, drawnAt));
    }
    await paged.context.close();
    return { contributionsFirst, findingsFirst, auditFirst, contributions, findings, audit, appendedSlowest: Math.max(...appended),
      appendedMedian: median(appended) };
  } finally {
    await bridge.stop();
  }
}

// The poller's ticks over 100 tracked operations of ten shares, every one due, its reads
// answered at once (the tracker keeps them in local storage as the page does): the script time
// of the slowest tick.
const SHARE_POLLER = `
import { createPollerLoop, createShareOperationTracker, shareContextKey } from './screens/share';
const tracker = createShareOperationTracker();
let now = Date.parse('2026-03-01T12:00:00Z');
const op = (id, shareId, state) => ({ id, orgId: 'org-1', shareId, kind: 'rules', state, resultCode: null, errorCode: null,
  createdAt: '2026-03-01T12:00:00Z', updatedAt: '2026-03-01T12:00:00Z', completedAt: null });
for (let i = 0; i < 100; i += 1) tracker.getState().record(shareContextKey({ accountId: 'acct-1', orgId: 'org-1', shareId: 'sh-' + (i % 10) }),
  op('op-' + i, 'sh-' + (i % 10), 'pending'), now - 100000 + i);
const client = { getShareOperation: async (_org, shareId, id) => op(id, shareId, 'running') };
const loop = createPollerLoop(client, 'acct-1', { tracker, signedInAccount: () => 'acct-1', now: () => now });
const ticks = [];
(async () => {
  for (let i = 0; i < 60; i += 1) {
    now += 30000;
    const start = performance.now();
    await loop.tick();
    ticks.push(performance.now() - start);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  window.__ticks = ticks;
})();
`;

async function sharePoller() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, SHARE_POLLER, { width: 800, height: 600 });
    await page.evaluate(() => {
      window.__longTasks = [];
      new PerformanceObserver((entries) => { for (const e of entries.getEntries()) window.__longTasks.push(e.duration); }).observe({ type: 'longtask' });
    });
    await until(() => page.evaluate(() => Array.isArray(window.__ticks)), 'the poller ticks');
    const [ticks, longTasks] = await page.evaluate(() => [window.__ticks, window.__longTasks]);
    await context.close();
    return { slowest: Math.max(...ticks), median: median(ticks), longest: Math.max(0, ...longTasks) };
  } finally {
    await bridge.stop();
  }
}

try {
  if (runs('outside')) {
    for (const [files, label, goal] of [[6, '6 files', 600], [100000, '100,000 files', 1500]]) {
      const outside = await outsideCommit(files);
      row(`outside commit's end to the count, ${label}`, outside.total, goal);
      console.log(`${`  ${label}: Git's commit run; then to the status read, the read, to drawn`.padEnd(46)} ` +
        `${[outside.commit, outside.announced, outside.status, outside.drawn].map((v) => v.toFixed(0)).join(' / ')} ms   no goal`);
      console.log(`${`  ${label}: from the commit's start`.padEnd(46)} ${outside.fromStart.toFixed(2).padStart(8)} ms   no goal`);
    }
  }
  for (const repositories of runs('launch') ? [0, 50] : []) {
    const { paint, visible, cards } = await launchTimes(repositories);
    row(`first paint, ${repositories} repositories`, paint, 200);
    row(`vantorel-main-visible, ${repositories} repositories`, visible, 800);
    if (cards !== null) console.log(`${`catalogue answer to drawn cards, ${repositories}`.padEnd(46)} ${cards.toFixed(2).padStart(8)} ms   no goal`);
  }
  if (runs('list')) {
    const list = await listScroll(LIST, 'Rows');
    frameRow(`virtual list 100,000 rows: frame p95 (${list.frames} frames)`, list.p95);
    row('virtual list 100,000 rows: longest task', list.longest, 50);
  }
  if (runs('graph')) {
    const graph = await listScroll(GRAPH, 'Commit graph');
    row('commit graph 100,000 commits: first rows', graph.firstRows, 300);
    frameRow(`commit graph 100,000 commits: frame p95 (${graph.frames} frames)`, graph.p95);
    row('commit graph 100,000 commits: longest task', graph.longest, 50);
  }
  if (runs('history')) {
    const history = await historyScroll(10000);
    console.log(`${'history 10,000-commit snapshot: key to first rows'.padEnd(46)} ${history.firstRows.toFixed(2).padStart(8)} ms   no goal`);
    frameRow(`history 10,000-commit snapshot: frame p95 (${history.frames} frames)`, history.p95);
    row('history 10,000-commit snapshot: longest task', history.longest, 50);
  }
  if (runs('changes')) {
    const changes = await changesScroll(100000);
    row('changes panel 100,000 files: status to first rows', changes.firstRows, 300);
    frameRow(`changes panel 100,000 files: frame p95 (${changes.frames} frames)`, changes.p95);
    row('changes panel 100,000 files: longest task', changes.longest, 50);
  }
  if (runs('doctor')) {
    const entry = await doctorEntry();
    row('doctor: health answer to the hero card', entry.fromAnswer, 300);
    console.log(`${'doctor: Ctrl+5 to the hero card'.padEnd(46)} ${entry.fromKey.toFixed(2).padStart(8)} ms   no goal`);
    const findings = await listScroll(FINDINGS, 'Findings', 'region');
    row('doctor findings 10,000: first rows', findings.firstRows, 300);
    frameRow(`doctor findings 10,000: frame p95 (${findings.frames} frames)`, findings.p95);
    row('doctor findings 10,000: longest task', findings.longest, 50);
    for (const [name, list] of Object.entries(DOCTOR_LISTS)) {
      const measured = await listScroll(doctorListEntry(list), list.label, 'region');
      row(`doctor ${name} 10,000: answer to first rows`, measured.firstRows, 300);
      frameRow(`doctor ${name} 10,000: frame p95 (${measured.frames} frames)`, measured.p95);
      row(`doctor ${name} 10,000: longest task`, measured.longest, 50);
    }
  }
  if (runs('doctor') || parts.includes('flight')) {
    const flight = await flightRecorder(200);
    row(`doctor flight recorder, ${flight.events} recorded: answer to first rows`, flight.firstRows, 300);
    row('doctor flight recorder: slowest origin chip redraw', flight.chip, 50);
    console.log(`${'doctor flight recorder: median origin chip redraw'.padEnd(46)} ${flight.chipMedian.toFixed(2).padStart(8)} ms   no goal`);
    console.log(`${'doctor flight recorder: chip to its whole first page'.padEnd(46)} ${flight.wholePage.toFixed(2).padStart(8)} ms   no goal`);
    console.log(`${'doctor flight recorder: each run\'s External, Vantorel, All origins'.padEnd(46)} ` +
      `${flight.switches.map((v) => v.toFixed(0)).join(' ')} ms   no goal`);
  }
  if (runs('settings') || parts.includes('account')) {
    const overview = await listScroll(ACCOUNT_OVERVIEW, 'Account overview page', 'region');
    row('account overview, 10,000 devices and organisations: answer to first rows', overview.firstRows, 300);
    frameRow(`account overview, 10,000 devices and organisations: frame p95 (${overview.frames} frames)`, overview.p95);
    row('account overview, 10,000 devices and organisations: longest task', overview.longest, 50);
    row('account menu, 10,000 organisations: answer to drawn menu', await accountMenu(), 300);
  }
  if (runs('settings')) {
    for (const [section, label, role, firstRow, scroller, answers] of [
      ['remotes', 'Configured remotes', 'list', '[aria-label="Configured remotes"] [data-virtual-index="0"]', 'Configured remotes'],
      ['authentication', 'Authentication', 'list', '.vnt-repo-settings-auth-card', '.vnt-settings-content'],
      ['remotes', 'Linked provider projects', 'list', '[aria-label="Linked provider projects"] [data-virtual-index="0"]', 'Linked provider projects',
        PROVIDER_LINK_ANSWERS],
    ]) {
      const measured = await listScroll(repositorySettingsEntry(section, firstRow, answers), label, role, scroller);
      if (answers) {
        row('provider link panel, 10,000 links: first rows', measured.firstRows, 300);
        frameRow(`provider link panel, 10,000 links: frame p95 (${measured.frames} frames)`, measured.p95);
        row('provider link panel, 10,000 links: longest task', measured.longest, 50);
        continue;
      }
      row(`repository settings ${section}, 10,000 remotes: first rows`, measured.firstRows, 300);
      row(`repository settings ${section}, 10,000 remotes: opening to first rows`, measured.fromOpening, 300);
      frameRow(`repository settings ${section}, 10,000 remotes: frame p95 (${measured.frames} frames)`, measured.p95);
      row(`repository settings ${section}, 10,000 remotes: longest task`, measured.longest, 50);
    }
  }
  if (runs('settings')) {
    const providers = await listScroll(PROVIDERS_GROUP, 'Provider connections page', 'region');
    row('provider connections, 100 accounts: answer to first rows', providers.firstRows, 300);
    frameRow(`provider connections, 100 accounts: frame p95 (${providers.frames} frames)`, providers.p95);
    row('provider connections, 100 accounts: longest task', providers.longest, 50);
    row('link form, 10,000 projects: slowest filter keystroke', await linkFormFilter(), 50);
  }
  if (runs('review')) {
    const pulls = await pullRequestsList();
    row('pull requests 10,000: answer to first rows', pulls.firstRows, 300);
    row('pull requests 10,000: slowest filter switch', pulls.filterSwitch, 50);
    frameRow(`pull requests 10,000: frame p95 (${pulls.frames} frames)`, pulls.p95);
    row('pull requests 10,000: longest task', pulls.longest, 50);
    row('pull request detail: comments answer to first sections', pulls.detail, 300);
    const review = await reviewScroll(500, 10000);
    row('review comparison 10,000 files: answer to first rows', review.firstRows, 300);
    frameRow(`review comparison 10,000 files: frame p95 (${review.frames} frames)`, review.p95);
    row('review comparison 10,000 files: longest task', review.longest, 50);
  }
  for (const [layout, label] of runs('diff') ? [['side-by-side', 'Old lines'], ['unified', 'Diff lines'], ['compact', 'Diff lines']] : []) {
    const diff = await listScroll(diffEntry(layout), label, 'grid');
    row(`diff 100,000 lines, ${layout}: first rows`, diff.firstRows, 300);
    frameRow(`diff 100,000 lines, ${layout}: frame p95 (${diff.frames} frames)`, diff.p95);
    row(`diff 100,000 lines, ${layout}: longest task`, diff.longest, 50);
  }
  if (runs('settings')) {
    row('settings dialog: reads answered to first rows', await settingsOpen(), 300);
    const form = await settingsForm();
    frameRow(`settings form 10,000 rows: frame p95 (${form.frames} frames)`, form.p95);
    row('settings form 10,000 rows: longest task', form.longest, 50);
    row('settings search 10,000 rows: slowest keystroke', form.keystroke, 50);
    const about = await aboutLicences();
    row('update notice: event to drawn', about.notice, 300);
    row('licences, longest document: answer to first rows', about.firstRows, 300);
    frameRow(`licences, longest document: frame p95 (${about.frames} frames)`, about.p95);
    row('licences, longest document: longest task', about.longest, 50);
  }
  if (runs('share')) {
    const tree = await shareTree(10000);
    row('share tree, folder of 10,000: answer to first page', tree.firstPage, 300);
    console.log(`${'share tree, folder of 10,000: slowest first page'.padEnd(46)} ${tree.slowestFirstPage.toFixed(2).padStart(8)} ms   no goal`);
    frameRow(`share tree, 10,000 opened: frame p95 (${tree.frames} frames)`, tree.p95);
    row('share tree, 10,000 opened: longest task', tree.longest, 50);
    row('share tree filter: slowest answer to results', tree.keystroke, 100);
    console.log(`${'share tree filter: median answer to results'.padEnd(46)} ${tree.keystrokeMedian.toFixed(2).padStart(8)} ms   no goal`);
    const review = await shareReviewLists();
    row('share review, 10,000 findings: first rows', review.findingsFirst, 300);
    frameRow(`share review, 10,000 findings: frame p95 (${review.findings.frames} frames)`, review.findings.p95);
    row('share review, 10,000 findings: longest task', review.findings.longest, 50);
    row('share review, 10,000 sampled paths: show all to rows', review.samplesFirst, 300);
    frameRow(`share review, 10,000 sampled paths: frame p95 (${review.samples.frames} frames)`, review.samples.p95);
    row('share review, 10,000 sampled paths: longest task', review.samples.longest, 50);
    const list = await shareList(10000);
    row('share list, 10,000 shares: answer to first rows', list.firstRows, 300);
    frameRow(`share list, 10,000 shares: frame p95 (${list.frames} frames)`, list.p95);
    row('share list, 10,000 shares: longest task', list.longest, 50);
    const poller = await sharePoller();
    row('share poller, 100 tracked: slowest tick script', poller.slowest, 5);
    console.log(`${'share poller, 100 tracked: median tick script'.padEnd(46)} ${poller.median.toFixed(2).padStart(8)} ms   no goal`);
    row('share poller, 100 tracked: longest task', poller.longest, 50);
  }
  if (runs('share') || runs('share-people')) {
    const people = await sharePeople(10000);
    row('share people, 10,000 grants: answer to first rows', people.firstRows, 300);
    frameRow(`share people, 10,000 grants: frame p95 (${people.frames} frames)`, people.p95);
    row('share people, 10,000 grants: longest task', people.longest, 50);
    const branches = await shareBranches(10000);
    row('share branches, 10,000 branches: answer to first rows', branches.firstRows, 300);
    frameRow(`share branches, 10,000 branches: frame p95 (${branches.frames} frames)`, branches.p95);
    row('share branches, 10,000 branches: longest task', branches.longest, 50);
  }
  if (runs('share') || runs('share-editors')) {
    const candidates = await branchAddCandidates();
    row(`share branch add, 10,000: press to first rows (${candidates.options} drawn)`, candidates.firstRows, 300);
    frameRow(`share branch add, 10,000: frame p95 (${candidates.frames} frames)`, candidates.p95);
    row('share branch add, 10,000: longest task', candidates.longest, 50);
    const files = await shareFiles();
    row('share files tab, 2,000 rules: answer to first rows', files.firstRows, 300);
    frameRow(`share files tab, 2,000 rules: frame p95 (${files.frames} frames)`, files.p95);
    row('share files tab, 2,000 rules: longest task', files.longest, 50);
    const ruleList = await listScroll(SCOPE_RULES, 'Selected paths (10000)', 'list', '.vnt-scope-selected .vnt-virtual-list');
    row('share rule list, 10,000 rules: mount to first rows', ruleList.firstRows, 300);
    frameRow(`share rule list, 10,000 rules: frame p95 (${ruleList.frames} frames)`, ruleList.p95);
    row('share rule list, 10,000 rules: longest task', ruleList.longest, 50);
    const wizardPeople = await listScroll(WIZARD_RECIPIENTS, 'People', 'list', '.vnt-share-recipients');
    row('share wizard people, 10,000: mount to first rows', wizardPeople.firstRows, 300);
    frameRow(`share wizard people, 10,000: frame p95 (${wizardPeople.frames} frames)`, wizardPeople.p95);
    row('share wizard people, 10,000: longest task', wizardPeople.longest, 50);
    const typing = await wizardKeystrokes();
    row(`share wizard name, 2,000 rules: slowest of ${typing.keystrokes} keys`, typing.slowest, 16);
    console.log(`${'share wizard name, 2,000 rules: median keystroke'.padEnd(46)} ${typing.median.toFixed(2).padStart(8)} ms   no goal`);
    row('share wizard name, 2,000 rules: longest task', typing.longest, 50);
  }
  if (runs('share') || runs('share-activity')) {
    const activity = await shareActivity();
    row('share activity, 10,000 contributions: first rows', activity.contributionsFirst, 300);
    frameRow(`share activity, contributions: frame p95 (${activity.contributions.frames} frames)`, activity.contributions.p95);
    row('share activity, contributions: longest task', activity.contributions.longest, 50);
    row('share activity, 10,000 findings: first rows', activity.findingsFirst, 300);
    frameRow(`share activity, findings: frame p95 (${activity.findings.frames} frames)`, activity.findings.p95);
    row('share activity, findings: longest task', activity.findings.longest, 50);
    row('share audit, 10,000 entries: answer to first rows', activity.auditFirst, 300);
    frameRow(`share audit, 10,000 entries: frame p95 (${activity.audit.frames} frames)`, activity.audit.p95);
    row('share audit, 10,000 entries: longest task', activity.audit.longest, 50);
    row('share audit, 50 pages: slowest answer to appended', activity.appendedSlowest, 100);
    console.log(`${'share audit, 50 pages: median answer to appended'.padEnd(46)} ${activity.appendedMedian.toFixed(2).padStart(8)} ms   no goal`);
  }
} finally {
  await browser.close();
}
