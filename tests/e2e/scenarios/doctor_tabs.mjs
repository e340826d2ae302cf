// The doctor's ways back against the real back end on a repository made with real Git: a
// capsule created through its dialog, pinned, and restored from domain by domain; a commit
// dropped by an outside reset found as lost work and recovered to a new branch through the
// preview; the flight recorder's outside event filtered by origin, a hard reset made through the
// preview restored by one domain from its event, and the retention budget saved by keys; and
// the doors: the palette's "Create Recovery Capsule" and the reflog's "Open Flight Recorder".
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fieldChecker, openDoctorPage } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, playwrightOrSkip, screenshot, selectPaletteItem, until, writeFile } from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_tabs';

// The fields the tabs read of each answer.
const FIELDS = {
  capsule: ['id', 'type', 'label', 'createdBy', 'createdAt', 'sizeBytes', 'domains', 'integrity', 'pinned', 'checksum'],
  candidate: ['id', 'oid', 'subject', 'author', 'committedAt', 'lostAt', 'sources', 'changedFiles', 'additions', 'deletions', 'rankReasons',
    'reachableFrom'],
  event: ['id', 'type', 'title', 'timestamp', 'initiator', 'attributionConfidence', 'refMovements', 'restorableDomains'],
};
const hasFields = fieldChecker(FIELDS);

