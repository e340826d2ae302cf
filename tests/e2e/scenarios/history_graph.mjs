// History mode against the real back end on a history made with real Git: 250 commits, a topic
// branch merged back, a tag, a stash and an upstream both ahead and behind after a fetch from a
// bare remote. The graph draws the known commits with their references and lanes, the incoming
// commit and the boundary chip; a search and "Releases & tags" narrow the rows and the counts;
// scrolling goes past the first 200 rows; comparing two commits matches `git diff --shortstat`;
// the keyboard selects rows and opens the commit menu; and a history above the back end's bound
// shows the too-large state.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, git, longHistory, openApp, playwrightOrSkip, screenshot, until, writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'history_graph';

const launched = (page) => until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
const row = (list, subject) => list.locator('[data-row-focus]').filter({ has: list.page().locator('.vnt-commit-subject', { hasText: subject }) });
const setSize = (list) => list.locator('[data-virtual-index="0"]').getAttribute('aria-setsize').then(Number);

function commitFile(repo, path, text, message) {
  writeFile(repo, path, text);
  git(repo, 'add', '--', path);
  git(repo, 'commit', '-q', '-m', message);
}

function buildFixture(parent) {
  const repo = fixtureRepo(parent, 'graph', { commits: [] });
  longHistory(repo, 250);
  commitFile(repo, 'parser.c', 'int parse(void);\n', 'feat(core): add parser');
  git(repo, 'tag', 'v1.0');
  git(repo, 'checkout', '-q', '-b', 'topic');
  commitFile(repo, 'topic.txt', 'topic\n', 'Topic work');
  git(repo, 'checkout', '-q', 'main');
  commitFile(repo, 'main.txt', 'main\n', 'fix: main change');
  git(repo, 'merge', '-q', '--no-ff', '-m', "Merge branch 'topic'", 'topic');
  const remote = join(parent, 'remote.git');
  git(parent, 'init', '-q', '--bare', '-b', 'main', remote);
  git(repo, 'remote', 'add', 'origin', remote);
  git(repo, 'push', '-q', '-u', 'origin', 'main');
  const other = join(parent, 'other');
  git(parent, 'clone', '-q', remote, other);
  commitFile(other, 'remote.txt', 'remote\n', 'Remote only commit');
  git(other, 'push', '-q', 'origin', 'main');
  commitFile(repo, 'local.txt', 'local\n', 'Local only commit');
  git(repo, 'fetch', '-q', 'origin');
  writeFile(repo, 'main.txt', 'stashed change\n');
  git(repo, 'stash', 'push', '-q', '-m', 'Half-done change');
  return repo;
}

