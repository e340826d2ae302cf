// Review mode against the real back end on a repository made with real Git whose branch
// "feature" is three commits ahead of its bare remote (one renames a file, one adds a binary
// file): Ctrl+4 opens Compare with head and base chosen, the comparison matches
// `git diff --shortstat` and shows a file's range diff; the commit series lists the three commits
// oldest first and pushes them through the preview; a detached HEAD has no push; the local
// changes summary lists 8 of 10 files; the pull requests tab says the repository is not linked; and the
// whole compare path runs from the keyboard.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, git, openApp, playwrightOrSkip, screenshot, typeToMenuItem, until, writeFile,
} from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'review_mode';

const launched = (page) => until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
const GUIDE = Array.from({ length: 12 }, (_, i) => `Guide line ${i + 1}\n`).join('');

function commitAll(repo, message) {
  git(repo, 'add', '-A');
  git(repo, 'commit', '-q', '-m', message);
}

function buildFixture(parent) {
  const remote = fixtureRepo(parent, 'remote.git', { bare: true });
  const repo = fixtureRepo(parent, 'shop', { commits: [
    { path: 'a.txt', text: 'alpha\nbeta\ngamma\n', message: 'Add a' },
    { path: 'guide.md', text: GUIDE, message: 'Add the guide' }] });
  git(repo, 'remote', 'add', 'origin', remote);
  git(repo, 'push', '-q', '-u', 'origin', 'main');
  git(repo, 'checkout', '-q', '-b', 'feature');
  git(repo, 'push', '-q', '-u', 'origin', 'feature');
  writeFile(repo, 'a.txt', 'alpha\nbeta changed\ngamma\ndelta\n');
  writeFile(repo, 'notes.txt', 'first note\n');
  commitAll(repo, 'feat: note the changes');
  git(repo, 'mv', 'guide.md', 'handbook.md');
  commitAll(repo, 'Rename the guide');
  writeFile(repo, 'logo.png', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0x0d, 0, 1, 2, 3, 0, 0xff]));
  commitAll(repo, 'fix(assets): add the logo');
  return { repo, remote };
}

// The numbers `git diff --shortstat` reports: files, insertions, deletions.
function shortstat(repo, base, head) {
  const text = git(repo, 'diff', '--shortstat', base, head);
  const number = (pattern) => Number(text.match(pattern)?.[1] ?? 0);
  return { files: number(/(\d+) files? changed/), additions: number(/(\d+) insertions?/), deletions: number(/(\d+) deletions?/) };
}

async function openReview(page) {
  await launched(page);
  await page.keyboard.press('Control+4');
  await page.getByRole('heading', { name: 'Review', level: 1 }).waitFor();
}

const tile = (card, label) => card.locator('.vnt-review-tile').filter({ hasText: label }).locator('.vnt-review-tile-value');
const fileRow = (page, name) => page.getByRole('list', { name: 'Changed files' }).getByRole('button', { name, exact: true });

