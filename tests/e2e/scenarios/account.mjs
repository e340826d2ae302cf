// The cloud account against the real back end, the cloud being the fake of vnt_fake_services on
// 127.0.0.1 and the session kept in a keyring of the run's own (a private session bus with an
// unlocked gnome-keyring-daemon, never the user's): signed out, the title bar and the settings'
// account overview offer sign-in;
// a start the cloud holds shows "Preparing sign-in" and fails when it is let go; "Retry" shows
// the fake's code and link, "Copy code" puts the code on the clipboard, closing and reopening
// shows the same code, the fake approves on the next poll and the dialog welcomes the user;
// every attempt the page started is closed on the back end. The menu lists three of four
// organisations; the profile saves a decomposed name in NFC. Settings → Account overview shows
// the devices, organisations and session, "Refresh" reads again, a device list the cloud
// refuses is named; "Manage devices" asks for the account's devices page, which a test build
// does not have. "Sign out" reaches the cloud, which refuses, and returns the control to
// sign-in; a declined attempt and the whole sign-in again by Tab and Enter, after which the menu
// says the server session was not revoked.
import assert from 'node:assert/strict';
import {
  CHROMIUM, bridgeWithKeyring, fakeServices, focusMenuItem, openApp, playwrightOrSkip, screenshot, tabTo, until,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'account';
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
const link = (code) => `https://app.cloud.test/device/authorize#code=${code}`;
const deviceCode = (code) => fakes.script('cloud', 'POST', '/v1/device/code',
  json(200, { deviceCode: `dc-${code}`, userCode: code, verificationUri: link(code), expiresIn: 600, interval: 1 }));
const tokenAnswer = (status) => fakes.script('cloud', 'POST', '/v1/device/token', json(200, status === 'approved' ? {
  status, user: { id: 'u1', email: EMAIL, displayName: 'Una' }, sessionToken: 'st-1', refreshToken: 'rt-1',
  expiresAt: '2099-01-01T00:00:00Z', refreshExpiresAt: '2099-02-01T00:00:00Z', deviceId: 'd1',
} : { status }));
const minutesAgo = (n) => new Date(Date.now() - n * 60_000).toISOString();
const DEVICES = { devices: [
  { id: 'd1', name: 'Work laptop', lastSeenAt: minutesAgo(2), current: true, revoked: false },
  { id: 'd2', name: 'Old desktop', lastSeenAt: minutesAgo(60 * 24 * 3), current: false, revoked: true },
] };
const ORGANISATIONS = { organizations: [
  { id: 'org-1', name: 'Northwind', slug: 'northwind', role: 'owner' },
  { id: 'org-2', name: 'Fabrikam', slug: 'fabrikam', role: 'admin' },
  { id: 'org-3', name: 'Contoso', slug: 'contoso', role: 'member' },
  { id: 'org-4', name: 'Tailspin', slug: 'tailspin', role: 'member' },
] };
const scriptAccountRoutes = () => Promise.all([
  fakes.script('cloud', 'GET', '/v1/session', json(200, { user: { id: 'u1', email: EMAIL }, deviceId: 'd1' })),
  fakes.script('cloud', 'GET', '/v1/devices', json(200, DEVICES)),
  fakes.script('cloud', 'GET', '/v1/organizations', json(200, ORGANISATIONS)),
  fakes.script('cloud', 'POST', '/v1/session/logout', json(200, {})),
]);
const sent = async (method, path) => (await fakes.requests('cloud')).filter((r) => r.method === method && r.target.split('?')[0] === path);

const titleBar = (page) => page.getByLabel('Title bar', { exact: true });
const signInControl = (page) => titleBar(page).getByRole('button', { name: 'Sign in to Vantorel cloud', exact: true });
const accountControl = (page) => titleBar(page).getByRole('button', { name: `Account: ${EMAIL}`, exact: true });
const signInDialog = (page, title) => page.getByRole('dialog', { name: title, exact: true });
const codeField = (page) => page.getByRole('textbox', { name: 'Enter this code in your browser', exact: true });
const settings = (page) => page.getByRole('dialog', { name: 'Settings' });

try {
  // Held, the start shows its phase; let go, it fails and says so.
  await fakes.script('cloud', 'POST', '/v1/device/code', { hold: true });
  const { page, context, errors } = await openApp(browser, bridge);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: bridge.url });
  // What the page asked of the sign-in commands, in order.
  const signInCalls = [];
  page.on('request', (request) => {
    const name = request.url().match(/\/ipc\/(cloud_sign_in_[a-z_]+)/)?.[1];
    if (name) signInCalls.push({ name, args: JSON.parse(request.postData() || '{}') });
  });
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');

  // Signed out, Settings → Account overview offers the sign-in, which closes the settings.
  await page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Settings' }).click();
  await settings(page).getByText('Not signed in.', { exact: true }).waitFor();
  await settings(page).getByRole('button', { name: 'Sign in (optional)', exact: true }).click();
  const connect = signInDialog(page, 'Connect Vantorel cloud');
  await connect.waitFor();
  assert.equal(await settings(page).count(), 0);
  await page.keyboard.press('Escape');
  await connect.waitFor({ state: 'detached' });

  await signInControl(page).click();
  await connect.getByText('Finish sign-in in your browser. Vantorel never asks for your password.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'sign-in-idle');
  await connect.getByRole('button', { name: 'Continue', exact: true }).click();
  const preparing = signInDialog(page, 'Preparing sign-in');
  await preparing.getByText('This usually takes a moment.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'sign-in-starting');
  await until(async () => (await sent('POST', '/v1/device/code')).length === 1, 'the held start');
  await fakes.reset();
  await connect.getByText('Sign-in did not complete', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'sign-in-failed');

  // Retry: the fake's code and link; the code copied.
  await scriptAccountRoutes();
  await deviceCode('WXYZ-2345');
  await tokenAnswer('pending');
  await connect.getByRole('button', { name: 'Retry', exact: true }).click();
  const pending = signInDialog(page, 'Finish in your browser');
  await pending.waitFor();
  assert.equal(await codeField(page).inputValue(), 'WXYZ-2345');
  assert.equal(await pending.getByRole('textbox', { name: 'Sign-in link', exact: true }).inputValue(), link('WXYZ-2345'));
  await pending.getByRole('button', { name: 'Copy code', exact: true }).click();
  await pending.getByRole('button', { name: 'Code copied', exact: true }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'WXYZ-2345');
  await until(async () => (await sent('POST', '/v1/device/token')).length >= 1, 'a poll');
  await screenshot(page, SCENARIO, 'sign-in-pending');

  // Closed and reopened while the attempt runs: the same code.
  await page.keyboard.press('Escape');
  await pending.waitFor({ state: 'detached' });
  await signInControl(page).click();
  await pending.waitFor();
  assert.equal(await codeField(page).inputValue(), 'WXYZ-2345');
  await pending.getByRole('button', { name: 'Copy code', exact: true }).waitFor();

  // Approved on the next poll: the welcome, then the account in the title bar.
  await tokenAnswer('approved');
  const signedIn = signInDialog(page, 'Signed in');
  await signedIn.getByText('Welcome, Una', { exact: true }).waitFor();
  await signedIn.getByText(EMAIL, { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'sign-in-approved');
  await signedIn.getByRole('button', { name: 'Done', exact: true }).click();
  await signedIn.waitFor({ state: 'detached' });
  await accountControl(page).waitFor();
  // Both attempts were closed on the back end, the approved one after its approving poll.
  const starts = signInCalls.filter((c) => c.name === 'cloud_sign_in_start').map((c) => c.args.attemptId);
  assert.equal(starts.length, 2);
  for (const id of starts) assert.match(id, /^[0-9a-f]{32}$/);
  const approved = starts[1];
  const lastPoll = signInCalls.findLastIndex((c) => c.name === 'cloud_sign_in_poll' && c.args.attemptId === approved);
  const closed = signInCalls.findIndex((c) => c.name === 'cloud_sign_in_cancel' && c.args.attemptId === approved);
  assert.ok(lastPoll >= 0 && closed > lastPoll, JSON.stringify(signInCalls));
  assert.ok(signInCalls.some((c) => c.name === 'cloud_sign_in_cancel' && c.args.attemptId === starts[0]));

  // The menu: three of four organisations with their roles, and the rest counted.
  await accountControl(page).click();
  const menu = page.getByRole('menu', { name: `Account: ${EMAIL}`, exact: true });
  await menu.getByText('+1 more', { exact: true }).waitFor();
  for (const name of ['Northwind', 'Fabrikam', 'Contoso']) await menu.getByText(name, { exact: true }).waitFor();
  assert.equal(await menu.getByText('Tailspin', { exact: true }).count(), 0);
  await menu.getByText('Owner', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'account-menu');

  // The profile: a decomposed name is saved in NFC, and the menu shows it.
  await menu.getByRole('menuitem', { name: 'Edit profile' }).click();
  const profile = page.getByRole('dialog', { name: 'Edit profile', exact: true });
  const nameField = profile.getByRole('textbox', { name: 'Display name', exact: true });
  assert.equal(await nameField.inputValue(), 'Una');
  const save = profile.getByRole('button', { name: 'Save profile', exact: true });
  assert.equal(await save.isDisabled(), true, 'the unchanged name cannot be saved');
  await nameField.fill('a'.repeat(65));
  await profile.getByText('Enter a name between 1 and 64 characters.', { exact: true }).waitFor();
  await nameField.fill('Ame\u0301lie Lima');
  await screenshot(page, SCENARIO, 'profile-dialog');
  // A save the cloud refuses keeps the dialog open with what failed; the next one goes through.
  await fakes.script('cloud', 'PUT', '/v1/account/profile', json(500, {}));
  await nameField.press('Enter');
  await profile.getByRole('alert').waitFor();
  assert.equal(await nameField.inputValue(), 'Ame\u0301lie Lima');
  await screenshot(page, SCENARIO, 'profile-save-failed');
  await fakes.script('cloud', 'PUT', '/v1/account/profile', json(200, { user: { id: 'u1', email: EMAIL, displayName: 'Amélie Lima' } }));
  await nameField.press('Enter');
  await profile.waitFor({ state: 'detached' });
  const put = (await sent('PUT', '/v1/account/profile')).at(-1);
  assert.equal(JSON.parse(put.body).displayName, 'Amélie Lima');
  assert.notEqual(JSON.parse(put.body).displayName, 'Ame\u0301lie Lima');
  await accountControl(page).click();
  await menu.getByText('Amélie Lima', { exact: true }).waitFor();

  // Settings → Account overview: devices, organisations, this session.
  await menu.getByRole('menuitem', { name: 'Account & usage' }).click();
  await settings(page).waitFor();
  const group = settings(page).getByRole('region', { name: 'Account overview' });
  const devices = group.getByRole('list', { name: 'Devices' });
  await devices.getByText('Work laptop', { exact: true }).waitFor();
  await devices.getByRole('listitem').filter({ hasText: 'Work laptop' }).getByText('This device', { exact: true }).waitFor();
  await devices.getByRole('listitem').filter({ hasText: 'Old desktop' }).getByText('Revoked', { exact: true }).waitFor();
  const organisations = group.getByRole('list', { name: 'Organizations' });
  assert.equal(await organisations.getByRole('listitem').count(), 4);
  await organisations.getByRole('listitem').filter({ hasText: 'Fabrikam' }).getByText('Admin', { exact: true }).waitFor();
  await group.getByText('This session', { exact: true }).waitFor();
  await group.getByText('u1', { exact: true }).waitFor();
  await group.getByText(/^Updated /).waitFor();
  await screenshot(page, SCENARIO, 'account-overview');

  // "Edit profile" opens the profile over the settings; Escape closes only the profile.
  await group.getByRole('button', { name: 'Edit profile', exact: true }).click();
  await profile.getByRole('textbox', { name: 'Display name', exact: true }).waitFor();
  assert.equal(await profile.getByRole('textbox', { name: 'Display name', exact: true }).inputValue(), 'Amélie Lima');
  await page.keyboard.press('Escape');
  await profile.waitFor({ state: 'detached' });
  await group.getByRole('button', { name: 'Edit profile', exact: true }).waitFor();

  // "Refresh" reads again; a device list the cloud refuses is named, not shown empty.
  const devicesRead = (await sent('GET', '/v1/devices')).length;
  await group.getByRole('button', { name: 'Refresh', exact: true }).click();
  await until(async () => (await sent('GET', '/v1/devices')).length === devicesRead + 1, 'the second overview read');
  await fakes.script('cloud', 'GET', '/v1/devices', json(500, {}));
  await group.getByRole('button', { name: 'Refresh', exact: true }).click();
  await group.getByText('Some details could not be loaded right now: Devices', { exact: true }).waitFor();
  await group.getByText('Unknown', { exact: true }).first().waitFor();
  await screenshot(page, SCENARIO, 'account-overview-partial');

  // "Manage devices": the bridge is asked for the devices page, which this build does not have.
  const asked = page.waitForRequest((r) => r.url().includes('/ipc/external_link_open'));
  await group.getByRole('button', { name: 'Manage devices' }).click();
  assert.deepEqual(JSON.parse((await asked).postData()), { target: 'accountDevices' });
  await group.getByText('the web cloud endpoint was not included in this build', { exact: true }).waitFor();
  await page.keyboard.press('Escape');
  await settings(page).waitFor({ state: 'detached' });

  // Sign out, the menu opened by Enter and walked by arrows: the cloud is told (and refuses, so
  // the server session stays), and the control offers sign-in again.
  await fakes.script('cloud', 'POST', '/v1/session/logout', json(500, {}));
  // The pointer left where "Manage devices" was would rest over the menu, whose item under it
  // takes the focus back at every redraw: a person walking it by keys has the pointer aside.
  await page.mouse.move(0, 0);
  await tabTo(page, `Account: ${EMAIL}`);
  await page.keyboard.press('Enter');
  await menu.waitFor();
  // The kit moves the focus for an arrow in a timer of its own: each item is read after it, or a
  // busy page shows the item before and the next arrow is pressed from there again.
  await focusMenuItem(page, menu, 'Sign out');
  await page.keyboard.press('Enter');
  await signInControl(page).waitFor();
  assert.equal((await sent('POST', '/v1/session/logout')).length, 1);

  // By keyboard: declined in the browser, "Retry", the code copied, approved, "Done".
  await deviceCode('MNPQ-2345');
  await tokenAnswer('denied');
  await page.locator('body').focus();
  await tabTo(page, 'Sign in to Vantorel cloud');
  await page.keyboard.press('Enter');
  await connect.getByText('Finish sign-in in your browser. Vantorel never asks for your password.', { exact: true }).waitFor();
  await tabTo(page, 'Continue');
  await page.keyboard.press('Enter');
  await connect.getByText('Sign-in was declined in the browser.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'sign-in-declined');
  await deviceCode('RSTU-6789');
  await tokenAnswer('pending');
  await tabTo(page, 'Retry');
  await page.keyboard.press('Enter');
  await until(async () => (await codeField(page).count()) === 1 && (await codeField(page).inputValue()) === 'RSTU-6789', 'the new code');
  for (let presses = 0; !(await page.evaluate(() => document.activeElement?.id === 'vnt-signin-code')); presses += 1) {
    if (presses > 20) throw new Error('Tab never reached the code');
    await page.keyboard.press('Tab');
  }
  assert.equal(await page.evaluate(() => window.getSelection()?.toString() || document.activeElement.value.slice(document.activeElement.selectionStart, document.activeElement.selectionEnd)), 'RSTU-6789');
  await tabTo(page, 'Copy code');
  await page.keyboard.press('Enter');
  await pending.getByRole('button', { name: 'Code copied', exact: true }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'RSTU-6789');
  await tokenAnswer('approved');
  await signedIn.getByText('Welcome, Una', { exact: true }).waitFor();
  await tabTo(page, 'Done');
  await page.keyboard.press('Enter');
  await signedIn.waitFor({ state: 'detached' });
  await accountControl(page).click();
  // The menu keeps what the last sign-out left: the server session that was not revoked.
  await menu.getByText('Signed out on this device. The session could not be revoked on the server and stays valid until it expires: '
    + 'revoke it from another device if this one may be compromised.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'account-menu-sign-out-note');

  assert.deepEqual(errors, []);
  console.log('PASS: cloud account');
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
