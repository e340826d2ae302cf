// The flight recorder against the real back end on a repository made with real Git: a reset
// made outside comes with the External origin and stays when filtering by it; a hard reset made
// through the preview restores its refs by one domain from its event, chosen by keys; two
// events' state hashes compared; the retention budget saved by keys and read back; and the
// reflog view's "Open Flight Recorder".
import assert from 'node:assert/strict';
import { fieldChecker, openDoctorPage, rescueRepository } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, chooseSubmenuItem, command, git, openRowMenu, playwrightOrSkip, screenshot, until } from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_tabs';

const hasFields = fieldChecker({
  event: ['id', 'type', 'title', 'timestamp', 'initiator', 'attributionConfidence', 'refMovements', 'restorableDomains'],
});

try {
  const { path, initial, addA, dropped, repository, dropOutside } = await rescueRepository(bridge);
  await dropOutside();
  const { page, errors, nav, doctorButton, selected, openTab } = await openDoctorPage(browser, bridge);
  await openTab(repository.id, 'flight-recorder', 'Flight Recorder');

  // The outside reset, recorded by the status read's reconciliation, comes with the External
  // origin and stays when filtering by it.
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
  const shownOrigins = await timeline.locator('.vnt-flight-event:visible').evaluateAll((items) => items.map((i) => i.dataset.eventId));
  assert.deepEqual(shownOrigins, events.filter((e) => e.initiator === 'external').map((e) => e.id));
  await screenshot(page, SCENARIO, 'flight-external');
  await flight.getByRole('group', { name: 'Filter by origin' }).getByRole('button', { name: /^All origins/ }).click();

  // A hard reset through the preview from history's commit menu takes a checkpoint; its event
  // restores the refs by one domain, chosen by keys.
  await page.keyboard.press('Control+3');
  const graph = page.getByRole('list', { name: 'Commit graph' });
  await graph.waitFor();
  const initialRow = graph.locator('[data-row-focus]').filter({ has: page.getByText('Initial commit', { exact: true }) });
  await chooseSubmenuItem(page, await openRowMenu(page, initialRow), 'Reset main to this commit', 'Hard: discard all changes');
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

  // The retention budget by keys (End, an arrow, Home), then 300 set on the range; saved and read back.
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
  await until(async () => (await retention.locator('output').textContent()) === '20', 'Home gives 20');
  await range.fill('300');
  await until(async () => (await retention.locator('output').textContent()) === '300', 'the range at 300');
  await save.click();
  await retention.getByText('Saved. The sweep keeps 300 events per repository from the next launch.', { exact: true }).waitFor();
  const settings = await command(bridge, 'settings_get');
  assert.equal(settings.find((g) => g.id === 'safety').entries.find((e) => e.key === 'flightRetentionEvents').value, '300');
  await retention.getByText(/keeps the newest 300 events/).waitFor();
  await until(() => save.isDisabled(), 'Save disabled again');
  await screenshot(page, SCENARIO, 'flight-retention');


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
