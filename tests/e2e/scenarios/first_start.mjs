// The first start: a bridge that finds no usable Git shows the runtime gate, which keeps the
// focus inside itself, swallows the palette key and answers "Check again" with "still
// missing", and holds the tour back; with Git the tour shows once and "Start working" ends it
// for good.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, openApp, playwrightOrSkip, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const SCENARIO = 'first_start';

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent ?? '');
const insideGate = (page) => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));

const noGit = await bridgeForTest(bridgeProgram, { args: ['--git-candidate', join('/nonexistent', 'git')] });
try {
  const { page, errors } = await openApp(browser, noGit, { firstStart: true });
  const gate = page.getByRole('dialog', { name: 'Vantorel cannot run without Git' });
  await gate.waitFor();
  await gate.getByText('sudo apt install git', { exact: true }).waitFor();
  assert.ok(!(await gate.textContent()).includes('Mac'), 'no macOS wording on Linux');
  await until(async () => (await focusedText(page)) === 'Check again', 'the focus on "Check again"');
  await screenshot(page, SCENARIO, 'gate');
  for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Tab']) {
    await page.keyboard.press(key);
    assert.ok(await insideGate(page), `focus inside the gate after ${key}`);
  }
  await page.keyboard.press('Control+k');
  assert.equal(await page.getByRole('dialog', { name: 'Command palette' }).count(), 0, 'Ctrl+K opens nothing');
  assert.equal(await page.getByRole('dialog', { name: 'Welcome to Vantorel' }).count(), 0, 'no tour behind the gate');
  await gate.getByRole('button', { name: 'Check again' }).click();
  await gate.getByText('Still no Git that Vantorel can use. If the installation is still running, wait for it to finish and check again.').waitFor();
  await screenshot(page, SCENARIO, 'gate-still-missing');
  assert.deepEqual(errors, []);
} finally {
  await noGit.stop();
}

const bridge = await bridgeForTest(bridgeProgram);
try {
  const { page, errors } = await openApp(browser, bridge, { firstStart: true });
  const tour = () => page.getByRole('dialog', { name: 'Welcome to Vantorel' });
  await tour().waitFor();
  await page.keyboard.press('Escape');
  assert.equal(await tour().count(), 1, 'Escape does not dismiss the tour');
  await screenshot(page, SCENARIO, 'tour-welcome');
  await page.getByRole('button', { name: 'Continue' }).click();
  const environment = page.getByRole('dialog', { name: 'Your environment' });
  await environment.getByText('Managed by Vantorel').or(environment.getByText('System')).first().waitFor();
  await screenshot(page, SCENARIO, 'tour-environment');
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('dialog', { name: 'Get started' }).waitFor();
  await screenshot(page, SCENARIO, 'tour-get-started');
  await page.getByRole('button', { name: 'Start working' }).click();
  await page.getByRole('dialog', { name: 'Get started' }).waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => localStorage.getItem('vantorel.onboardingDone')), 'true');
  await page.reload();
  await page.getByRole('heading', { name: 'What needs your attention?' }).waitFor();
  assert.equal(await page.getByRole('dialog').count(), 0, 'no tour after a reload');
  assert.deepEqual(errors, []);
  console.log('PASS first_start');
} finally {
  await browser.close();
  await bridge.stop();
}
