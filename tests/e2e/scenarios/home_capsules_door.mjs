// Home's door into the capsules against the real back end: a recovery capsule whose retention
// ends within two days (its expiry set so in the real app.db) puts "Recovery checkpoint expires
// soon" among what needs attention; "Open capsules", by pointer and by keyboard, opens the doctor
// on that repository's capsules tab, where the capsule is listed to pin.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, openApp, playwrightOrSkip, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'home_capsules_door';
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const LABEL = 'Before the cleanup';

try {
  const work = join(bridge.root, 'work');
  const kept = await command(bridge, 'catalogue_add', { path: fixtureRepo(work, 'kept') });
  const expiring = await command(bridge, 'catalogue_add', { path: fixtureRepo(work, 'expiring') });
  const capsule = await command(bridge, 'capsule_create', { repoId: expiring.id, type: 'standard', label: LABEL });
  // Its retention ends tomorrow: the store keeps the expiry it was given.
  const tomorrow = new Date(Date.now() + 86_400_000).toISOString().replace(/\.\d+Z$/, 'Z');
  const db = join(bridge.root, 'data', 'dev.vantorel.app', 'vantorel', 'app.db');
  execFileSync('sqlite3', [db, `UPDATE capsules SET retention_expires_at = '${tomorrow}' WHERE id = '${capsule.id}'`]);
  assert.equal((await command(bridge, 'capsule_list', { repoId: expiring.id }))[0].retentionExpiresAt, tomorrow);

  const stored = { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: kept.id, openTabIds: [kept.id, expiring.id] }) };
  const { page, errors } = await openApp(browser, bridge, { stored });
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');

  const item = page.locator('.vnt-home-attention-item').filter({ hasText: 'Recovery checkpoint expires soon in expiring' });
  await item.waitFor();
  await item.getByText(`"${LABEL}" is removed the next time Vantorel starts. Pin it there to keep it.`, { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'attention');

  const tab = (name) => page.getByRole('tab', { name: new RegExp(`^${name}`) });
  const doctor = page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Doctor' });
  const landed = async (how) => {
    await until(async () => (await doctor.getAttribute('aria-current')) === 'page' &&
      (await tab('Recovery Capsules').getAttribute('aria-selected')) === 'true', `${how}: the doctor on its capsules tab`);
    // The item's own repository, not the one that was active.
    await page.getByLabel('Title bar', { exact: true }).getByText('expiring', { exact: true }).waitFor();
    await page.getByRole('list', { name: 'Capsules' }).getByText(LABEL, { exact: true }).waitFor();
  };

  // By pointer.
  await item.getByRole('button', { name: 'Open capsules' }).click();
  await landed('pointer');
  await screenshot(page, SCENARIO, 'capsules-tab');

  // By keyboard, from home again.
  await page.keyboard.press('Control+1');
  await item.waitFor();
  await item.getByRole('button', { name: 'Open capsules' }).focus();
  await page.keyboard.press('Enter');
  await landed('keyboard');
  assert.deepEqual(errors, []);
  console.log('PASS home_capsules_door');
} finally {
  await browser.close();
  await bridge.stop();
}
