// History mode's menus hand their changes to the operation preview, against the real back end on
// a small history made with real Git: a commit's menu opened with Shift+F10 reverts it through
// the preview; a hard reset from the submenu moves main back and its Undo from the activity
// centre puts HEAD on the revert again; a merge's revert first asks which parent to keep and
// hands that to the preview; a stash row's menu drops the stash through the preview.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, chooseMenuItem, chooseSubmenuItem, command, fixtureRepo, git, openApp, openRowMenu, playwrightOrSkip, recentActivity, screenshot, until,
  writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'history_actions';

// A row by its whole subject: "Add c" is not the row of 'Revert "Add c"'.
const row = (list, subject) => list.locator('[data-row-focus]').filter({ has: list.page().getByText(subject, { exact: true }) });
const toast = (page, text) => page.locator('.vnt-toast').filter({ hasText: text });

// The preview either asks in the action bar or shows the review dialog, by the change's risk:
// confirm whichever it shows.
async function confirmPreview(page, intent, shot) {
  const bar = page.getByRole('alertdialog', { name: intent });
  const review = page.getByRole('dialog', { name: 'Operation preview' });
  await until(async () => (await bar.count()) + (await review.getByRole('button', { name: 'Confirm' }).count()) > 0, `the preview of ${intent}`);
  await screenshot(page, SCENARIO, shot);
  if (await bar.count()) await bar.locator('[data-confirm]').click();
  else await review.getByRole('button', { name: 'Confirm' }).click();
}

