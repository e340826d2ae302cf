// The context panel and the toolbar's branch prompt against the real back end, on a repository
// with a bare remote made with real Git: with uncommitted work present, clicking branch
// "feature" switches to it and the work is still in the working tree; Undo restores the last
// checkpoint and HEAD is back on main; "Branch" creates and switches to "topic"; the tag
// section's add button makes an annotated tag; the LFS section shows what lfs_status answers;
// the resize handle works by keys, Shift, Home and double-click; collapse flags survive a reload.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, openApp, playwrightOrSkip, screenshot, until, writeFile } from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'repository_panel';
const WIDTH_KEY = 'vantorel.context-panel-width.v1';

const toast = (page, text) => page.locator('.vnt-toast').filter({ hasText: text });

const throughPreview = (page, done, what, shot) =>
  confirmUntil(page, done, what, shot ? () => screenshot(page, SCENARIO, shot) : undefined);

try {
  const work = join(bridge.root, 'work');
  const path = fixtureRepo(work, 'panel', { commits: [
    { path: 'a.txt', text: 'a\n', message: 'Add a' }, { path: 'b.txt', text: 'b\n', message: 'Add b' }] });
  git(path, 'config', 'user.name', 'Ada Tester');
  git(path, 'config', 'user.email', 'ada@example.test');
  git(path, 'tag', 'v0.1');
  git(path, 'branch', 'feature');
  const remote = join(work, 'remote.git');
  git(work, 'clone', '-q', '--bare', path, remote);
  git(path, 'remote', 'add', 'origin', remote);
  git(path, 'fetch', '-q', 'origin');
  git(path, 'branch', '-q', '--set-upstream-to=origin/main', 'main');
  // The work that travels with the switch: a change to a tracked file and an untracked file.
  writeFile(path, 'a.txt', 'mine\n');
  writeFile(path, 'notes.txt', 'notes\n');

  const repository = await command(bridge, 'catalogue_add', { path });
  const lfs = await command(bridge, 'lfs_status', { repoId: repository.id });
  const stored = { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: repository.id, openTabIds: [repository.id] }) };
  let { page, context, errors } = await openApp(browser, bridge, { stored });
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
  await page.keyboard.press('Control+2');
  const panel = page.getByRole('complementary', { name: 'Repository context' });
  await panel.waitFor();
  const toolbar = page.getByRole('toolbar', { name: 'Repository toolbar' });
  await toolbar.waitFor();

  // The LFS section shows what the back end answers for this repository.
  assert.equal(lfs.enabled, true);
  await panel.getByText('Git LFS is available; this repository has no tracked LFS files.').waitFor();

  // Local branches start collapsed; their header is a button with its expanded state.
  const local = panel.getByRole('button', { name: /^Local/ });
  assert.equal(await local.getAttribute('aria-expanded'), 'false');
  await local.click();
  assert.equal(await local.getAttribute('aria-expanded'), 'true');
  await screenshot(page, SCENARIO, 'panel');

  // A click on "feature" with an untracked file: the switch carries the work along.
  await panel.locator('[data-section="local"] .vnt-panel-row[data-name="feature"]').click();
  await toast(page, 'Done: Switch to feature').first().waitFor();
  assert.equal(git(path, 'rev-parse', '--abbrev-ref', 'HEAD'), 'feature');
  assert.equal(readFileSync(join(path, 'a.txt'), 'utf8'), 'mine\n', 'the change is in the working tree of feature');
  assert.equal(readFileSync(join(path, 'notes.txt'), 'utf8'), 'notes\n', 'the untracked file came along');
  assert.equal(git(path, 'stash', 'list'), '', 'the switch left no stash behind');
  await panel.locator('[data-section="local"] .vnt-panel-row-active[data-name="feature"]').waitFor();
  await screenshot(page, SCENARIO, 'switched');

  // Undo restores the checkpoint taken before the switch.
  await toolbar.getByRole('button', { name: 'Undo' }).click();
  await toast(page, 'Undone: restored from the last checkpoint').first().waitFor();
  await until(() => git(path, 'rev-parse', '--abbrev-ref', 'HEAD') === 'main', 'HEAD back on main');
  await screenshot(page, SCENARIO, 'undone');

  // "Branch" asks for a name in the action bar; the focus is on it, Enter confirms. The page
  // names the branch it starts from once its status read after the undo is back.
  await page.getByRole('button', { name: /^Switch branch: main/ }).waitFor();
  await toolbar.getByRole('button', { name: 'Branch', exact: true }).click();
  const prompt = page.getByRole('alertdialog', { name: 'New branch from main' });
  await prompt.waitFor();
  await page.keyboard.type('topic');
  await screenshot(page, SCENARIO, 'branch-prompt');
  await page.keyboard.press('Enter');
  await throughPreview(page, () => git(path, 'branch', '--list', 'topic') !== '', 'branch topic created', 'branch-preview');
  await until(() => git(path, 'rev-parse', '--abbrev-ref', 'HEAD') === 'topic', 'HEAD on topic');
  // The action bar takes the next prompt once the page has ended the operation, as it says.
  await toast(page, 'Done: Create branch topic at main').first().waitFor();

  // An annotated tag from the tag section's add button.
  const tags = panel.getByRole('button', { name: /^Tags/ });
  if ((await tags.getAttribute('aria-expanded')) === 'false') await tags.click();
  await panel.getByRole('button', { name: 'Create tag here' }).click();
  const tagPrompt = page.getByRole('alertdialog', { name: /^New annotated tag at / });
  await tagPrompt.waitFor();
  await tagPrompt.getByRole('textbox', { name: 'Name' }).fill('v1.0');
  await tagPrompt.getByRole('button', { name: 'Create tag' }).click();
  await tagPrompt.getByText('An annotated tag needs a message.').waitFor();
  await tagPrompt.getByRole('textbox', { name: 'Message' }).fill('First release');
  await screenshot(page, SCENARIO, 'tag-prompt');
  await tagPrompt.getByRole('button', { name: 'Create tag' }).click();
  await throughPreview(page, () => { try { return git(path, 'cat-file', '-t', 'v1.0') === 'tag'; } catch { return false; } }, 'tag v1.0');

  // The resize handle: a slider by keys, Shift for larger steps, Home for the default.
  const handle = page.getByRole('slider', { name: 'Resize sidebar' });
  const width = async () => Math.round((await panel.boundingBox()).width);
  assert.equal(await handle.getAttribute('aria-valuenow'), '264');
  await handle.focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await handle.getAttribute('aria-valuenow'), '280');
  await page.keyboard.press('Shift+ArrowRight');
  assert.equal(await handle.getAttribute('aria-valuenow'), '312');
  await until(async () => (await width()) === 312, 'the panel 312 px wide');
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), WIDTH_KEY), '312');
  await screenshot(page, SCENARIO, 'wider');
  await page.keyboard.press('Home');
  assert.equal(await handle.getAttribute('aria-valuenow'), '264');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await handle.getAttribute('aria-valuenow'), '248');
  await handle.dblclick();
  assert.equal(await handle.getAttribute('aria-valuenow'), '264');
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), WIDTH_KEY), null);

  // Collapse flags survive a reload; Local was opened above.
  const worktrees = panel.getByRole('button', { name: /^Worktrees/ });
  await worktrees.click();
  assert.equal(await worktrees.getAttribute('aria-expanded'), 'false');
  assert.deepEqual(errors, []);
  await page.reload();
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready again');
  await page.keyboard.press('Control+2');
  await panel.waitFor();
  assert.equal(await panel.getByRole('button', { name: /^Local/ }).getAttribute('aria-expanded'), 'true');
  assert.equal(await panel.getByRole('button', { name: /^Worktrees/ }).getAttribute('aria-expanded'), 'false');
  // A filter opens every section.
  await panel.getByRole('searchbox', { name: 'Filter branches, tags, PRs…' }).fill('FEAT');
  assert.equal(await panel.getByRole('button', { name: /^Worktrees/ }).getAttribute('aria-expanded'), 'true');
  await panel.locator('[data-section="local"] .vnt-panel-row[data-name="feature"]').waitFor();
  await screenshot(page, SCENARIO, 'filtered');
  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