try {
  const work = join(bridge.root, 'work');
  const repo = buildFixture(work);
  const total = Number(git(repo, 'rev-list', '--count', '--exclude=refs/stash', '--all'));
  const graph = await command(bridge, 'catalogue_add', { path: repo });
  const { page, context, errors } = await openApp(browser, bridge,
    { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: graph.id, openTabIds: [graph.id] }) } });
  await launched(page);
  await page.keyboard.press('Control+3');
  const list = page.getByRole('list', { name: 'Commit graph' });
  await list.waitFor();
  // The data store asks for the whole bounded snapshot at once: every commit and the stash,
  // whose row comes with the status read that may still be on its way.
  await until(async () => (await setSize(list)) === total + 1, 'every commit and the stash');
  // The references and the upstream come with reads of their own.
  await until(async () => (await row(list, 'feat(core): add parser').locator('[data-ref="refs/tags/v1.0"]').count()) === 1 &&
    (await row(list, 'Remote only commit').getByText('Incoming').count()) === 1, 'the references and the upstream drawn');
  await screenshot(page, SCENARIO, 'graph');

  // The known commits with their references and lanes.
  const local = row(list, 'Local only commit');
  assert.equal(await local.getAttribute('aria-label'), 'Local only commit, Ada Tester, HEAD');
  assert.ok((await local.locator('.vnt-ref-current').textContent()).startsWith('main'));
  assert.equal(await local.locator('.vnt-head-badge').textContent(), 'HEAD');
  assert.equal(await local.locator('[data-node="head"]').count(), 1);
  assert.equal(await row(list, 'feat(core): add parser').locator('[data-ref="refs/tags/v1.0"]').count(), 1);
  assert.equal(await row(list, 'feat(core): add parser').locator('.vnt-commit-type-feat').textContent(), 'feat');
  assert.equal(await row(list, 'Topic work').locator('[data-ref="refs/heads/topic"]').count(), 1);
  const lane = (subject) => row(list, subject).locator('svg.vnt-graph-cell').getAttribute('data-lane').then(Number);
  assert.equal(await lane('Local only commit'), 0);
  assert.notEqual(await lane('Topic work'), await lane('fix: main change'), 'the topic branch has a lane of its own');
  // The merge draws two edges out of its node.
  assert.ok(await row(list, "Merge branch 'topic'").locator('svg.vnt-graph-cell path').count() >= 2);

  // The upstream's commit comes in; the newest shared commit carries the boundary chip.
  assert.equal(await row(list, 'Remote only commit').getByText('Incoming').count(), 1);
  assert.equal(await row(list, "Merge branch 'topic'").locator('.vnt-boundary-chip').textContent(), 'Last shared');
  // The stash sits above its base.
  const stash = list.locator('[data-row-focus]').filter({ hasText: 'stash@{0}' });
  assert.equal(await stash.locator('.vnt-commit-subject').textContent(), 'Half-done change');
  const stashIndex = Number(await stash.locator('..').getAttribute('data-virtual-index'));
  assert.equal(await list.locator(`[data-virtual-index="${stashIndex + 1}"] [data-row-focus]`).getAttribute('aria-label'),
    'Local only commit, Ada Tester, HEAD');

  // The graph's column header, as written, with the overlays menu behind its icon button (the
  // toolbar's "Overlays" opens the same); the menu stays open while items are toggled: tags
  // off hides the tag badge.
  const header = page.locator('.vnt-commit-graph .vnt-graph-header');
  assert.deepEqual(await header.locator('.vnt-graph-header-cell').allTextContents(), ['Branch / tag', 'Graph', 'Commit message']);
  await header.getByRole('button', { name: 'Toggle graph overlays' }).click();
  const overlays = page.getByRole('menu', { name: 'Overlays' });
  await overlays.getByRole('menuitemcheckbox', { name: 'Tags' }).focus();
  await page.keyboard.press(' ');
  const tagBadge = page.locator('.vnt-commit-graph [data-ref="refs/tags/v1.0"]');
  await until(async () => (await tagBadge.count()) === 0 && (await page.locator('.vnt-commit-graph [data-ref="refs/heads/topic"]').count()) === 1,
    'the tag badge hidden, the branch badge kept');
  assert.equal(await overlays.getByRole('menuitemcheckbox', { name: 'Tags' }).getAttribute('aria-checked'), 'false');
  assert.equal(await overlays.getByRole('menuitemcheckbox', { name: 'Health' }).getAttribute('aria-checked'), 'false', 'Health starts off');
  // Enter toggles too (the menu kit reads a second Space within a second as type-ahead).
  await page.keyboard.press('Enter');
  await until(async () => (await tagBadge.count()) === 1, 'the tag badge back');
  await page.keyboard.press('Escape');
  await until(async () => (await overlays.count()) === 0, 'overlays menu closed');

  // A search and a graph mode narrow the rows; the counts read "{shown} / {total}".
  const search = page.getByRole('searchbox', { name: 'Filter commits by subject, author or hash' });
  await search.fill('PARSER');
  await until(async () => (await setSize(list)) === 1, 'one row for the search');
  const counts = page.getByTestId('history-counts');
  const loadedTotal = Number((await counts.textContent()).split(' / ')[1]);
  assert.equal(await counts.textContent(), `1 / ${loadedTotal}`);
  await screenshot(page, SCENARIO, 'search');
  await page.getByRole('button', { name: 'Clear search' }).click();
  await page.getByRole('combobox', { name: 'Graph mode' }).click();
  await page.getByRole('option', { name: 'Releases & tags' }).click();
  await until(async () => (await setSize(list).catch(() => 0)) === 1, 'the tagged commit only');
  assert.equal(await page.getByText('Commits pointed to by a tag.').count(), 1);
  assert.equal(await row(list, 'feat(core): add parser').count(), 1);
  await screenshot(page, SCENARIO, 'releases');
  await page.getByRole('combobox', { name: 'Graph mode' }).click();
  await page.getByRole('option', { name: 'All refs' }).click();
  await until(async () => (await page.getByTestId('history-counts').count()) === 0, 'no counts when nothing is hidden');

  // Scrolling past the first 200 rows draws the oldest commit, and only rows near the view.
  assert.equal(await list.getByRole('button', { name: 'Commit 1, Ada Tester' }).count(), 0);
  await list.evaluate((element) => { element.scrollTop = element.scrollHeight; });
  await list.getByRole('button', { name: 'Commit 1, Ada Tester' }).waitFor();
  assert.equal(await list.locator(`[data-virtual-index="${total}"] [data-row-focus]`).getAttribute('aria-label'), 'Commit 1, Ada Tester');
  assert.ok((await list.locator('[data-virtual-index]').count()) < 100, 'only rows near the view are drawn');
  await screenshot(page, SCENARIO, 'paged');
  await list.evaluate((element) => { element.scrollTop = 0; });

  // Keyboard: Tab into the list, arrows, Enter selects, the context-menu key opens the menu and
  // Escape gives the focus back to the row.
  // The column header's overlays button comes first, then the list.
  await page.getByRole('button', { name: 'Compare' }).focus();
  await page.keyboard.press('Tab');
  await until(() => page.evaluate(() => document.activeElement?.closest('.vnt-graph-header') !== null
    && document.activeElement?.getAttribute('aria-label') === 'Toggle graph overlays'), 'the header\'s overlays button focused');
  await page.keyboard.press('Tab');
  const focusedOid = () => page.evaluate(() => document.activeElement?.getAttribute('data-oid'));
  await until(async () => !!(await focusedOid()), 'a row has the focus');
  const first = await focusedOid();
  await page.keyboard.press('ArrowDown');
  await until(async () => (await focusedOid()) !== first, 'the next row');
  const second = await focusedOid();
  await page.keyboard.press('Enter');
  const selected = list.locator(`[data-oid="${second}"]`);
  await until(async () => (await selected.getAttribute('aria-pressed')) === 'true', 'Enter selects the row');
  await screenshot(page, SCENARIO, 'selected');
  // The details beside the graph in a smaller window narrow the references' column: a row's
  // badges shorten their names and keep their edges inside it.
  await page.setViewportSize({ width: 1280, height: 800 });
  await until(() => page.locator('.vnt-graph-header-refs').evaluate((cell) => cell.getBoundingClientRect().width < 100), 'the narrow column');
  const clipped = await list.evaluate((element) => [...element.querySelectorAll('.vnt-commit-refs')].filter((cell) => {
    const column = cell.getBoundingClientRect();
    return [...cell.querySelectorAll('.vnt-ref-badge, .vnt-head-badge, .vnt-ref-more')].some((badge) => {
      const edges = badge.getBoundingClientRect();
      return edges.left < column.left - 0.5 || edges.right > column.right + 0.5;
    });
  }).length);
  assert.equal(clipped, 0, 'reference badges cut by the edges of their column');
  await screenshot(page, SCENARIO, 'selected-narrow');
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.keyboard.press('ContextMenu');
  const menu = page.getByRole('menu');
  await menu.waitFor();
  assert.equal(await menu.getByRole('menuitem', { name: 'Copy hash' }).getAttribute('aria-disabled'), null);
  // Changes go to the preview, some through a repository dialog.
  assert.equal(await menu.getByRole('menuitem', { name: 'Revert commit' }).getAttribute('aria-disabled'), null);
  assert.equal(await menu.getByRole('menuitem', { name: 'Create tag here' }).getAttribute('aria-disabled'), null);
  await screenshot(page, SCENARIO, 'commit-menu');
  await page.keyboard.press('Escape');
  await until(async () => (await menu.count()) === 0 && (await focusedOid()) === second, 'focus back on the row');
  await page.keyboard.press('Shift+F10');
  await menu.waitFor();
  await page.keyboard.press('Escape');
  await until(async () => (await focusedOid()) === second, 'focus back after Shift+F10');
  // Space selects again: the selection clears.
  await page.keyboard.press(' ');
  await until(async () => (await selected.getAttribute('aria-pressed')) === 'false', 'Space toggles the selection');

  // Comparing two commits gives the files and lines `git diff --shortstat` counts from their
  // merge base to the head.
  await page.getByRole('button', { name: 'Compare', exact: true }).click();
  const bar = page.getByRole('region', { name: 'Compare' });
  await bar.getByText('Pick a base commit, then a head commit.').waitFor();
  await row(list, 'feat(core): add parser').getByRole('button', { name: 'Mark as compare head' }).click();
  await row(list, 'Local only commit').getByRole('button', { name: 'Mark as compare head' }).click();
  assert.equal(await row(list, 'feat(core): add parser').getByRole('button', { name: 'Mark as compare base' }).textContent(), 'B');
  await bar.getByRole('button', { name: 'Compare range' }).click();
  const base = git(repo, 'rev-parse', 'v1.0^{commit}');
  assert.equal(git(repo, 'log', '-1', '--format=%s', base), 'feat(core): add parser');
  const stat = git(repo, 'diff', '--shortstat', git(repo, 'merge-base', base, 'HEAD'), 'HEAD');
  const [files, added] = [/(\d+) files? changed/, /(\d+) insertions?/].map((pattern) => stat.match(pattern)?.[1] ?? '0');
  const deleted = stat.match(/(\d+) deletions?/)?.[1] ?? '0';
  await until(async () => (await page.getByTestId('compare-result').count()) === 1, 'the range summary');
  assert.equal(await page.getByTestId('compare-result').textContent(), `${files} files · +${added} −${deleted}`);
  await screenshot(page, SCENARIO, 'compare');
  await bar.getByRole('button', { name: 'Close comparison' }).click();
  await until(async () => (await bar.count()) === 0, 'compare bar closed');

  // The list view and the reflog view.
  await page.getByRole('radio', { name: 'List view' }).click();
  await page.getByRole('list', { name: 'Commit list' }).waitFor();
  await screenshot(page, SCENARIO, 'list-view');
  await page.getByRole('combobox', { name: 'Graph mode' }).click();
  await page.getByRole('option', { name: 'Git reflog' }).click();
  const reflog = page.getByRole('list', { name: 'Git reflog' });
  await reflog.waitFor();
  const entries = git(repo, 'reflog', '--format=%gs').split('\n');
  assert.equal(await reflog.getByRole('listitem').count(), entries.length);
  // Each row's message is the entry's text after its action ("fast-import" has none).
  const messages = await reflog.locator('.vnt-reflog-message').allTextContents();
  assert.deepEqual(messages, entries.map((entry) => (entry.includes(': ') ? entry.slice(entry.indexOf(': ') + 2) : entry)));
  assert.equal(await page.getByRole('button', { name: 'Compare' }).count(), 0);
  await screenshot(page, SCENARIO, 'reflog');
  assert.deepEqual(errors, []);
  await context.close();

  // Above the back end's bound: the too-large state, and "Refresh history" asks again.
  const long = longHistory(fixtureRepo(work, 'long', { commits: [] }), 10001);
  const large = await command(bridge, 'catalogue_add', { path: long });
  {
    const { page, context, errors } = await openApp(browser, bridge,
      { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: large.id, openTabIds: [large.id] }) } });
    await launched(page);
    await page.keyboard.press('Control+3');
    await page.getByRole('heading', { name: 'History could not be loaded' }).waitFor();
    assert.equal(await page.getByText('This repository is too large for one safe local graph session. ' +
      'Use Terminal while scoped graph support is unavailable.').count(), 1);
    await screenshot(page, SCENARIO, 'too-large');
    await page.getByRole('button', { name: 'Refresh history' }).click();
    await page.getByRole('heading', { name: 'History could not be loaded' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  }
} finally {
  await browser.close();
  await bridge.stop();
}
