// The repository dialogs against the real back end on a history made with real Git: the
// worktree dialog from the panel creates a linked worktree that `git worktree list` names; the
// edit-message dialog from the newest commit's menu rewords it; an interactive rebase opened
// with a drop leaves `git log` without that commit; with a modified file "Start rebase" stays
// disabled and says why.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, chooseMenuItem, command, fixtureRepo, git, openApp, openRowMenu, playwrightOrSkip, screenshot, until, writeFile,
} from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'repository_dialogs';
const DIRTY = 'Uncommitted changes present: commit or stash them before rebasing.';

const row = (list, subject) => list.locator('[data-row-focus]').filter({ has: list.page().getByText(subject, { exact: true }) });

const throughPreview = (page, done, what, shot) =>
  confirmUntil(page, done, what, shot ? () => screenshot(page, SCENARIO, shot) : undefined);

const choose = async (page, target, item) => chooseMenuItem(page, await openRowMenu(page, target), item);

try {
  const work = join(bridge.root, 'work');
  const path = fixtureRepo(work, 'dialogs', { commits: [
    { path: 'a.txt', text: 'a\n', message: 'Add a' }, { path: 'b.txt', text: 'b\n', message: 'Add b' },
    { path: 'c.txt', text: 'c\n', message: 'Add c' }] });
  git(path, 'config', 'user.name', 'Ada Tester');
  git(path, 'config', 'user.email', 'ada@example.test');
  const repository = await command(bridge, 'catalogue_add', { path });
  const { page, context, errors } = await openApp(browser, bridge,
    { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: repository.id, openTabIds: [repository.id] }) } });
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
  await page.keyboard.press('Control+2');
  const panel = page.getByRole('complementary', { name: 'Repository context' });
  await panel.waitFor();

  // A linked worktree from the panel: the branch is proposed, the folder typed, Enter submits.
  await panel.getByRole('button', { name: 'Create worktree from this commit' }).click();
  const worktree = page.getByRole('dialog', { name: 'Create linked worktree' });
  await worktree.waitFor();
  const branch = worktree.getByRole('textbox', { name: 'Branch' });
  assert.equal(await branch.inputValue(), 'main-worktree');
  const folder = join(work, 'dialogs-wt');
  await worktree.getByRole('textbox', { name: 'Worktree folder' }).fill('relative/place');
  await worktree.getByText('Use a non-root absolute folder path.').waitFor();
  assert.equal(await worktree.getByRole('button', { name: 'Create worktree' }).isDisabled(), true);
  await worktree.getByRole('textbox', { name: 'Worktree folder' }).fill(folder);
  await screenshot(page, SCENARIO, 'worktree-dialog');
  await worktree.getByRole('textbox', { name: 'Worktree folder' }).press('Enter');
  await throughPreview(page, () => git(path, 'worktree', 'list').includes(folder), 'the worktree listed', 'worktree-preview');
  await panel.locator('.vnt-panel-row[data-name="main-worktree"]').waitFor();
  await screenshot(page, SCENARIO, 'worktree-listed');

  // History: the newest commit's message edited.
  await page.keyboard.press('Control+3');
  const list = page.getByRole('list', { name: 'Commit graph' });
  await row(list, 'Add c').waitFor();
  await choose(page, row(list, 'Add c'), 'Edit commit message');
  const edit = page.getByRole('dialog', { name: 'Edit latest commit message' });
  const message = edit.getByRole('textbox', { name: 'Commit message' });
  await until(async () => (await message.isEnabled()) && (await message.inputValue()) === 'Add c', 'the message editable');
  await message.fill('Add c, reworded');
  await screenshot(page, SCENARIO, 'edit-message');
  await edit.getByRole('button', { name: 'Save message' }).click();
  await throughPreview(page, () => git(path, 'log', '-1', '--format=%s') === 'Add c, reworded', 'the message edited');

  // An interactive rebase opened with a drop on "Add b", once the history shows the new message.
  await row(list, 'Add c, reworded').waitFor();
  await choose(page, row(list, 'Add b'), 'Drop commit');
  const rebase = page.getByRole('dialog', { name: 'Interactive rebase' });
  await rebase.waitFor();
  const rows = rebase.locator('.vnt-rebase-row');
  await until(async () => (await rows.count()) === 2, 'two commits to replay');
  assert.equal(await rebase.getByRole('combobox', { name: /^Interactive rebase: / }).nth(1).inputValue(), 'drop');
  await rebase.getByText('Working tree is clean. Rebase can start.').waitFor();
  await screenshot(page, SCENARIO, 'rebase-dialog');
  await rebase.getByRole('button', { name: 'Start rebase' }).click();
  await rebase.waitFor({ state: 'detached' });
  await throughPreview(page, () => !git(path, 'log', '--format=%s').split('\n').includes('Add b'), 'Add b dropped', 'rebase-preview');
  assert.deepEqual(git(path, 'log', '--format=%s').split('\n'), ['Add c, reworded', 'Add a']);

  // With a modified file the rebase cannot start, and says why.
  writeFile(path, 'a.txt', 'changed\n');
  const head = git(path, 'rev-parse', 'HEAD');
  await list.locator(`[data-oid="${head}"]`).first().waitFor();
  await choose(page, row(list, 'Add c, reworded'), 'Drop commit');
  await rebase.waitFor();
  await rebase.getByText(DIRTY).first().waitFor();
  const start = rebase.getByRole('button', { name: 'Start rebase' });
  // The commits may still be on their way back after the change was announced.
  await until(async () => (await start.getAttribute('aria-disabled')) === 'true', 'Start rebase disabled with its reason');
  await screenshot(page, SCENARIO, 'rebase-dirty');
  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}

