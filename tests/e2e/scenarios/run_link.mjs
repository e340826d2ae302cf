// The run path without a display, as a new user takes it: scripts/bridge (what scripts/run
// starts there) prints a link; a plain Chromium, given nothing but that link, opens the real
// interface against the real back end and reaches the starting view's ready state; and
// scripts/ipc, run with the same environment, finds the same bridge.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, requirePlaywright, screenshot, until } from '../harness.mjs';

const SCENARIO = 'run_link';
const SCRIPTS = fileURLToPath(new URL('../../../scripts/', import.meta.url));
const chromium = await requirePlaywright();

const root = mkdtempSync(join(tmpdir(), 'vantorel-run-'));
const runtime = join(root, 'runtime');
mkdirSync(runtime);
chmodSync(runtime, 0o700);
const env = { ...process.env, HOME: join(root, 'home'), XDG_DATA_HOME: join(root, 'data'), XDG_RUNTIME_DIR: runtime };
delete env.VANTOREL_BRIDGE_FILE;

// The program is the one this build made (the test's registration names the build folder).
const bridge = spawn('bash', [join(SCRIPTS, 'bridge'), '--stdin-lifeline'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
let printed = '';
bridge.stdout.setEncoding('utf8');
bridge.stdout.on('data', (text) => { printed += text; });
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });

try {
  const link = await until(() => printed.match(/open (\S+) in a browser/)?.[1], 'the printed link');
  assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/__vantorel\/enter\?token=[0-9a-f]{64}$/);

  // Nothing added to the page: what it reaches, it reaches through what the bridge serves.
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(link);
  const launched = await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
  assert.match(launched, /^\d+$/);
  assert.equal(await page.evaluate(() => performance.getEntriesByName('vantorel-main-visible').length), 1);
  assert.equal(await page.getByText('The Vantorel desktop app is required').count(), 0);
  assert.equal(await page.getByText('The local Git engine could not start').count(), 0);
  assert.deepEqual(errors, []);
  await screenshot(page, SCENARIO, 'ready');
  await context.close();

  // scripts/ipc needs nothing but the same runtime folder to find this bridge.
  const reply = execFileSync('bash', [join(SCRIPTS, 'ipc'), 'core_ping'], { env, encoding: 'utf8' });
  assert.equal(reply, '{"ok":true,"value":null}\n');
} finally {
  await browser.close();
  bridge.stdin.end();
  await new Promise((resolve) => {
    if (bridge.exitCode !== null) return resolve();
    bridge.on('exit', resolve);
  });
  rmSync(root, { recursive: true, force: true });
}
// A bridge that crashed or failed a check on its way out fails the test.
assert.equal(bridge.exitCode, 0, `the bridge ended with ${bridge.exitCode ?? bridge.signalCode}`);
