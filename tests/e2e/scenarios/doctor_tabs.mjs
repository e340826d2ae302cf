// The recovery capsules against the real back end on a repository made with real Git: the
// create dialog by keys, a capsule created with a label, pinned, and restored from by one
// domain; and the palette's "Create Recovery Capsule", which lands on the tab with one more card.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fieldChecker, openDoctorPage, rescueRepository } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, git, playwrightOrSkip, screenshot, selectPaletteItem, until, writeFile } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_tabs';

const hasFields = fieldChecker({
  capsule: ['id', 'type', 'label', 'createdBy', 'createdAt', 'sizeBytes', 'domains', 'integrity', 'pinned', 'checksum'],
});

try {
  const { path, repository } = await rescueRepository(bridge);
  const { page, errors, tab, selected, openTab } = await openDoctorPage(browser, bridge);
  await openTab(repository.id, 'capsules', 'Recovery Capsules');
  for (const name of ['Lost Work', 'Flight Recorder', 'Performance & maintenance', 'Credentials & remotes', 'Repair history', 'Export report']) {
    assert.equal(await tab(name).isDisabled(), false, name);
  }

  // Capsules: none yet. The create dialog by keys: its first field takes the focus, Escape
  // closes it and gives the focus back to the opener.
  const capsules = page.getByRole('region', { name: 'Recovery Capsules' });
  await capsules.getByText('No capsules yet', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'capsules-empty');
  const opener = capsules.getByRole('button', { name: 'Create Recovery Capsule' }).first();
  await opener.focus();
  await page.keyboard.press('Enter');
  const createDialog = page.getByRole('dialog', { name: 'Create Recovery Capsule' });
  await createDialog.waitFor();
  const typeSelect = createDialog.getByRole('combobox', { name: 'Capsule type' });
  await until(() => typeSelect.evaluate((el) => el === document.activeElement), 'the type select focused');
  // The closed select holds the type's name; its description stands beneath it.
  assert.equal(await typeSelect.textContent(), 'Standard');
  await createDialog.getByText('Adds untracked files and a repository bundle. Default before risky operations.', { exact: true }).waitFor();
  assert.deepEqual(await createDialog.getByRole('group', { name: 'Included state' }).locator('.vnt-badge').allTextContents(),
    ['refs', 'index', 'staged', 'working', 'untracked', 'op-state']);
  await page.keyboard.press('Tab');
  await until(() => createDialog.getByRole('textbox', { name: 'Label (what are you about to do?)' }).evaluate((el) => el === document.activeElement),
    'Tab reaches the label');
  await screenshot(page, SCENARIO, 'create-dialog');
  await page.keyboard.press('Escape');
  await createDialog.waitFor({ state: 'detached' });
  await until(() => opener.evaluate((el) => el === document.activeElement), 'the focus back on the opener');

  // A draft in progress is captured; the capsule is made with a label.
  writeFile(path, 'README.md', 'draft in progress\n');
  await opener.click();
  await createDialog.waitFor();
  await createDialog.getByRole('textbox', { name: 'Label (what are you about to do?)' }).fill('  Before the experiment  ');
  await createDialog.getByRole('button', { name: 'Create' }).click();
  await createDialog.waitFor({ state: 'detached' });
  const listed = await command(bridge, 'capsule_list', { repoId: repository.id });
  assert.equal(listed.length, 1);
  const made = hasFields(listed[0], 'capsule', 'capsule_list');
  assert.equal(made.type, 'standard');
  await capsules.getByText(`Capsule “${made.label}” created and integrity-verified.`, { exact: true }).waitFor();
  assert.equal(made.label, 'Before the experiment');
  const card = capsules.getByRole('listitem', { name: made.label });
  await card.getByText('Integrity verified', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'capsule-created');

  // Pinned: the card reads it back after the list's reload.
  const pin = card.getByRole('button', { name: 'Pin (protect from cleanup)' });
  assert.equal(await pin.getAttribute('aria-pressed'), 'false');
  await pin.click();
  await card.getByText('Pinned: kept until you unpin', { exact: true }).waitFor();
  assert.equal(await card.getByRole('button', { name: 'Pin (protect from cleanup)' }).getAttribute('aria-pressed'), 'true');
  assert.equal((await command(bridge, 'capsule_list', { repoId: repository.id }))[0].pinned, true);
  await screenshot(page, SCENARIO, 'capsule-pinned');

  // The draft is thrown away outside; restoring only the working-tree changes brings it back.
  git(path, 'checkout', '--', 'README.md');
  const restoreOpener = card.getByRole('button', { name: 'Restore…' });
  await restoreOpener.focus();
  await page.keyboard.press('Enter');
  const restoreDialog = page.getByRole('dialog', { name: `Restore… (${made.label})` });
  await restoreDialog.waitFor();
  const box = (name) => restoreDialog.getByRole('checkbox', { name, exact: true });
  // By keys: the first domain takes the focus, Tab moves on, Escape gives the focus back.
  await until(() => box('Refs (branches & tags)').evaluate((el) => el === document.activeElement), 'the first domain focused');
  await page.keyboard.press('Tab');
  await until(() => box('Index').evaluate((el) => el === document.activeElement), 'Tab reaches the next domain');
  await page.keyboard.press('Escape');
  await restoreDialog.waitFor({ state: 'detached' });
  await until(() => restoreOpener.evaluate((el) => el === document.activeElement), 'the focus back on "Restore…"');
  await restoreOpener.click();
  await restoreDialog.waitFor();
  assert.equal(await box('Configuration').isDisabled(), true);
  const cont = restoreDialog.getByRole('button', { name: 'Continue' });
  // "Complete state" stands alone (it shows alone from the start when the capsule lists it);
  // choosing it again clears the selection.
  if ((await box('Complete state').getAttribute('aria-checked')) !== 'true') await box('Complete state').click();
  await until(async () => (await box('Complete state').getAttribute('aria-checked')) === 'true'
    && (await box('Refs (branches & tags)').getAttribute('aria-checked')) === 'false', 'complete alone');
  await box('Complete state').click();
  await until(() => cont.isDisabled(), 'Continue disabled with nothing chosen');
  await box('Working-tree changes').click();
  await until(async () => !(await cont.isDisabled()), 'Continue enabled');
  await screenshot(page, SCENARIO, 'restore-dialog');
  await cont.click();
  await restoreDialog.waitFor({ state: 'detached' });
  await capsules.getByText(`Restored working from “${made.label}”. A fresh checkpoint was captured first, so this restore can itself be rolled back.`,
    { exact: true }).waitFor();
  assert.equal(readFileSync(join(path, 'README.md'), 'utf8'), 'draft in progress\n');
  await screenshot(page, SCENARIO, 'capsule-restored');


  // The palette's "Create Recovery Capsule" lands on the capsules tab with one more card.
  const capsulesBefore = (await command(bridge, 'capsule_list', { repoId: repository.id })).length;
  await page.keyboard.press('Control+2');
  await page.keyboard.press('Control+k');
  const palette = page.getByRole('dialog', { name: 'Command palette' });
  await palette.waitFor();
  await page.keyboard.type('create recovery capsule');
  await selectPaletteItem(page, palette, 'Create Recovery Capsule');
  await page.keyboard.press('Enter');
  // A writing item the list chose by itself waits for a second Enter.
  if (await palette.getByText(/^Press Enter again/).count()) await page.keyboard.press('Enter');
  await palette.waitFor({ state: 'detached' });
  await until(() => selected('Recovery Capsules'), 'the palette lands on the capsules tab');
  await capsules.getByRole('listitem', { name: 'Manual recovery capsule' }).waitFor();
  assert.equal((await command(bridge, 'capsule_list', { repoId: repository.id })).length, capsulesBefore + 1);
  assert.equal(await capsules.getByRole('listitem').count(), Math.min(50, capsulesBefore + 1));
  await screenshot(page, SCENARIO, 'palette-capsule');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
