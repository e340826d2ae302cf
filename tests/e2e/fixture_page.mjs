// Drives the fixture page through the real back end behind vantorel-bridge: the guards, the
// page shim's invoke, and events. Fails when chromium or playwright-core is absent.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { CHROMIUM, requirePlaywright, until } from './bridge_process.mjs';

const bridgeProgram = process.argv[2];
// The fixture page's folder: the bridge serves the built-in user interface unless told otherwise.
const fixtureFolder = process.argv[3];
const chromium = await requirePlaywright();

const root = mkdtempSync(join(tmpdir(), 'vantorel-e2e-'));
const announce = join(root, 'bridge.json');
const bridge = spawn(bridgeProgram, ['--announce', announce, '--stdin-lifeline', '--assets', fixtureFolder], {
  env: { ...process.env, HOME: join(root, 'home'), XDG_DATA_HOME: join(root, 'data') },
  stdio: ['pipe', 'pipe', 'inherit'],
});
let browser;

try {
  const { url, token } = await until(
    () => existsSync(announce) && JSON.parse(readFileSync(announce, 'utf8')), 'the bridge');
  const auth = { Authorization: `Bearer ${token}` };
  const call = (command, body, headers = auth) =>
    fetch(`${url}/ipc/${command}`, { method: 'POST', headers, body });

  // Guards: no token, a foreign Origin, an oversized body; nothing is dispatched.
  assert.equal((await call('core_ping', '{}', {})).status, 401);
  assert.equal((await call('core_ping', '{}', { ...auth, Origin: 'http://evil.test' })).status, 403);
  assert.equal((await call('core_ping', 'x'.repeat(32 * 1024 * 1024 + 1))).status, 413);
  const reply = await (await call('settings_write', '{}')).json();
  assert.deepEqual(reply, {
    ok: false,
    error: {
      code: 'VNT-OPERATION-0002',
      recommendedAction: 'Correct the input and retry.',
      summary: 'The request was invalid.',
      whatHappened: 'invalid args `patch` for command `settings_write`: command settings_write missing required key patch',
      whatRemainsSafe: 'Nothing was executed.',
    },
  });

  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  const page = await browser.newPage();
  const violations = [];
  page.on('console', (message) => {
    if (message.type() === 'error') violations.push(message.text());
  });
  await page.goto(`${url}/__vantorel/enter?token=${token}`);
  await page.locator('#ping', { hasText: 'null' }).waitFor();
  await page.locator('#launch', { hasText: 'number' }).waitFor();

  const unknown = await page.evaluate(() =>
    window.__VANTOREL__.invoke('Repository_fetch').then(() => 'resolved', (error) => error));
  assert.equal(unknown, 'Command Repository_fetch not found');
  const settings = await page.evaluate(() => window.__VANTOREL__.invoke('settings_get'));
  assert.ok(Array.isArray(settings));
  const refused = await page.evaluate(() =>
    window.__VANTOREL__.invoke('settings_write', {
      patch: [{ groupId: 'appearance', key: 'uiScale', value: '7' }],
    }).then(() => null, (error) => error));
  assert.equal(refused.code, 'VNT-OPERATION-0002');
  assert.deepEqual(Object.keys(refused), [...Object.keys(refused)].sort());

  const events = await (await fetch(`${url}/__vantorel/test/events?since=0`, { headers: auth })).json();
  assert.ok(Array.isArray(events));
  assert.deepEqual(violations, []);
  console.log('fixture page: all checks passed');
} finally {
  if (browser) await browser.close();
  bridge.stdin.end();
  await new Promise((resolve) => {
    if (bridge.exitCode !== null) return resolve();
    bridge.on('exit', resolve);
  });
  rmSync(root, { recursive: true, force: true });
}
// A bridge that crashed or failed a check on its way out fails the test.
assert.equal(bridge.exitCode, 0, `the bridge ended with ${bridge.exitCode ?? bridge.signalCode}`);
