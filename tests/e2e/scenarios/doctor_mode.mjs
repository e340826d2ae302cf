// Doctor mode's overview and findings against the real back end: Ctrl+5 opens the overview
// with every tab enabled, the Git runtime card against `git --version`, a stale index.lock found
// by a scan and read with its evidence (the raw value only in expert mode), and the tab row by
// keys. Every answer the page reads is read here too, so that a field the screens read cannot
// go missing from the back end's forms unnoticed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkReport, findingTitled, openDoctorPage, overviewScanner } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, playwrightOrSkip, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_mode';

try {
  // A stale lock: an index.lock two minutes old.
  const lockedPath = fixtureRepo(join(bridge.root, 'work'), 'locked');
  const lock = join(lockedPath, '.git', 'index.lock');
  writeFileSync(lock, '');
  const aged = new Date(Date.now() - 120_000);
  utimesSync(lock, aged, aged);
  const locked = await command(bridge, 'catalogue_add', { path: lockedPath });
  await command(bridge, 'repository_open', { repoId: locked.id });

  const { page, errors, nav, doctorButton, tab } = await openDoctorPage(browser, bridge);
  const { scan, hero } = overviewScanner(page, bridge);
  const runtimeCard = page.getByRole('region', { name: 'Git runtime' });

  // Ctrl+5 opens the doctor on the overview of the active repository.
  await page.keyboard.press('Control+5');
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page', 'doctor is the mode');
  await hero.waitFor();
  assert.equal(await tab('Overview').getAttribute('aria-selected'), 'true');
  for (const name of ['Recovery Capsules', 'Lost Work', 'Flight Recorder', 'Performance & maintenance', 'Credentials & remotes',
    'Repair history', 'Export report']) {
    assert.equal(await tab(name).isDisabled(), false, name);
  }

  // The Git runtime card: the version `git --version` prints and the path the environment gives.
  const environment = await command(bridge, 'environment_get');
  const version = execFileSync('git', ['--version'], { encoding: 'utf8' }).trim().replace(/^git version /, '');
  assert.equal(environment.selectedGitRuntime.version, version);
  await runtimeCard.getByText(version, { exact: true }).waitFor();
  await runtimeCard.getByText(environment.selectedGitRuntime.path, { exact: true }).waitFor();
  await runtimeCard.getByText(environment.selectedGitRuntime.source === 'bundled' ? 'Bundled with Vantorel' : 'Installed on this computer', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'overview');

  // The scan finds the lock. It counts as stale only while no git process runs anywhere on the
  // machine, which other work on a shared machine keeps breaking; then the back end reports it
  // as present and held. Either form is read the same way below.
  await scan(locked.id);
  const report = checkReport(await command(bridge, 'health_get', { repoId: locked.id }), 'health_get locked');
  const stale = findingTitled(report, 'Stale lock file: index.lock') ?? findingTitled(report, 'Lock file present: index.lock');
  assert.ok(stale, JSON.stringify(report));
  await tab('Findings').click();
  const staleCard = page.getByRole('article', { name: stale.title });
  await staleCard.waitFor();
  for (const item of stale.evidence) await staleCard.getByText(item.value, { exact: true }).first().waitFor();
  const raw = staleCard.getByRole('group', { name: 'Raw value (expert layer, local only)' });
  assert.equal(await raw.count(), 0, 'no raw box outside expert mode');
  await screenshot(page, SCENARIO, 'findings');
  const rawItems = stale.evidence.filter((e) => e.rawAvailable).length;
  await nav(() => window.__navigation.getState().toggleExpertMode());
  await until(async () => (await raw.count()) === rawItems, 'the raw boxes in expert mode');
  assert.ok(rawItems > 0, 'the lock has raw evidence');
  await screenshot(page, SCENARIO, 'findings-expert');
  await nav(() => window.__navigation.getState().toggleExpertMode());
  await until(async () => (await raw.count()) === 0, 'the raw boxes gone again');

  // The tab row by keys: End reaches the last tab, Home the overview, arrows one step each.
  await tab('Findings').focus();
  await page.keyboard.press('End');
  await until(async () => (await tab('Export report').getAttribute('aria-selected')) === 'true', 'End reaches the last tab');
  await page.keyboard.press('Home');
  await until(async () => (await tab('Overview').getAttribute('aria-selected')) === 'true', 'Home reaches the overview');
  await page.keyboard.press('ArrowRight');
  await until(async () => (await tab('Findings').getAttribute('aria-selected')) === 'true', 'Findings by an arrow');
  await page.keyboard.press('ArrowRight');
  await until(async () => (await tab('Repair plans').getAttribute('aria-selected')) === 'true', 'Repair plans by arrows');

  // At 1024 × 640 the row scrolls: each tab an arrow reaches stands wholly in the row, clear of
  // the fade and the chevron at its edges (a tab shown in part kept its name under them).
  await page.setViewportSize({ width: 1024, height: 640 });
  await page.keyboard.press('Home');
  await until(() => tab('Overview').evaluate((t) => t === document.activeElement), 'Home reaches the overview again');
  const names = await page.getByRole('tablist', { name: 'Doctor' }).getByRole('tab').allTextContents();
  for (const name of names.slice(1)) {
    await page.keyboard.press('ArrowRight');
    const where = await until(() => page.evaluate((expected) => {
      const focused = document.activeElement;
      const row = focused?.closest('.vnt-scroll-cue-box');
      if (!row || focused.textContent !== expected || focused.getAttribute('aria-selected') !== 'true') return null;
      const [t, r] = [focused.getBoundingClientRect(), row.getBoundingClientRect()];
      // Where the row has more beyond an edge, its fade and chevron take that edge's 24 pixels.
      const before = row.scrollLeft > 1 ? 24 : 0;
      const after = row.scrollLeft + row.clientWidth < row.scrollWidth - 1 ? 24 : 0;
      return { clear: t.left >= r.left + before - 1 && t.right <= r.right - after + 1, tab: [t.left, t.right], row: [r.left, r.right] };
    }, name), `"${name}" by an arrow`);
    assert.ok(where.clear, `"${name}" in view: ${JSON.stringify(where)}`);
  }
  await screenshot(page, SCENARIO, 'tab-row-1024');
  await page.setViewportSize({ width: 1440, height: 900 });

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
