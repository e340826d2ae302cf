// History mode keeps to the repository as it is while another repository is shown: a commit made
// outside the application, then at once a push of ours that the remote's moved tip refuses (the
// outside commit lands while our own run holds the repository, so its run is what announces it),
// is on the graph at HEAD when the repository is shown again; so is a commit made outside while
// the graph is on screen. The graph is compared with `git log`.
import assert from 'node:assert/strict';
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

  // Another repository shown; the remote moves on from another clone.
  await switchTo('elsewhere');
  await headIs('First of elsewhere', 'the graph of the other repository');
  const other = join(work, 'other');
  git(work, 'clone', '-q', remote, other);
  commitFile(other, 'x.txt', 'x\n', 'Pushed from another clone');
  git(other, 'push', '-q', 'origin', 'main');

  // A commit outside, then at once our push, which the remote's new tip refuses.
  commitFile(shown, 'f.txt', 'f\n', 'Made outside');
  const refused = await command(bridge, 'operation_execute_direct', { request: { requestId: 'push-after-outside',
    repositoryId: shownEntry.id, type: 'push', intent: 'Push main to origin', parameters: { remote: 'origin', ref: 'main' } } })
    .then((record) => record.status, (error) => error.failure?.code);
  assert.notEqual(refused, 'succeeded', 'the remote refuses the push');
  assert.equal(git(shown, 'log', '-1', '--format=%s'), 'Made outside');

  // Shown again: the graph puts HEAD on the outside commit, as Git does.
  await switchTo('shown');
  await headIs('Made outside', 'the outside commit at HEAD of the graph');
  const log = await command(bridge, 'repository_log', { repoId: shownEntry.id, limit: 1, offset: 0 });
  assert.equal(log[0]?.subject, 'Made outside');
  await screenshot(page, SCENARIO, 'outside-commit-at-head');

  // A commit outside while the graph is on screen moves HEAD there too.
  commitFile(shown, 'g.txt', 'g\n', 'Made outside while shown');
  await headIs('Made outside while shown', 'the second outside commit at HEAD');
  await screenshot(page, SCENARIO, 'outside-commit-while-shown');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
