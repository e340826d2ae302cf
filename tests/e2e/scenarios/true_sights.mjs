// What the page shows agrees with what Git did, against the real back end on repositories made
// with real Git: a pull that Git refuses over a local change names the file and says to commit
// or stash, in a notice that stays until it is closed and in the activity centre without a
// doctor to open; the hard reset's preview lists every file the reset deletes, the committed
// and the staged, and the reset deletes exactly those; a merge stopped in a terminal is never
// shown as healthy; and maintenance runs on a repository whose only findings are performance
// ones.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openDoctorPage } from '../doctor_page.mjs';
import {
  CHROMIUM, bridgeForTest, chooseSubmenuItem, command, divergedBranches, fixtureRepo, git, longHistory, openRowMenu,
  playwrightOrSkip, recentActivity, screenshot, until, writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'true_sights';

const ENDED = ['succeeded', 'partially-succeeded', 'failed', 'rolled-back', 'compensated', 'requires-intervention', 'cancelled'];
const row = (list, subject) => list.locator('[data-row-focus]').filter({ has: list.page().getByText(subject, { exact: true }) });

try {
  const work = join(bridge.root, 'work');
  // A repository behind its remote on docs/usage.md, which is changed here and not committed.
  const path = fixtureRepo(work, 'proj', { commits: [
    { path: 'README.md', text: 'hello\n', message: 'Initial commit' },
    { path: 'docs/usage.md', text: 'usage\n', message: 'Add usage' }] });
  git(path, 'config', 'user.name', 'Ada Tester');
  git(path, 'config', 'user.email', 'ada@example.test');
  const remote = join(work, 'remote.git');
  git(work, 'clone', '-q', '--bare', path, remote);
  git(path, 'remote', 'add', 'origin', remote);
  git(path, 'fetch', '-q', 'origin');
  git(path, 'branch', '-q', '--set-upstream-to=origin/main', 'main');
  const other = join(work, 'other');
  git(work, 'clone', '-q', remote, other);
  writeFile(other, 'docs/usage.md', 'usage, as the remote has it\n');
  git(other, 'commit', '-q', '-am', 'Remote usage');
  git(other, 'push', '-q', 'origin', 'main');
  writeFile(path, 'docs/usage.md', 'usage, changed here\n');
  // Two branches that conflict, merged later in a terminal; and a long history without a
  // commit-graph.
  const mergingPath = divergedBranches(fixtureRepo(work, 'merging'));
  const longPath = longHistory(fixtureRepo(work, 'long', { commits: [] }), 150);

  const repository = await command(bridge, 'catalogue_add', { path });
  const merging = await command(bridge, 'catalogue_add', { path: mergingPath });
  const long = await command(bridge, 'catalogue_add', { path: longPath });
  // The diverged repository was scanned before its merge: healthy then.
  assert.equal((await command(bridge, 'doctor_scan', { repoId: merging.id, deep: false })).status, 'healthy');
  const { page, errors, nav, tab, openTab } = await openDoctorPage(browser, bridge);
  await nav((id) => window.__navigation.getState().setActiveRepo(id), repository.id);
  await page.keyboard.press('Control+2');
  const toolbar = page.getByRole('toolbar', { name: 'Repository toolbar' });
  await toolbar.waitFor();

  // The pull: Git refuses it over the local change, and the notice says which file and what to do.
  const pull = toolbar.getByRole('button', { name: /^Pull( [0-9]+)?$/ });
  await until(async () => (await pull.getAttribute('aria-disabled')) === null, 'Pull enabled');
  await until(async () => (await command(bridge, 'operation_list', { repoId: repository.id }))
    .some((op) => op.intent === 'background fetch' && ENDED.includes(op.status)), 'the background fetch ended');
  const tip = git(path, 'rev-parse', 'HEAD');
  await pull.click();
  const refusal = page.locator('.vnt-toast').filter({ hasText: 'docs/usage.md' });
  await refusal.waitFor();
  const said = await refusal.textContent();
  assert.match(said, /would be overwritten by merge: docs\/usage\.md/, said);
  assert.match(said, /Please commit your changes or stash them before you merge\./, said);
  assert.doesNotMatch(said, /\.\./, said);
  // The command Git ran is drawn as code, not between backquotes.
  await refusal.locator('code', { hasText: 'git pull --no-rebase' }).waitFor();
  assert.doesNotMatch(said, /`/, said);
  await screenshot(page, SCENARIO, 'pull-refused');
  // A failure's notice stays until it is closed: well past the time a notice of success lasts.
  await page.waitForTimeout(4_500);
  assert.equal(await refusal.count(), 1, 'the refusal is still shown');
  await refusal.getByRole('button', { name: 'Close' }).click();
  await refusal.waitFor({ state: 'detached' });
  assert.equal(git(path, 'rev-parse', 'HEAD'), tip, 'the refused pull moved nothing');
  assert.equal(readFileSync(join(path, 'docs/usage.md'), 'utf8'), 'usage, changed here\n');

  // In the activity centre: Git's reason and its advice, and no doctor for a repository that is
  // not damaged.
  await nav(() => window.__navigation.getState().setActivityOpen(true));
  const sheet = page.getByRole('dialog', { name: 'Activity' });
  await sheet.waitFor();
  const refused = (await recentActivity(sheet)).getByRole('article', { name: 'Pull main (merge)' }).first();
  await refused.getByRole('button', { name: 'Show details: Pull main (merge)' }).click();
  const wrong = refused.getByRole('group', { name: 'What went wrong' });
  await wrong.getByText(/docs\/usage\.md/).waitFor();
  await wrong.getByText('Commit or stash your changes to the files Git names above, then try again.', { exact: true }).waitFor();
  assert.equal(await wrong.getByRole('button', { name: 'Open in Doctor' }).count(), 0, 'no doctor for a local change');
  await screenshot(page, SCENARIO, 'pull-refused-activity');
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });

  // The hard reset back to "Add usage": a committed file and a staged one are deleted, the
  // changed file overwritten; the preview says so and Git does exactly that.
  writeFile(path, 'docs/topic.md', 'topic\n');
  git(path, 'add', 'docs/topic.md');
  git(path, 'commit', '-q', '-m', 'Add topic');
  writeFile(path, 'src/extra.py', 'print("extra")\n');
  git(path, 'add', 'src/extra.py');
  await page.keyboard.press('Control+3');
  const list = page.getByRole('list', { name: 'Commit graph' });
  await row(list, 'Add topic').waitFor();
  const menu = await openRowMenu(page, row(list, 'Add usage'));
  await chooseSubmenuItem(page, menu, 'Reset main to this commit', 'Hard: discard all changes');
  const review = page.getByRole('dialog', { name: 'Operation preview' });
  await review.getByRole('button', { name: 'Confirm' }).waitFor();
  const listed = async (name) => (await review.getByRole('region', { name }).getByRole('listitem').allTextContents()).sort();
  assert.deepEqual(await listed('Deleted'), ['docs/topic.md', 'src/extra.py']);
  assert.deepEqual(await listed('Overwritten'), ['docs/usage.md']);
  await screenshot(page, SCENARIO, 'hard-reset-preview');
  await review.getByRole('button', { name: 'Confirm' }).click();
  await review.waitFor({ state: 'detached' });
  await until(() => git(path, 'log', '-1', '--format=%s') === 'Add usage', 'main back on Add usage');
  assert.equal(existsSync(join(path, 'docs/topic.md')), false);
  assert.equal(existsSync(join(path, 'src/extra.py')), false);
  assert.equal(readFileSync(join(path, 'docs/usage.md'), 'utf8'), 'usage\n');

  // A merge stopped in a terminal: the home card, the sidebar and the doctor's overview mark
  // the repository for attention, never healthy.
  await page.keyboard.press('Control+1');
  const card = page.getByRole('article', { name: 'merging' });
  await card.getByText('Healthy', { exact: true }).waitFor();
  try { git(mergingPath, 'merge', '-q', 'topic'); } catch { /* stops on the conflict */ }
  await until(async () => (await card.getByText('Attention', { exact: true }).count()) === 1, 'the card marked for attention');
  assert.equal(await card.getByText('Healthy', { exact: true }).count(), 0);
  await card.getByText('1 conflicts').waitFor();
  await screenshot(page, SCENARIO, 'stopped-merge-home');
  await nav((id) => window.__navigation.getState().setActiveRepo(id), merging.id);
  await page.keyboard.press('Control+2');
  const panel = page.getByRole('complementary', { name: 'Repository context' });
  await panel.getByText('Attention', { exact: true }).waitFor();
  assert.equal(await panel.getByText('Healthy', { exact: true }).count(), 0);
  await openTab(merging.id, 'overview', 'Overview');
  const overview = page.getByRole('tabpanel');
  await overview.getByText('Attention', { exact: true }).first().waitFor();
  assert.equal(await overview.getByText('Healthy', { exact: true }).count(), 0);
  await screenshot(page, SCENARIO, 'stopped-merge-doctor');

  // Maintenance on a long history without a commit-graph: its only finding is a performance
  // one, the repository is healthy, and the task runs.
  const report = await command(bridge, 'doctor_scan', { repoId: long.id, deep: false });
  assert.equal(report.status, 'healthy', JSON.stringify(report));
  assert.ok(report.groups.length > 0 && report.groups.every((g) => g.findings.every((f) => f.category === 'performance-maintenance')),
    JSON.stringify(report.groups));
  // The overview's recovery sources: the command the scan names is drawn as code, no backquotes.
  await openTab(long.id, 'overview', 'Overview');
  const sources = page.getByRole('list', { name: 'Recovery sources' });
  await sources.locator('code', { hasText: 'git commit-graph write' }).waitFor();
  assert.doesNotMatch(await sources.textContent(), /`/);
  await openTab(long.id, 'performance', 'Performance & maintenance');
  const maintenance = page.getByRole('region', { name: 'Performance & maintenance' });
  const taskCard = maintenance.getByRole('listitem', { name: 'Build the commit-graph' });
  const runButton = taskCard.getByRole('button', { name: 'Run maintenance…' });
  await until(async () => (await runButton.count()) === 1 && (await runButton.getAttribute('aria-disabled')) === null, 'maintenance may run');
  await runButton.click();
  await taskCard.getByText(/^Completed and verified( in .+)?\. A checkpoint was captured first\.$/).waitFor();
  assert.ok(existsSync(join(longPath, '.git', 'objects', 'info', 'commit-graph')) ||
    existsSync(join(longPath, '.git', 'objects', 'info', 'commit-graphs')), 'Git wrote the commit-graph');
  await screenshot(page, SCENARIO, 'maintenance-done');
  await tab('Overview').click();
  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
