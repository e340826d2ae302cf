// The interface stores against the real back end: the saved tabs reconciled with the catalogue
// across a reload (by the product's own start), saved commit states that come back under review,
// a background fetch from a local bare remote, and a long history loaded in pages, with a forced
// reload disposing the old snapshot.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, git, longHistory, openApp, playwrightOrSkip, screenshot, until,
  writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'stores';
const NAVIGATION = 'vantorel.navigation.v1';
const COMMIT_STATE = 'vantorel.commit-state.v1';

// The page after the product's start: launch_ready answered once the catalogue was loaded.
async function launched(page) {
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
}

const savedTabs = (page) => page.evaluate((key) => JSON.parse(window.localStorage.getItem(key) ?? 'null'), NAVIGATION);

try {
  const work = join(bridge.root, 'work');
  // Made first: Git runs synchronously here, and an idle connection to the bridge may close.
  const longPath = longHistory(fixtureRepo(work, 'long', { commits: [] }), 1200);
  const add = (path) => command(bridge, 'catalogue_add', { path });
  const alpha = await add(fixtureRepo(work, 'alpha'));
  const beta = await add(fixtureRepo(work, 'beta'));
  const gamma = await add(fixtureRepo(work, 'gamma'));
  const catalogue = (await command(bridge, 'catalogue_list')).map((r) => r.id);
  assert.deepEqual([...catalogue].sort(), [alpha.id, beta.id, gamma.id].sort());

  const { page, context, errors } = await openApp(browser, bridge, { bridgeModule: true });
  await launched(page);

  // Saved tabs naming a catalogued repository and a removed one: after a reload the product's
  // start keeps the catalogued tab and makes it active; with only the removed one, the first
  // catalogue repository.
  const cases = [
    { name: 'tabs-kept', saved: { activeRepoId: 'removed-id', openTabIds: [beta.id, 'removed-id'] },
      expected: { activeRepoId: beta.id, openTabIds: [beta.id] } },
    { name: 'tabs-fallback', saved: { activeRepoId: 'removed-id', openTabIds: ['removed-id'] },
      expected: { activeRepoId: catalogue[0], openTabIds: [catalogue[0]] } },
    { name: 'tabs-not-json', saved: '{not json',
      expected: { activeRepoId: catalogue[0], openTabIds: [catalogue[0]] } },
  ];
  for (const c of cases) {
    await page.evaluate(([key, value]) => window.localStorage.setItem(key, value),
      [NAVIGATION, typeof c.saved === 'string' ? c.saved : JSON.stringify(c.saved)]);
    await page.reload();
    await launched(page);
    assert.deepEqual(await savedTabs(page), c.expected, c.name);
    await screenshot(page, SCENARIO, c.name);
  }

  // Commit states saved while a commit was in flight come back under review, never sendable.
  const basis = (treeOid) => ({ treeOid, stagedPaths: ['README.md'], headRef: 'refs/heads/main', headOid: null });
  const inFlight = (requestId, treeOid) => ({ draft: { message: 'Half-sent', description: '', amend: false, sign: false,
    requestId, submittedBasis: basis(treeOid) }, inFlight: true });
  const tree = git(join(work, 'alpha'), 'rev-parse', 'HEAD^{tree}');
  await page.evaluate(([key, value]) => window.localStorage.setItem(key, value), [COMMIT_STATE, JSON.stringify({
    state: { byRepo: { [alpha.id]: inFlight('req-alpha', tree), [beta.id]: inFlight('req-beta', tree.slice(0, 39)) } },
    version: 3 })]);
  await page.reload();
  await launched(page);
  const drafts = await page.evaluate(([alphaId, betaId]) => {
    const store = window.__vantorelStores.createCommitDraftStore();
    const { byRepo, startCommit } = store.getState();
    return { alpha: byRepo[alphaId]?.needsReview, beta: byRepo[betaId]?.needsReview,
      message: byRepo[alphaId]?.draft.message, sendable: startCommit(alphaId, 'req-alpha', byRepo[alphaId].draft.submittedBasis) };
  }, [alpha.id, beta.id]);
  assert.deepEqual(drafts, { alpha: { kind: 'outcome-unknown', reference: 'req-alpha' },
    beta: { kind: 'recovery-data-missing', reference: 'req-beta' }, message: 'Half-sent', sendable: false });
  await screenshot(page, SCENARIO, 'commit-states');

  // A background fetch against a local bare remote that received a commit.
  const remote = fixtureRepo(work, 'remote.git', { bare: true });
  const seed = fixtureRepo(work, 'seed');
  git(seed, 'remote', 'add', 'origin', remote);
  git(seed, 'push', '-q', 'origin', 'main');
  const fetcherPath = join(work, 'fetcher');
  git(work, 'clone', '-q', remote, fetcherPath);
  const fetcher = await add(fetcherPath);
  writeFile(seed, 'news.txt', 'news\n');
  git(seed, 'add', 'news.txt');
  git(seed, 'commit', '-q', '-m', 'News on the remote');
  git(seed, 'push', '-q', 'origin', 'main');
  const pushed = git(seed, 'rev-parse', 'HEAD');
  assert.notEqual(git(fetcherPath, 'rev-parse', 'refs/remotes/origin/main'), pushed);

  const fetched = await page.evaluate(async (id) => {
    const { CoreClient, shellBridge } = window.__vantorelBridge;
    const { createNavigationStore, createAppDataStore } = window.__vantorelStores;
    const client = new CoreClient(shellBridge());
    await client.ready();
    const data = createAppDataStore({ navigation: createNavigationStore() });
    await data.getState().bootstrap(client);
    await data.getState().loadStatus(client, id);
    await data.getState().backgroundFetch(client, id);
    const state = data.getState();
    return { failures: state.backgroundFetchFailuresByRepo[id], attempted: typeof state.lastFetchAttemptByRepo[id],
      refs: (state.refsByRepo[id] ?? []).map((r) => [r.name, r.oid]) };
  }, fetcher.id);
  assert.equal(git(fetcherPath, 'rev-parse', 'refs/remotes/origin/main'), pushed);
  assert.deepEqual([fetched.failures, fetched.attempted], [0, 'number'], JSON.stringify(fetched));
  assert.ok(fetched.refs.some(([name, oid]) => name === 'refs/remotes/origin/main' && oid === pushed), JSON.stringify(fetched));
  const journaled = (await command(bridge, 'operation_list', { repoId: fetcher.id, limit: null, offset: 0 }))
    .filter((op) => op.intent === 'background fetch');
  assert.deepEqual(journaled.map((op) => [op.type, op.status]), [['fetch', 'succeeded']]);
  const db = join(bridge.root, 'data', 'dev.vantorel.app', 'vantorel', 'app.db');
  const requestIds = execFileSync('sqlite3', [db,
    `SELECT request_id FROM operation_plan_request_reservations WHERE operation_id = '${journaled[0].id}'`],
  { encoding: 'utf8' }).trim();
  assert.match(requestIds, new RegExp(`^bgfetch-${fetcher.id}-\\d+$`));
  await screenshot(page, SCENARIO, 'background-fetch');

  // A history of 1,200 commits: the first page, then pages of 200 to the end; a forced reload
  // disposes the old snapshot, whose pages then fail with their history code.
  const long = await add(longPath);
  const history = await page.evaluate(async (id) => {
    const { CoreClient, shellBridge } = window.__vantorelBridge;
    const { createNavigationStore, createAppDataStore } = window.__vantorelStores;
    const client = new CoreClient(shellBridge());
    await client.ready();
    const data = createAppDataStore({ navigation: createNavigationStore() });
    await data.getState().bootstrap(client);
    await data.getState().loadCommits(client, id);
    const lengths = [data.getState().commitsByRepo[id].length];
    const first = data.getState().historySnapshotByRepo[id];
    while (data.getState().historySnapshotByRepo[id].nextOffset !== null && lengths.length < 20) {
      await data.getState().loadMoreCommits(client, id);
      lengths.push(data.getState().commitsByRepo[id].length);
    }
    const subjects = data.getState().commitsByRepo[id].map((c) => c.subject);
    await data.getState().loadCommits(client, id, { force: true });
    const second = data.getState().historySnapshotByRepo[id];
    const oldPage = await client.getHistorySnapshotPage(id, first.snapshotId, { offset: 0 })
      .then(() => null, (failure) => window.__vantorelBridge.describeError(failure).code ?? 'no code');
    return { lengths, total: first.totalCommits, firstSubject: subjects[0], lastSubject: subjects.at(-1),
      distinct: new Set(subjects).size, old: first.snapshotId, fresh: second.snapshotId, status: second.status, oldPage };
  }, long.id);
  assert.equal(history.total, 1200, JSON.stringify(history));
  assert.equal(history.lengths.at(-1), 1200, JSON.stringify(history));
  for (let i = 1; i < history.lengths.length; i += 1) {
    assert.equal(history.lengths[i] - history.lengths[i - 1], Math.min(200, 1200 - history.lengths[i - 1]), JSON.stringify(history));
  }
  assert.deepEqual([history.firstSubject, history.lastSubject, history.distinct], ['Commit 1200', 'Commit 1', 1200]);
  assert.notEqual(history.fresh, history.old);
  assert.equal(history.status, 'ready');
  assert.match(history.oldPage ?? '', /^VNT-HISTORY-\d{4}$/, JSON.stringify(history));
  await screenshot(page, SCENARIO, 'history-pages');

  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
