// The notification centre against the real back end: one notification of each of the nine
// kinds sent as the shell sends the core's, listed unread first and then newest first, each row
// with its kind's icon, its unread dot, its body and its time; "nav:doctor:" opens the doctor on
// the notification's repository and closes the list; "Mark all read" clears the count.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, command, emitEvent, fixtureRepo, openApp, playwrightOrSkip, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'notifications';
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const KINDS = ['operation-in-progress', 'operation-failed', 'conflict-requires-input', 'agent-requires-input', 'provider-auth-expired',
  'pr-ci-state-changed', 'repo-health-changed', 'update-available', 'recovery-retention-expiring'];

try {
  const repository = await command(bridge, 'catalogue_add', { path: fixtureRepo(join(bridge.root, 'work'), 'noted') });
  const { page, errors } = await openApp(browser, bridge);
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');

  // Minutes apart, the first one oldest; the seventh is already read.
  const at = (i) => new Date(Date.UTC(2026, 0, 1, 12, i)).toISOString().replace(/\.\d+Z$/, 'Z');
  for (const [i, kind] of KINDS.entries()) {
    await emitEvent(bridge, 'notification', {
      id: `ntf-${i}`, kind, title: `Title ${i}`, body: `Body of ${kind}`, createdAt: at(i), read: i === 6,
      ...(kind === 'repo-health-changed' || kind === 'operation-failed' ? { repositoryId: repository.id } : {}),
      ...(kind === 'operation-failed' ? { action: { label: 'Open Doctor', command: 'nav:doctor:' } } : {}),
    });
  }
  const bell = page.getByLabel('Title bar', { exact: true }).getByRole('button', { name: 'Notifications (8)', exact: true });
  await bell.waitFor();
  await bell.click();
  const list = page.getByRole('list', { name: 'Notifications' });
  await until(async () => (await list.getByRole('listitem').count()) === KINDS.length, 'every notification listed');
  // Unread first, newest first; the read one last.
  const titles = await list.locator('.vnt-notification-title').allTextContents();
  assert.deepEqual(titles, [8, 7, 5, 4, 3, 2, 1, 0, 6].map((i) => `Title ${i}`));
  assert.equal(await list.getByRole('img', { name: 'unread' }).count(), 8);
  for (const kind of KINDS) {
    const row = list.locator(`[data-kind="${kind}"]`);
    await row.getByText(`Body of ${kind}`, { exact: true }).waitFor();
    assert.equal(await row.locator('svg.vnt-notification-icon').count(), 1, `${kind}: its icon`);
    assert.equal(await row.locator('time').count(), 1, `${kind}: its time`);
  }
  // Only a way into the work or doctor mode is offered as an action.
  assert.equal(await list.getByRole('button').count(), 1);
  await screenshot(page, SCENARIO, 'list');

  await list.locator('[data-kind="operation-failed"]').getByRole('button', { name: 'Open Doctor' }).click();
  await list.waitFor({ state: 'detached' });
  const doctor = page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Doctor' });
  await until(async () => (await doctor.getAttribute('aria-current')) === 'page', 'the doctor opened');
  await page.getByLabel('Title bar', { exact: true }).getByText('noted', { exact: true }).waitFor();
  // The action marked its notification read; "Mark all read" the rest.
  const fewer = page.getByLabel('Title bar', { exact: true }).getByRole('button', { name: 'Notifications (7)', exact: true });
  await fewer.click();
  await page.getByRole('button', { name: 'Mark all read' }).click();
  await page.getByLabel('Title bar', { exact: true }).getByRole('button', { name: 'Notifications', exact: true }).waitFor();
  assert.equal(await page.getByRole('list', { name: 'Notifications' }).getByRole('img', { name: 'unread' }).count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Mark all read' }).isDisabled(), true);
  await screenshot(page, SCENARIO, 'all-read');
  assert.deepEqual(errors, []);
  console.log('PASS notifications');
} finally {
  await browser.close();
  await bridge.stop();
}
