// History mode keeps to the repository as it is while another repository is shown: a commit made
// outside the application on a branch of its own as a planned push of ours runs (writes to an ignored file around it
// keep the watcher's batch open until the push has answered, so the commit falls in our own
// run's window and the watcher finds nothing of it afterwards), the push refused once it runs
// since the remote moved after it was planned, is on the graph at HEAD when the repository is
// shown again; a commit made outside while the graph is on screen is at its HEAD. The graph is
// compared with what Git gives.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, git, launchReady, openApp, playwrightOrSkip, screenshot, until, writeFile,
} from '../harness.mjs';

const SCENARIO = 'history_outside';
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(process.argv[2]);

function commitFile(repo, path, text, message) {
  writeFile(repo, path, text);
  git(repo, 'add', '--', path);
  git(repo, 'commit', '-q', '-m', message);
}

try {
  const work = join(bridge.root, 'work');
  const remote = fixtureRepo(work, 'remote.git', { bare: true });
  const shown = fixtureRepo(work, 'shown', { commits: [{ path: 'a.txt', text: 'a\n', message: 'First of shown' }] });
  git(shown, 'remote', 'add', 'origin', remote);
  git(shown, 'push', '-q', '-u', 'origin', 'main');
  writeFile(shown, '.git/info/exclude', 'scratch.log\n');
  const elsewhere = fixtureRepo(work, 'elsewhere', { commits: [{ path: 'b.txt', text: 'b\n', message: 'First of elsewhere' }] });
  const shownEntry = await command(bridge, 'catalogue_add', { path: shown });
  const elsewhereEntry = await command(bridge, 'catalogue_add', { path: elsewhere });
  // Watched from here on, as the page watches the repositories it adds.
  for (const entry of [shownEntry, elsewhereEntry]) await command(bridge, 'repository_open', { repoId: entry.id });

  const { page, errors } = await openApp(browser, bridge, { stored: {
    'vantorel.navigation.v1': JSON.stringify({ activeRepoId: shownEntry.id, openTabIds: [shownEntry.id, elsewhereEntry.id] }) } });
  page.setDefaultTimeout(60_000);
  await launchReady(page);
  await page.keyboard.press('Control+3');
  const list = page.getByRole('list', { name: 'Commit graph' });
  // The row the graph marks as HEAD, by its subject.
  const headSubject = () => list.locator('[data-row-focus]').filter({ has: page.getByText('HEAD', { exact: true }) })
    .locator('.vnt-commit-subject').first().textContent();
  const headIs = (subject, what) => until(async () => (await headSubject().catch(() => null)) === subject, what);
  const switchTo = async (name) => {
    await page.getByRole('button', { name: /^Switch repository:/ }).click();
    await page.getByRole('menuitem', { name: new RegExp(`^${name}`) }).click();
    await until(async () => (await page.getByRole('button', { name: `Switch repository: ${name}` }).count()) === 1, `${name} shown`);
  };
  await headIs('First of shown', 'the graph of the shown repository');

  // Another repository shown; our push planned; then the remote moves on from another clone.
  await switchTo('elsewhere');
  await headIs('First of elsewhere', 'the graph of the other repository');
  commitFile(shown, 'e.txt', 'e\n', 'Ours to push');
  const preview = await command(bridge, 'operation_plan', { request: { requestId: 'push-after-outside',
    repositoryId: shownEntry.id, type: 'push', intent: 'Push main to origin', parameters: { remote: 'origin', ref: 'main' } } });
  const other = join(work, 'other');
  git(work, 'clone', '-q', remote, other);
  commitFile(other, 'x.txt', 'x\n', 'Pushed from another clone');
  git(other, 'push', '-q', 'origin', 'main');

  // A commit outside, then at once the push, which the remote's new tip refuses once it runs;
  // an ignored file written every 50 ms meanwhile holds the watcher's batch open until the push
  // has answered.
  const burst = setInterval(() => writeFileSync(join(shown, 'scratch.log'), `${Date.now()}\n`), 50);
  let refused;
  try {
    // A branch of its own, so that the planned push is still the one planned.
    const made = git(shown, 'commit-tree', 'HEAD^{tree}', '-p', 'HEAD', '-m', 'Made outside');
    git(shown, 'update-ref', 'refs/heads/side', made);
    refused = await command(bridge, 'operation_execute', { request: { operationId: preview.operationId, confirmedAt: new Date().toISOString() } })
      .then((record) => record.status, (error) => error.failure?.code);
  } finally {
    clearInterval(burst);
  }
  assert.equal(refused, 'VNT-REMOTE-0412', 'the push is refused as the remote moved');
  assert.equal(git(shown, 'log', '-1', '--format=%s', 'side'), 'Made outside');

  // Shown again: the graph has the outside commit on its branch, as Git does.
  await switchTo('shown');
  const outsideRow = list.locator('[data-row-focus]').filter({ has: page.locator('.vnt-commit-subject', { hasText: /^Made outside$/ }) });
  await until(async () => (await outsideRow.locator('[data-ref="refs/heads/side"]').count()) === 1, 'the outside commit on its branch in the graph');
  await headIs('Ours to push', 'HEAD where it was');
  await screenshot(page, SCENARIO, 'outside-commit-on-its-branch');

  // A commit outside while the graph is on screen moves HEAD there too; the row that had the
  // focus keeps it, though the new commit above it moves it down.
  const focusedSubject = () => page.evaluate(() => document.activeElement?.querySelector('.vnt-commit-subject')?.textContent ?? null);
  await list.locator('[data-row-focus]').filter({ has: page.locator('.vnt-commit-subject', { hasText: /^Ours to push$/ }) }).focus();
  assert.equal(await focusedSubject(), 'Ours to push');
  commitFile(shown, 'g.txt', 'g\n', 'Made outside while shown');
  await headIs('Made outside while shown', 'the second outside commit at HEAD');
  assert.equal(await focusedSubject(), 'Ours to push', 'the focus stays on its commit');
  await screenshot(page, SCENARIO, 'outside-commit-while-shown');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