try {
  const work = join(bridge.root, 'work');
  const path = fixtureRepo(work, 'rescue', { commits: [
    { path: 'README.md', text: 'hello\n', message: 'Initial commit' },
    { path: 'a.txt', text: 'a\n', message: 'Add a' },
    { path: 'parser.txt', text: 'parse\n', message: 'Fix(parser): Handle empty input!' }] });
  git(path, 'config', 'user.name', 'Ada Tester');
  git(path, 'config', 'user.email', 'ada@example.test');
  const initial = git(path, 'rev-parse', 'HEAD~2');
  const addA = git(path, 'rev-parse', 'HEAD~1');
  const dropped = git(path, 'rev-parse', 'HEAD');
  const repository = await command(bridge, 'catalogue_add', { path });

  const { page, errors, nav, doctorButton, tab, selected, openTab } = await openDoctorPage(browser, bridge);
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
  assert.match(await typeSelect.textContent(), /^Standard: Adds untracked files/);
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

  // Lost work: a reset made outside drops the last commit; it is listed with its subject. The
  // next status read records the outside change.
  git(path, 'reset', '-q', '--hard', 'HEAD~1');
  await command(bridge, 'repository_status', { repoId: repository.id });
  await tab('Lost Work').click();
  const lostWork = page.getByRole('region', { name: 'Lost Work' });
  const candidates = await command(bridge, 'lostwork_list', { repoId: repository.id, deep: false });
  candidates.forEach((c) => hasFields(c, 'candidate', 'lostwork_list'));
  assert.ok(candidates.some((c) => c.oid === dropped), JSON.stringify(candidates));
  const candidate = lostWork.getByRole('listitem', { name: 'Fix(parser): Handle empty input!' });
  await candidate.waitFor();
  await candidate.getByText(/^Rank \d+$/).waitFor();
  // The deep scan is a pressed button; its line says what it walks.
  const deep = lostWork.getByRole('button', { name: 'Deep scan' });
  await deep.focus();
  await page.keyboard.press('Space');
  await until(async () => (await deep.getAttribute('aria-pressed')) === 'true', 'the deep scan on');
  await lostWork.getByText(/^Deep scan on: git fsck walks the object database/).waitFor();
  await candidate.waitFor();
  await until(async () => (await deep.getAttribute('aria-busy')) === null, 'the deep list read');
  await screenshot(page, SCENARIO, 'lost-work');
  await candidate.getByRole('button', { name: 'Preview' }).click();
  assert.equal(await candidate.getByRole('button', { name: 'Preview' }).getAttribute('aria-expanded'), 'true');
  await candidate.getByRole('button', { name: 'Recover to a new branch' }).click();
  const recovered = () => git(path, 'branch', '--list', 'recover/*', '--format=%(refname:short) %(objectname)');
  await confirmUntil(page, async () => recovered() !== '', 'the recovery branch made',
    () => screenshot(page, SCENARIO, 'lost-work-preview'));
  assert.equal(recovered(), `recover/handle-empty-input ${dropped}`);
  await screenshot(page, SCENARIO, 'lost-work-recovered');

  // The flight recorder: the outside reset, recorded by the status read's reconciliation, comes
  // with the External origin and stays when filtering by it.
  await tab('Flight Recorder').click();
  const flight = page.getByRole('region', { name: 'Flight Recorder' });
  const timeline = flight.getByRole('list', { name: 'Timeline' });
  await timeline.waitFor();
  let events = [];
  await until(async () => {
    events = await command(bridge, 'flight_list', { repoId: repository.id, limit: 200 });
    return events.some((e) => e.initiator === 'external' && (e.refMovements ?? []).some((m) => m.before === dropped));
  }, 'the outside reset recorded');
  events.forEach((e) => hasFields(e, 'event', 'flight_list'));
  const outside = events.find((e) => e.initiator === 'external' && (e.refMovements ?? []).some((m) => m.before === dropped));
  const outsideItem = timeline.locator(`[data-event-id="${outside.id}"]`);
  await outsideItem.waitFor();
  await outsideItem.getByText('External', { exact: true }).waitFor();
  const externalChip = flight.getByRole('group', { name: 'Filter by origin' }).getByRole('button', { name: /^External/ });
  assert.equal(await externalChip.textContent(), `External ${events.filter((e) => e.initiator === 'external').length}`);
  await externalChip.click();
  await until(async () => (await externalChip.getAttribute('aria-pressed')) === 'true', 'the External chip pressed');
  await outsideItem.waitFor();
  const shownOrigins = await timeline.locator('.vnt-flight-event').evaluateAll((items) => items.map((i) => i.dataset.eventId));
  assert.deepEqual(shownOrigins, events.filter((e) => e.initiator === 'external').map((e) => e.id));
  await screenshot(page, SCENARIO, 'flight-external');
  await flight.getByRole('group', { name: 'Filter by origin' }).getByRole('button', { name: /^All origins/ }).click();

  // A hard reset through the preview from history's commit menu takes a checkpoint; its event
  // restores the refs by one domain, chosen by keys.
  await page.keyboard.press('Control+3');
  const graph = page.getByRole('list', { name: 'Commit graph' });
  await graph.waitFor();
  const initialRow = graph.locator('[data-row-focus]').filter({ has: page.getByText('Initial commit', { exact: true }) });
  await initialRow.focus();
  await page.keyboard.press('Shift+F10');
  const menu = page.getByRole('menu');
  await menu.getByRole('menuitem', { name: 'Reset main to this commit' }).focus();
  await page.keyboard.press('ArrowRight');
  const hard = page.getByRole('menuitem', { name: 'Hard: discard all changes' });
  await hard.focus();
  await page.keyboard.press('Enter');
  await confirmUntil(page, async () => git(path, 'rev-parse', 'main') === initial, 'main reset to the first commit');
  await nav(() => window.__navigation.getState().navigate({ mode: 'doctor', doctorTab: 'flight-recorder' }));
  await timeline.waitFor();
  let reset;
  await until(async () => {
    events = await command(bridge, 'flight_list', { repoId: repository.id, limit: 200 });
    reset = events.find((e) => e.initiator === 'app' && (e.restorableDomains ?? []).includes('refs')
      && (e.refMovements ?? []).some((m) => m.before === addA && m.after === initial));
    return !!reset;
  }, 'the reset recorded with restorable refs');
  const resetItem = timeline.locator(`[data-event-id="${reset.id}"]`);
  const restoreMenu = resetItem.getByRole('button', { name: 'Restore state…' });
  await restoreMenu.focus();
  await page.keyboard.press('Enter');
  const refsItem = page.getByRole('menuitem', { name: 'Restore Refs (branches & tags)' });
  await refsItem.waitFor();
  await screenshot(page, SCENARIO, 'flight-restore-menu');
  await refsItem.focus();
  await page.keyboard.press('Enter');
  await resetItem.getByText('Restored refs from this event: a fresh checkpoint was captured first.', { exact: true }).waitFor();
  assert.equal(git(path, 'rev-parse', 'main'), addA);
  await screenshot(page, SCENARIO, 'flight-restored');

  // Comparing keeps the last two chosen events and shows their state hashes.
  await flight.getByRole('button', { name: 'Compare states' }).click();
  await flight.getByText('Select two events to compare their repository state hashes.', { exact: true }).waitFor();
  const compareBoxes = timeline.getByRole('checkbox', { name: /^Compare states: / });
  await compareBoxes.nth(0).click();
  await compareBoxes.nth(1).click();
  await compareBoxes.nth(2).click();
  const comparison = flight.getByRole('region', { name: 'State comparison' });
  await comparison.waitFor();
  assert.deepEqual(await compareBoxes.evaluateAll((boxes) => boxes.slice(0, 3).map((b) => b.getAttribute('aria-checked'))), ['false', 'true', 'true']);
  assert.equal(await comparison.getByText(/^State before: /).count(), 2);
  await screenshot(page, SCENARIO, 'flight-compare');
  await flight.getByRole('button', { name: 'Compare states' }).click();

  // The retention budget by keys: End, an arrow, then 300 from the low end; saved and read back.
  const retention = flight.getByRole('region', { name: 'Retention' });
  const range = retention.getByRole('slider', { name: 'Events kept per repository' });
  const save = retention.getByRole('button', { name: 'Save' });
  await range.waitFor();
  assert.equal(await save.isDisabled(), true, 'Save waits for a change');
  await range.focus();
  await page.keyboard.press('End');
  await until(async () => (await range.inputValue()) === '5000', 'End gives 5,000');
  await page.keyboard.press('ArrowLeft');
  await until(async () => (await retention.locator('output').textContent()) === '4999', 'an arrow moves by one');
  await page.keyboard.press('Home');
  for (let i = 20; i < 300; i += 1) await page.keyboard.press('ArrowRight');
  await until(async () => (await range.inputValue()) === '300', 'the range at 300');
  await save.click();
  await retention.getByText('Saved. The sweep keeps 300 events per repository from the next launch.', { exact: true }).waitFor();
  const settings = await command(bridge, 'settings_get');
  assert.equal(settings.find((g) => g.id === 'safety').entries.find((e) => e.key === 'flightRetentionEvents').value, '300');
  await retention.getByText(/keeps the newest 300 events/).waitFor();
  await until(() => save.isDisabled(), 'Save disabled again');
  await screenshot(page, SCENARIO, 'flight-retention');

  // The palette's "Create Recovery Capsule" lands on the capsules tab with one more card (the
  // operations above left capsules of their own).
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

  // The reflog view's "Open Flight Recorder".
  await page.keyboard.press('Control+3');
  await page.getByRole('combobox', { name: 'Graph mode' }).click();
  await page.getByRole('option', { name: 'Git reflog' }).click();
  await page.getByRole('list', { name: 'Git reflog' }).waitFor();
  await page.getByRole('button', { name: 'Open Flight Recorder' }).click();
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page' && (await selected('Flight Recorder')), 'the reflog opens the flight recorder');
  await timeline.waitFor();
  await screenshot(page, SCENARIO, 'from-reflog');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