try {
  const work = join(bridge.root, 'work');
  const { repo, remote } = buildFixture(work);
  const added = await command(bridge, 'catalogue_add', { path: repo });
  const stored = { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) };
  const { page, context, errors } = await openApp(browser, bridge, { stored });
  await openReview(page);
  const rail = page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Review' });
  assert.equal(await rail.getAttribute('aria-current'), 'page');
  const repositories = page.getByRole('group', { name: 'Repositories' });
  assert.equal(await repositories.getByRole('button', { name: 'shop' }).getAttribute('aria-pressed'), 'true');

  // Compare: head "feature", base its upstream.
  const base = page.getByRole('combobox', { name: 'Base ref' });
  const head = page.getByRole('combobox', { name: 'Compare with' });
  await until(async () => (await base.textContent()) === 'origin/feature', 'the base defaults to the upstream');
  assert.equal(await head.textContent(), 'feature');
  await page.getByRole('heading', { name: 'Choose two refs to compare' }).waitFor();
  await screenshot(page, SCENARIO, 'compare-ready');

  await page.getByRole('button', { name: 'Compare', exact: true }).click();
  const card = page.getByRole('region', { name: 'origin/feature → feature' });
  // A failed comparison says why in its danger box.
  const failed = page.locator('.vnt-review-compare [role="alert"]');
  await card.or(failed).first().waitFor();
  assert.deepEqual(await failed.allTextContents(), []);
  const expected = shortstat(repo, 'origin/feature', 'feature');
  assert.equal(await tile(card, 'Commits').textContent(), '3');
  assert.equal(await tile(card, 'Files changed').textContent(), String(expected.files));
  assert.equal(await tile(card, 'Additions').textContent(), `+${expected.additions}`);
  assert.equal(await tile(card, 'Deletions').textContent(), `−${expected.deletions}`);
  assert.match(await card.locator('.vnt-review-merge-base').textContent(), new RegExp(`^Merge base: ${git(repo, 'rev-parse', 'origin/feature').slice(0, 12)}$`));
  await fileRow(page, 'guide.md → handbook.md, +0 −0').waitFor();
  await fileRow(page, 'logo.png, Binary').waitFor();
  const commits = page.getByRole('list', { name: 'Commits' });
  assert.equal(await commits.getByRole('listitem').count(), 3);
  await page.getByRole('heading', { name: 'Select a changed file' }).waitFor();
  await screenshot(page, SCENARIO, 'compare-result');

  // A text file's range diff, kept when the layout switches to "Unified".
  await fileRow(page, 'a.txt, +2 −1').click();
  const diff = page.getByRole('region', { name: 'Range diff of a.txt' });
  const layout = diff.getByRole('radiogroup', { name: 'Default diff view' });
  await layout.waitFor();
  await until(async () => (await diff.locator('.vnt-diff-grids').textContent())?.includes('beta changed'), 'the range diff of a.txt');
  await screenshot(page, SCENARIO, 'range-diff');
  await layout.getByRole('radio', { name: 'Unified' }).click();
  await until(async () => (await diff.locator('.vnt-diff-viewer').getAttribute('data-layout').catch(() => null)) === 'unified', 'the unified layout');
  assert.ok((await diff.locator('.vnt-diff-grids').textContent()).includes('delta'));
  await screenshot(page, SCENARIO, 'range-diff-unified');
  // The binary file says so in place of a diff.
  await fileRow(page, 'logo.png, Binary').click();
  await page.getByRole('region', { name: 'Range diff of logo.png' }).getByRole('heading', { name: 'Binary file' }).waitFor();
  // On an extra-wide window the diff stands beside the result.
  await page.setViewportSize({ width: 1800, height: 900 });
  await fileRow(page, 'a.txt, +2 −1').click();
  await until(async () => (await page.locator('.vnt-review-result').evaluate((e) => getComputedStyle(e).flexDirection)) === 'row', 'two columns');
  await until(async () => (await diff.locator('.vnt-diff-grids').textContent().catch(() => ''))?.includes('delta'), 'the diff beside the result');
  await screenshot(page, SCENARIO, 'compare-wide');
  await page.setViewportSize({ width: 1440, height: 900 });

  // Changing the base hides the result until "Compare" is pressed again.
  await base.click();
  await page.getByRole('option', { name: 'main', exact: true }).click();
  await until(async () => (await card.count()) === 0, 'the result hidden');
  await page.getByRole('heading', { name: 'Choose two refs to compare' }).waitFor();
  await screenshot(page, SCENARIO, 'compare-changed-base');

  // The pull requests tab: this repository is linked to no provider project, and says so.
  const tabs = page.getByRole('tablist', { name: 'Review views' });
  assert.deepEqual(await tabs.getByRole('tab').allTextContents(), ['Compare', 'Commit series', 'Local changes', 'Pull requests']);
  await tabs.getByRole('tab', { name: 'Pull requests' }).click();
  await page.getByRole('heading', { name: 'Link this repository to its provider' }).waitFor();
  await screenshot(page, SCENARIO, 'pull-requests-unlinked');

  // The commit series, oldest first, pushed through the preview.
  await tabs.getByRole('tab', { name: 'Commit series' }).click();
  const series = page.getByRole('region', { name: 'Commits ahead on feature' });
  await series.waitFor();
  await until(async () => (await series.getByRole('listitem').count()) === 3, 'three commits in the series');
  assert.deepEqual(await series.locator('.vnt-review-series-subject').allTextContents(),
    ['feat: note the changes', 'Rename the guide', 'fix(assets): add the logo']);
  assert.deepEqual(await series.locator('.vnt-review-series-number').allTextContents(), ['1', '2', '3']);
  assert.equal(await series.getByText('Conventional message', { exact: true }).count(), 2);
  assert.ok((await page.getByRole('region', { name: 'Branch publishing status' }).textContent())
    .includes('This branch tracks origin/feature. The commits below are ahead of that ref.'));
  await screenshot(page, SCENARIO, 'series');
  const tip = git(repo, 'rev-parse', 'feature');
  await page.getByRole('button', { name: 'Push safely…' }).click();
  await confirmUntil(page, async () => git(remote, 'rev-parse', 'feature') === tip, 'the remote names the tip',
    () => screenshot(page, SCENARIO, 'series-push-preview'));
  await page.getByRole('heading', { name: 'Nothing to publish' }).waitFor();
  assert.ok((await series.textContent()).includes('This branch is up to date with its configured upstream.'));
  assert.equal(await page.getByRole('button', { name: 'Push safely…' }).isDisabled(), true);
  await screenshot(page, SCENARIO, 'series-published');
  assert.deepEqual(errors, []);
  await context.close();

  // A detached HEAD: no push, and the list is headed "HEAD".
  git(repo, 'checkout', '-q', '--detach');
  {
    const { page: p, context: c, errors: e } = await openApp(browser, bridge, { stored });
    await openReview(p);
    await p.getByRole('tab', { name: 'Commit series' }).click();
    await p.getByRole('region', { name: 'Commits ahead on HEAD' }).waitFor();
    assert.equal(await p.locator('.vnt-review').getByRole('button', { name: /^Push/ }).count(), 0);
    await screenshot(p, SCENARIO, 'series-detached');
    assert.deepEqual(e, []);
    await c.close();
  }

  // Ten changed files: eight listed and the rest in Work mode.
  git(repo, 'checkout', '-q', 'feature');
  writeFile(repo, 'a.txt', 'alpha\n');
  writeFile(repo, 'notes.txt', 'second note\n');
  writeFile(repo, 'staged.txt', 'staged\n');
  git(repo, 'add', 'staged.txt');
  for (let i = 1; i <= 7; i += 1) writeFile(repo, `new-${i}.txt`, `${i}\n`);
  {
    const { page: p, context: c, errors: e } = await openApp(browser, bridge, { stored });
    await openReview(p);
    await p.getByRole('tab', { name: 'Local changes' }).click();
    const top = p.getByRole('region', { name: 'Top changed files' });
    await top.waitFor();
    assert.equal(await top.getByRole('listitem').count(), 8);
    assert.equal(await top.locator('.vnt-review-file-path').first().textContent(), 'staged.txt');
    await top.getByText('+2 more in Work mode', { exact: true }).waitFor();
    const summary = p.getByRole('region', { name: 'Working tree summary' });
    assert.deepEqual(await summary.locator('.vnt-review-tile-value').allTextContents(), ['1', '2', '7', '0']);
    await screenshot(p, SCENARIO, 'local-changes');
    await p.getByRole('button', { name: 'Open in Work mode' }).last().click();
    await until(async () => (await p.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Work' }).getAttribute('aria-current')) === 'page', 'work mode');
    assert.equal(await p.evaluate(() => JSON.parse(localStorage.getItem('vantorel.navigation.v1')).activeRepoId), added.id);
    assert.deepEqual(e, []);
    await c.close();
  }

  // The keyboard only: the selects, "Compare", a file row with Enter, its menu with Shift+F10.
  {
    const { page: p, context: c, errors: e } = await openApp(browser, bridge, { stored });
    await openReview(p);
    const focusedLabel = () => p.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '');
    const tabTo = async (label) => {
      for (let i = 0; i < 40; i += 1) {
        if ((await focusedLabel()) === label) return;
        await p.keyboard.press('Tab');
      }
      throw new Error(`Tab never reached ${label}`);
    };
    await p.getByRole('combobox', { name: 'Base ref' }).waitFor();
    await p.getByRole('group', { name: 'Repositories' }).getByRole('button', { name: 'shop' }).focus();
    await tabTo('Base ref');
    await p.keyboard.press('Enter');
    await typeToMenuItem(p, p.getByRole('listbox'), 'main', 'main');
    await p.keyboard.press('Enter');
    await until(async () => (await p.getByRole('combobox', { name: 'Base ref' }).textContent()) === 'main', 'base main from the keyboard');
    await tabTo('Compare with');
    await tabTo('Compare');
    await p.keyboard.press('Enter');
    await p.getByRole('region', { name: 'main → feature' }).waitFor();
    // Into the file list, then down its rows to a.txt.
    for (let i = 0; i < 40 && !(await p.evaluate(() => !!document.activeElement?.closest('[aria-label="Changed files"]'))); i += 1) {
      await p.keyboard.press('Tab');
    }
    for (let i = 0; i < 10 && (await focusedLabel()) !== 'a.txt, +2 −1'; i += 1) await p.keyboard.press('ArrowDown');
    assert.equal(await focusedLabel(), 'a.txt, +2 −1');
    await p.keyboard.press('Enter');
    await p.getByRole('region', { name: 'Range diff of a.txt' }).getByRole('radiogroup', { name: 'Default diff view' }).waitFor();
    await p.keyboard.press('Shift+F10');
    const menu = p.getByRole('menu');
    await menu.getByRole('menuitem', { name: 'Open diff' }).waitFor();
    await menu.getByRole('menuitem', { name: 'Copy relative path' }).waitFor();
    await screenshot(p, SCENARIO, 'keyboard-file-menu');
    await p.keyboard.press('Escape');
    await until(async () => (await p.getByRole('menu').count()) === 0, 'the menu closed');
    // The kit gives the focus back after the menu has gone, in a turn of its own.
    await until(async () => (await focusedLabel()) === 'a.txt, +2 −1', 'the focus back on the row');
    await screenshot(p, SCENARIO, 'keyboard-compare');
    assert.deepEqual(e, []);
    await c.close();
  }
} catch (error) {
  // What the page showed when the scenario stopped.
  for (const context of browser.contexts()) {
    for (const open of context.pages()) await screenshot(open, SCENARIO, 'failure').catch(() => undefined);
  }
  throw error;
} finally {
  await browser.close();
  await bridge.stop();
}
