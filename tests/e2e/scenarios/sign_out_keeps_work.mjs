// Signing out keeps the local safety net, against the real back end, the fake cloud of
// vnt_fake_services and a keyring of the run's own: a repository with a capsule and a reset
// behind it, the device signed in, then "Sign out" from the account menu; home still lists the
// repository and its operation, the doctor still shows its capsule and the reset's checkpoint,
// and the back end holds no session or account any more.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openDoctorPage } from '../doctor_page.mjs';
import {
  CHROMIUM, bridgeWithKeyring, command, fakeServices, fixtureRepo, git, openApp, playwrightOrSkip, screenshot, until,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'sign_out_keeps_work';
const EMAIL = 'una@example.com';

const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const fakes = await fakeServices();
const bridge = await bridgeWithKeyring(bridgeProgram, {
  args: ['--cloud-connect-to', String(fakes.ports.cloud), '--cloud-ca', fakes.ca],
}).catch(async (error) => {
  await browser.close();
  await fakes.stop();
  throw error;
});

const json = (status, body) => ({ answer: { status, body: JSON.stringify(body), contentType: 'application/json' } });
const sent = async (method, path) => (await fakes.requests('cloud')).filter((r) => r.method === method && r.target.split('?')[0] === path);

try {
  // The local work: a repository, a capsule made by the user, and a hard reset whose
  // checkpoint is a capsule too.
  const work = join(bridge.root, 'work');
  const path = fixtureRepo(work, 'alpha', { commits: [
    { path: 'a.txt', text: 'a\n', message: 'Add a' }, { path: 'b.txt', text: 'b\n', message: 'Add b' }] });
  const alpha = await command(bridge, 'catalogue_add', { path });
  await command(bridge, 'capsule_create', { repoId: alpha.id, type: 'standard', label: 'Before signing out' });
  const plan = await command(bridge, 'operation_plan', { request: { requestId: 'req-reset', repositoryId: alpha.id, type: 'reset',
    intent: 'Reset main to its parent', parameters: { mode: 'hard', target: 'HEAD~1' } } });
  await command(bridge, 'operation_execute', { request: { operationId: plan.operationId, confirmedAt: new Date().toISOString() } });
  assert.equal(git(path, 'log', '--format=%s', '-1'), 'Add a');
  const capsulesBefore = (await command(bridge, 'capsule_list', { repoId: alpha.id })).map((c) => c.id).sort();
  assert.equal(capsulesBefore.length, 2);
  const operationsBefore = (await command(bridge, 'operation_list', { repoId: alpha.id })).length;
  assert.ok(operationsBefore >= 1);

  // Signed in through the device sign-in, approved at the first poll.
  await fakes.script('cloud', 'POST', '/v1/device/code', json(200, {
    deviceCode: 'dc-1', userCode: 'WXYZ-2345', verificationUri: 'https://app.cloud.test/device/authorize#code=WXYZ-2345',
    expiresIn: 600, interval: 1 }));
  await fakes.script('cloud', 'POST', '/v1/device/token', json(200, {
    status: 'approved', user: { id: 'u1', email: EMAIL, displayName: 'Una' }, sessionToken: 'st-keep-0123456789',
    refreshToken: 'rt-keep-0123456789', expiresAt: '2099-01-01T00:00:00Z', refreshExpiresAt: '2099-02-01T00:00:00Z', deviceId: 'd1' }));
  await fakes.script('cloud', 'GET', '/v1/session', json(200, { user: { id: 'u1', email: EMAIL }, deviceId: 'd1' }));
  await fakes.script('cloud', 'GET', '/v1/organizations', json(200, { organizations: [] }));
  await fakes.script('cloud', 'POST', '/v1/session/logout', json(200, {}));
  const attemptId = 'a'.repeat(32);
  await command(bridge, 'cloud_sign_in_start', { attemptId, deviceName: 'Work laptop' });
  const approved = await command(bridge, 'cloud_sign_in_poll', { attemptId, deviceCode: 'dc-1', deviceName: 'Work laptop' });
  assert.equal(approved.status, 'approved');
  assert.equal((await command(bridge, 'cloud_account'))?.email, EMAIL);

  const { page, errors } = await openApp(browser, bridge);
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
  const titleBar = page.getByLabel('Title bar', { exact: true });
  const accountControl = titleBar.getByRole('button', { name: `Account: ${EMAIL}`, exact: true });
  await accountControl.click();
  const menu = page.getByRole('menu', { name: `Account: ${EMAIL}`, exact: true });
  await menu.waitFor();
  await screenshot(page, SCENARIO, 'signed-in-menu');
  await menu.getByRole('menuitem', { name: 'Sign out' }).click();
  await titleBar.getByRole('button', { name: 'Sign in to Vantorel cloud', exact: true }).waitFor();
  assert.equal((await sent('POST', '/v1/session/logout')).length, 1);

  // Home: the repository and its reset are where they were.
  await page.keyboard.press('Control+1');
  await page.getByText('alpha', { exact: true }).first().waitFor();
  const recent = page.getByRole('region', { name: 'Recent operations' }).or(page.locator('section[aria-labelledby="vnt-home-operations"]'));
  await recent.getByRole('listitem', { name: 'Reset main to its parent' }).waitFor();
  await screenshot(page, SCENARIO, 'home-after-sign-out');
  assert.deepEqual(errors, []);

  // The back end: no account, and every capsule and operation as before.
  assert.equal(await command(bridge, 'cloud_account'), null);
  assert.equal((await command(bridge, 'cloud_status')).state, 'signed-out');
  assert.ok((await command(bridge, 'catalogue_list')).some((r) => r.id === alpha.id));
  assert.deepEqual((await command(bridge, 'capsule_list', { repoId: alpha.id })).map((c) => c.id).sort(), capsulesBefore);
  assert.equal((await command(bridge, 'operation_list', { repoId: alpha.id })).length, operationsBefore);

  // The doctor's capsules tab lists both.
  const doctor = await openDoctorPage(browser, bridge);
  await doctor.openTab(alpha.id, 'capsules', 'Recovery Capsules');
  const capsules = doctor.page.getByRole('region', { name: 'Recovery Capsules' });
  await capsules.getByRole('listitem', { name: 'Before signing out' }).waitFor();
  await screenshot(doctor.page, SCENARIO, 'capsules-after-sign-out');
  assert.deepEqual(doctor.errors, []);
  console.log('PASS: sign-out keeps the local work');
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
