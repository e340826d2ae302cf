// The operation preview, the activity centre and the palette against the real back end, on a
// repository with a bare remote: the branch switcher's checkout with no dialog and its Undo; the
// palette's checkout of "feature"; a push asked once in the action bar; a hard reset reviewed,
// simulated and confirmed, then undone from the activity centre; a branch deletion asked in the
// danger tone; an execution whose answer is lost, read back; a review closed before confirming;
// a push the remote refuses, advised and retried from the activity centre.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  APP_WITH_NAVIGATION, CHROMIUM, bridgeForTest, command, fixtureRepo, git, loseNextAnswer, openComponent, outsideThePage, playwrightOrSkip, recentActivity, screenshot,
  selectPaletteItem, until,
  writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'operations';

const APP = APP_WITH_NAVIGATION;

const head = (repo) => git(repo, 'symbolic-ref', 'HEAD');
const toast = (page, text) => page.locator('.vnt-toast').filter({ hasText: text });

try {
  const work = join(bridge.root, 'work');
  const remote = fixtureRepo(work, 'remote.git', { bare: true });
  const alphaPath = fixtureRepo(work, 'alpha', { commits: [
    { path: 'a.txt', text: 'a\n', message: 'Add a' }, { path: 'b.txt', text: 'b\n', message: 'Add b' },
    { path: 'c.txt', text: 'c\n', message: 'Add c' }] });
  git(alphaPath, 'branch', 'feature');
  git(alphaPath, 'branch', 'topic');
  git(alphaPath, 'remote', 'add', 'origin', remote);
  git(alphaPath, 'push', '-q', '-u', 'origin', 'main');
  const alpha = await command(bridge, 'catalogue_add', { path: alphaPath });
  await command(bridge, 'repository_open', { repoId: alpha.id });

  const { page, errors } = await openComponent(browser, bridge, APP, { width: 1440, height: 900 });
  const switchBranch = (name) => page.getByRole('button', { name: new RegExp(`^Switch branch: ${name}`) });
  await switchBranch('main').waitFor();

  // A modified tracked file: the checkout just happens, and its toast's Undo puts HEAD back.
  writeFile(alphaPath, 'a.txt', 'a changed\n');
  await page.getByLabel('1 changes', { exact: true }).first().waitFor().catch(() => undefined);
  await switchBranch('main').click();
  await page.getByRole('menuitem', { name: 'feature' }).click();
  const doneFeature = toast(page, 'Done: Check out feature');
  await doneFeature.first().waitFor();
  assert.equal(await page.getByRole('dialog').count(), 0, 'no dialog for a checkout');
  assert.equal(head(alphaPath), 'refs/heads/feature');
  await screenshot(page, SCENARIO, 'checkout-done-toast');
  // The modified file makes the plan cautious, so a checkpoint was taken.
  await doneFeature.first().getByRole('button', { name: 'Undo' }).click();
  await until(() => head(alphaPath) === 'refs/heads/main', 'HEAD back on main after Undo');
  await toast(page, 'Undone: Check out feature').first().waitFor();
  git(alphaPath, 'checkout', '-q', '--', 'a.txt');
  await switchBranch('main').waitFor();

  // The palette: "feat", arrows wrapping, Enter checks "feature" out through the preview.
  await page.getByRole('button', { name: 'Switch branch: main' }).focus();
  await page.keyboard.press('Control+k');
  const palette = page.getByRole('dialog', { name: 'Command palette' });
  await palette.waitFor();
  await page.keyboard.type('feat');
  const optionList = palette.getByRole('option');
  await until(async () => (await optionList.allTextContents()).some((text) => text.startsWith('feature')), 'feature listed');
  const options = await optionList.count();
  const selectedAt = async () => (await optionList.evaluateAll((els) => els.map((e) => e.getAttribute('aria-selected')))).indexOf('true');
  await until(async () => (await selectedAt()) === 0, 'the first match selected');
  // From the first, ArrowUp wraps to the last; ArrowDown from the last wraps to the first.
  await page.keyboard.press('ArrowUp');
  await until(async () => (await selectedAt()) === options - 1, 'ArrowUp wraps to the last');
  await page.keyboard.press('ArrowDown');
  await until(async () => (await selectedAt()) === 0, 'ArrowDown wraps to the first');
  const featureAt = (await optionList.allTextContents()).findIndex((text) => text.startsWith('feature'));
  for (let i = 0; i < featureAt; i += 1) await page.keyboard.press('ArrowDown');
  await until(async () => (await selectedAt()) === featureAt, 'feature selected');
  await screenshot(page, SCENARIO, 'palette-feat');
  await page.keyboard.press('Enter');
  await until(() => head(alphaPath) === 'refs/heads/feature', 'feature checked out from the palette');
  const cleanToast = toast(page, 'Done: Check out branch feature').first();
  await cleanToast.waitFor();
  assert.equal(await cleanToast.getByRole('button', { name: 'Undo' }).count(), 0, 'a clean checkout offers no Undo');
  await switchBranch('feature').click();
  await page.getByRole('menuitem', { name: 'main' }).click();
  await until(() => head(alphaPath) === 'refs/heads/main', 'back on main');

  // Escape closes the palette and the focus returns to where it was.
  await switchBranch('main').focus();
  await page.keyboard.press('Control+k');
  await palette.waitFor();
  // Ctrl+K again closes it as well, and what was typed is gone when it opens next.
  await page.keyboard.type('go to');
  await page.keyboard.press('Control+k');
  await palette.waitFor({ state: 'detached' });
  await page.keyboard.press('Control+k');
  await palette.waitFor();
  assert.equal(await palette.getByRole('combobox').inputValue(), '');
  await page.keyboard.press('Escape');
  await palette.waitFor({ state: 'detached' });
  await until(async () => (await page.evaluate(() => document.activeElement?.getAttribute('aria-label')))?.startsWith('Switch branch: main'),
    'the focus back on the branch switcher');

  // "abc" matches the capsule action too, but the resolve item comes first and Enter resolves the
  // intent: nothing is written. "cr" puts the capsule first: Enter only selects it.
  const capsulesBefore = (await command(bridge, 'capsule_list', { repoId: alpha.id })).length;
  await page.keyboard.press('Control+k');
  await palette.waitFor();
  await page.keyboard.type('abc');
  await until(async () => (await optionList.first().textContent()) === 'Resolve intent: abc', 'the resolve item first');
  await until(async () => (await selectedAt()) === 0, 'the resolve item selected');
  await screenshot(page, SCENARIO, 'palette-resolve-first');
  await page.keyboard.press('Enter');
  await palette.getByRole('complementary', { name: 'Resolve intent: abc' }).waitFor();
  await palette.getByText('This intent is not supported yet. Nothing was executed.').or(palette.getByText('Resolves to', { exact: false })).first().waitFor();
  await screenshot(page, SCENARIO, 'palette-resolved');
  for (let i = 0; i < 3; i += 1) await page.keyboard.press('Backspace');
  await page.keyboard.type('cr');
  await until(async () => (await palette.locator('[aria-selected="true"]').textContent())?.startsWith('Create Recovery Capsule'), 'the capsule first for "cr"');
  await page.keyboard.press('Enter');
  await palette.getByText('Press Enter again to run', { exact: false }).waitFor();
  await screenshot(page, SCENARIO, 'palette-writing-armed');
  assert.equal((await command(bridge, 'capsule_list', { repoId: alpha.id })).length, capsulesBefore, 'no capsule from a typed query');
  await page.keyboard.press('Escape');
  await palette.waitFor({ state: 'detached' });
  assert.equal((await command(bridge, 'capsule_list', { repoId: alpha.id })).length, capsulesBefore, 'still no capsule');

  // "Push current branch" asks once; Enter on the focused confirm pushes.
  writeFile(alphaPath, 'd.txt', 'd\n');
  git(alphaPath, 'add', 'd.txt');
  git(alphaPath, 'commit', '-q', '-m', 'Add d');
  const tip = git(alphaPath, 'rev-parse', 'main');
  await page.keyboard.press('Control+k');
  await palette.waitFor();
  await page.keyboard.type('push current');
  await selectPaletteItem(page, palette, 'Push current branch');
  await page.keyboard.press('Enter');
  const confirmPush = page.getByRole('button', { name: 'Push', exact: true });
  await confirmPush.waitFor();
  await until(() => confirmPush.evaluate((b) => b === document.activeElement), 'the confirm focused');
  await screenshot(page, SCENARIO, 'push-question');
  await page.keyboard.press('Enter');
  await until(() => git(remote, 'rev-parse', 'main') === tip, 'the remote holds the commit');
  await toast(page, 'Done: Push main to origin').first().waitFor();

  // A hard reset of a commit that is only local: the review with refs and the commit that becomes
  // unreachable, Simulate, Confirm.
  writeFile(alphaPath, 'e.txt', 'e\n');
  git(alphaPath, 'add', 'e.txt');
  git(alphaPath, 'commit', '-q', '-m', 'Add e');
  const before = git(alphaPath, 'rev-parse', 'main');
  const target = git(alphaPath, 'rev-parse', 'main~1');
  await page.evaluate((repositoryId) => window.__navigation.getState().openPreview({ repositoryId, type: 'reset',
    intent: 'Reset main to the previous commit', parameters: { target: 'HEAD~1', mode: 'hard' } }), alpha.id);
  const review = page.getByRole('dialog', { name: 'Operation preview' });
  await review.waitFor();
  await review.getByText('Show full operation details').click();
  const refs = review.getByRole('list', { name: 'Refs before → after' });
  await refs.waitFor();
  const refText = await refs.textContent();
  assert.ok(refText.includes(before.slice(0, 7)) && refText.includes(target.slice(0, 7)), refText);
  assert.ok((await review.getByRole('list', { name: 'Commits that would become unreachable' }).textContent()).includes('Add e'));
  await screenshot(page, SCENARIO, 'reset-review');
  await review.getByRole('button', { name: 'Simulate' }).click();
  await until(async () => (await review.locator('[data-confidence]').textContent()).length > 0 &&
    (await review.getByRole('button', { name: 'Simulate' }).isEnabled()), 'the simulation answered');
  await screenshot(page, SCENARIO, 'reset-simulated');
  await review.getByRole('button', { name: 'Confirm' }).click();
  await until(() => git(alphaPath, 'rev-parse', 'main') === target, 'main moved to its parent');
  await toast(page, 'Done: Reset main to the previous commit').first().waitFor();
  await review.waitFor({ state: 'detached' });

  // Ctrl+J: the runs newest first with steps and validation; Undo puts main back.
  await page.keyboard.press('Control+j');
  const sheet = page.getByRole('dialog', { name: 'Activity' });
  await sheet.waitFor();
  const recent = await recentActivity(sheet);
  const first = recent.getByRole('article').first();
  assert.equal(await first.getAttribute('aria-label'), 'Reset main to the previous commit');
  await first.getByRole('button', { name: 'Show details: Reset main to the previous commit' }).click();
  await first.getByRole('list', { name: 'Steps' }).waitFor();
  assert.ok((await first.getByRole('list', { name: 'Validation results' }).count()) === 1);
  await screenshot(page, SCENARIO, 'activity');
  await first.getByRole('button', { name: 'Undo: Reset main to the previous commit' }).click();
  await until(() => git(alphaPath, 'rev-parse', 'main') === before, 'main back where it was');
  await toast(page, 'Undone: Reset main to the previous commit').first().waitFor();
  await screenshot(page, SCENARIO, 'activity-undone');
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });

  // A branch deletion asks in the danger tone; its cancel leaves the branch and cancels the plan.
  await page.evaluate((repositoryId) => window.__navigation.getState().openPreview({ repositoryId, type: 'branch-delete',
    intent: 'Delete branch topic', parameters: { name: 'topic' } }), alpha.id);
  const deleteButton = page.getByRole('button', { name: 'Delete branch', exact: true });
  await deleteButton.waitFor();
  await screenshot(page, SCENARIO, 'branch-delete-question');
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await deleteButton.waitFor({ state: 'detached' });
  await until(async () => (await page.evaluate(() => window.__navigation.getState().previewRequest)) === null, 'the preview closed');
  assert.equal(git(alphaPath, 'branch', '--list', 'topic').trim(), 'topic');

  // The execution's answer is lost: the dialog reads the operation back and ends with its toast.
  await loseNextAnswer(bridge, 'operation_execute');
  await page.evaluate((repositoryId) => window.__navigation.getState().openPreview({ repositoryId, type: 'reset',
    intent: 'Reset main again', parameters: { target: 'HEAD~1', mode: 'hard' } }), alpha.id);
  await review.waitFor();
  await review.getByRole('button', { name: 'Confirm' }).click();
  await toast(page, 'Done: Reset main again').first().waitFor();
  assert.equal(git(alphaPath, 'rev-parse', 'main'), target);
  await screenshot(page, SCENARIO, 'lost-answer-read-back');

  // Closing a second reset's review before confirming cancels its journaled operation.
  await page.evaluate((repositoryId) => window.__navigation.getState().openPreview({ repositoryId, type: 'reset',
    intent: 'Reset main, then change my mind', parameters: { target: 'HEAD~1', mode: 'hard' } }), alpha.id);
  await review.getByRole('button', { name: 'Confirm' }).waitFor();
  await review.getByRole('button', { name: 'Cancel', exact: true }).click();
  await review.waitFor({ state: 'detached' });
  const [abandoned] = await command(bridge, 'operation_list', { repoId: alpha.id, limit: 1, offset: 0 });
  assert.equal(abandoned.intent, 'Reset main, then change my mind');
  assert.equal((await command(bridge, 'operation_get', { operationId: abandoned.id })).status, 'cancelled');
  assert.equal(git(alphaPath, 'rev-parse', 'main'), target);

  // The reviewed operation ran elsewhere while the review was open: the cancel that Escape sends
  // is refused, and the review ends with the operation's own recorded outcome and closes.
  await page.evaluate((repositoryId) => window.__navigation.getState().openPreview({ repositoryId, type: 'reset',
    intent: 'Reset main behind the review', parameters: { target: 'HEAD~1', mode: 'hard' } }), alpha.id);
  await review.getByRole('button', { name: 'Confirm' }).waitFor();
  const [behind] = await command(bridge, 'operation_list', { repoId: alpha.id, limit: 1, offset: 0 });
  assert.equal(behind.intent, 'Reset main behind the review');
  await outsideThePage(page, alpha.id, () => command(bridge, 'operation_execute',
    { request: { operationId: behind.id, confirmedAt: new Date().toISOString() } }));
  await page.keyboard.press('Escape');
  await toast(page, 'Done: Reset main behind the review').first().waitFor();
  await review.waitFor({ state: 'detached' });
  await screenshot(page, SCENARIO, 'review-ran-elsewhere-closed');
  assert.equal((await command(bridge, 'operation_get', { operationId: behind.id })).status, 'succeeded');

  // A push the remote refuses: the error view sends to Activity, which advises fetching and
  // rebasing and offers a Retry that opens a fresh preview.
  // The other clone pushes once the plan is made: a plan that knew of it would refuse at once.
  const other = join(work, 'other');
  git(work, 'clone', '-q', remote, other);
  // The resets above left main behind its upstream: it catches up first, so that only the
  // other clone's push makes the remote refuse.
  git(alphaPath, 'merge', '-q', '--ff-only', 'origin/main');
  writeFile(alphaPath, 'f.txt', 'f\n');
  git(alphaPath, 'add', 'f.txt');
  git(alphaPath, 'commit', '-q', '-m', 'Add f');
  await page.keyboard.press('Control+k');
  await palette.waitFor();
  await page.keyboard.type('push current');
  await selectPaletteItem(page, palette, 'Push current branch');
  await page.keyboard.press('Enter');
  await confirmPush.waitFor();
  await until(() => confirmPush.evaluate((b) => b === document.activeElement), 'the confirm focused');
  writeFile(other, 'x.txt', 'x\n');
  git(other, 'add', 'x.txt');
  git(other, 'commit', '-q', '-m', 'Add x elsewhere');
  git(other, 'push', '-q', 'origin', 'main');
  await page.keyboard.press('Enter');
  await review.getByText('Push main to origin did not complete').waitFor();
  await screenshot(page, SCENARIO, 'push-refused');
  await review.getByRole('button', { name: 'Open Activity center' }).click();
  await sheet.waitFor();
  const refused = (await recentActivity(sheet)).getByRole('article').first();
  assert.equal(await refused.getAttribute('aria-label'), 'Push main to origin');
  await refused.getByRole('button', { name: 'Show details: Push main to origin' }).click();
  await refused.getByText('Fetch the remote, then rebase your branch onto it before pushing again', { exact: false }).waitFor();
  await screenshot(page, SCENARIO, 'activity-push-refused');
  await refused.getByRole('button', { name: 'Retry' }).click();
  await sheet.waitFor({ state: 'detached' });
  await confirmPush.waitFor();
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await until(async () => (await page.evaluate(() => window.__navigation.getState().previewRequest)) === null, 'the retry closed');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