try {
  const work = join(bridge.root, 'work');
  const path = fixtureRepo(work, 'actions', { commits: [
    { path: 'a.txt', text: 'a\n', message: 'Add a' }, { path: 'b.txt', text: 'b\n', message: 'Add b' }] });
  // The back end's Git reads the repository's own identity for the commits it makes.
  git(path, 'config', 'user.name', 'Ada Tester');
  git(path, 'config', 'user.email', 'ada@example.test');
  git(path, 'checkout', '-q', '-b', 'topic');
  writeFile(path, 't.txt', 't\n');
  git(path, 'add', 't.txt');
  git(path, 'commit', '-q', '-m', 'Topic work');
  git(path, 'checkout', '-q', 'main');
  git(path, 'merge', '-q', '--no-ff', '-m', 'Merge topic', 'topic');
  writeFile(path, 'c.txt', 'c\n');
  git(path, 'add', 'c.txt');
  git(path, 'commit', '-q', '-m', 'Add c');
  for (const text of ['first', 'second']) {
    writeFile(path, 'a.txt', `${text}\n`);
    git(path, 'stash', 'push', '-q', '-m', `Stashed ${text}`);
  }
  const repository = await command(bridge, 'catalogue_add', { path });
  const { page, context, errors } = await openApp(browser, bridge,
    { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: repository.id, openTabIds: [repository.id] }) } });
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
  await page.keyboard.press('Control+3');
  const list = page.getByRole('list', { name: 'Commit graph' });
  await list.waitFor();
  await row(list, 'Add c').waitFor();
  const before = git(path, 'rev-parse', 'HEAD');

  // Shift+F10 on the newest commit: Revert is enabled, and so is a repository dialog's item.
  let menu = await openRowMenu(page, row(list, 'Add c'));
  assert.equal(await menu.getByRole('menuitem', { name: 'Revert commit' }).getAttribute('aria-disabled'), null);
  assert.equal(await menu.getByRole('menuitem', { name: 'Create tag here' }).getAttribute('aria-disabled'), null);
  await screenshot(page, SCENARIO, 'commit-menu');
  await chooseMenuItem(page, menu, 'Revert commit');
  const intent = /^Revert commit [0-9a-f]{7,}$/;
  await confirmPreview(page, intent, 'revert-preview');
  await until(() => git(path, 'log', '-1', '--format=%s') === 'Revert "Add c"', 'the revert commit made');
  const done = toast(page, 'Done: Revert commit').first();
  await done.waitFor();
  await screenshot(page, SCENARIO, 'revert-done');

  // A safe revert takes no checkpoint, so it offers no Undo of its own. A hard reset from the
  // submenu takes one: it moves main back to the reverted commit, and its Undo from the activity
  // centre brings the revert commit back.
  const reverted = git(path, 'rev-parse', 'HEAD');
  menu = await openRowMenu(page, row(list, 'Add c'));
  await chooseSubmenuItem(page, menu, 'Reset main to this commit', 'Hard: discard all changes');
  await confirmPreview(page, /^Reset main to [0-9a-f]+: hard/, 'reset-preview');
  await until(() => git(path, 'rev-parse', 'HEAD') === before, 'main back on the reverted commit');
  await toast(page, 'Done: Reset main to').first().waitFor();
  // The activity sheet opens over no other dialog: the review closes first.
  await page.getByRole('dialog', { name: 'Operation preview' }).waitFor({ state: 'detached' });
  await page.keyboard.press('Control+j');
  const sheet = page.getByRole('dialog', { name: 'Activity' });
  const latest = (await recentActivity(sheet)).getByRole('article').first();
  await latest.getByRole('button', { name: /^Undo: Reset main to/ }).click();
  await until(() => git(path, 'rev-parse', 'HEAD') === reverted, 'the revert commit back after Undo');
  await toast(page, 'Undone: Reset main to').first().waitFor();
  await screenshot(page, SCENARIO, 'reset-undone');
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });
  // As a person would, act on the graph once it shows the Undo's result: a menu opened while
  // the graph is still being read again can be drawn anew under the keys pressed in it.
  await row(list, 'Revert "Add c"').waitFor();

  // A merge: the action bar asks which parent to keep, parent 1 first, and the preview gets it.
  menu = await openRowMenu(page, row(list, 'Merge topic'));
  await chooseMenuItem(page, menu, 'Revert commit');
  const prompt = page.getByRole('alertdialog', { name: 'Revert merge Merge topic' });
  await prompt.waitFor();
  const keep = prompt.getByRole('combobox', { name: 'Keep' });
  const parents = git(path, 'log', '-1', '--merges', '--format=%P').split(' ');
  assert.deepEqual(await keep.locator('option').allTextContents(), parents.map((oid, i) => `Parent ${i + 1}, ${oid.slice(0, 12)}`));
  assert.equal(await keep.inputValue(), '1');
  await screenshot(page, SCENARIO, 'mainline-prompt');
  await keep.selectOption('2');
  await prompt.getByRole('button', { name: 'Continue' }).click();
  await until(async () => (await page.getByText('Revert merge commit Merge topic relative to parent 2').count()) > 0, 'the merge revert preview');
  await screenshot(page, SCENARIO, 'mainline-preview');
  await page.getByRole('button', { name: 'Cancel', exact: true }).first().click();
  await until(async () => (await page.getByText('Revert merge commit Merge topic relative to parent 2').count()) === 0, 'the preview closed');
  assert.equal(git(path, 'rev-parse', 'HEAD'), reverted, 'a cancelled preview changes nothing');

  // The stash row's menu drops the stash through the preview.
  const stashes = git(path, 'stash', 'list').split('\n').length;
  const stash = list.locator('[data-row-focus]').filter({ hasText: 'stash@{0}' });
  menu = await openRowMenu(page, stash);
  await screenshot(page, SCENARIO, 'stash-menu');
  await chooseMenuItem(page, menu, 'Drop stash…');
  await confirmPreview(page, 'Drop stash 0: Stashed second', 'stash-drop-preview');
  await until(() => git(path, 'stash', 'list').split('\n').length === stashes - 1, 'one stash fewer');
  assert.ok(git(path, 'stash', 'list').includes('Stashed first'));
  await toast(page, 'Done: Drop stash 0: Stashed second').first().waitFor();
  await screenshot(page, SCENARIO, 'stash-dropped');
  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
