// The first start: a bridge that finds no usable Git shows the runtime gate, which keeps the
// focus inside itself, swallows the palette key and answers "Check again" with "still
// missing", and holds the tour back; with Git the tour shows once (the editors it did not find
// named so, the clone dialog it opens giving the focus back to its card) and "Start working"
// ends it for good.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, command, openApp, playwrightOrSkip, screenshot, until } from '../harness.mjs';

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
  // The tour owns the keyboard: the palette and the activity sheet stay shut behind it and the
  // focus stays in it.
  for (const key of ['Control+k', 'Control+j']) {
    await page.keyboard.press(key);
    assert.equal(await page.getByRole('dialog').count(), 1, `${key} opens nothing over the tour`);
    assert.ok(await tour().evaluate((d) => d.contains(document.activeElement)), `focus in the tour after ${key}`);
  }
  await screenshot(page, SCENARIO, 'tour-welcome');
  await page.getByRole('button', { name: 'Continue' }).click();
  const environment = page.getByRole('dialog', { name: 'Your environment' });
  await environment.getByText('Managed by Vantorel').or(environment.getByText('System')).first().waitFor();
  // Each editor the back end looked for, by name, and one it did not find says so in words.
  const { editors } = await command(bridge, 'environment_get');
  assert.ok(editors.length > 0, 'the report lists the editors looked for');
  const badges = environment.getByRole('region', { name: 'Editors' }).locator('.vnt-badge');
  await until(async () => (await badges.count()) === editors.length, 'a badge per editor');
  assert.deepEqual(await badges.allTextContents(), editors.map((e) => (e.available ? e.name : `${e.name} · Not found`)));
  await screenshot(page, SCENARIO, 'tour-environment');
  await page.getByRole('button', { name: 'Continue' }).click();
  const getStarted = page.getByRole('dialog', { name: 'Get started' });
  await getStarted.waitFor();
  await screenshot(page, SCENARIO, 'tour-get-started');
  // "Clone repository" opens the clone dialog over the tour; closing it with the pointer gives
  // the focus back to that card, its ring shown.
  const cloneCard = getStarted.getByRole('button', { name: /^Clone repository/ });
  await cloneCard.click();
  const clone = page.getByRole('dialog', { name: 'Clone repository' });
  await clone.waitFor();
  await clone.getByRole('button', { name: 'Cancel' }).click();
  await clone.waitFor({ state: 'detached' });
  await until(() => cloneCard.evaluate((b) => b === document.activeElement && getComputedStyle(b).outlineStyle !== 'none'),
    'the focus back on the clone card, its ring shown');
  await screenshot(page, SCENARIO, 'tour-clone-closed');
  await page.getByRole('button', { name: 'Start working' }).click();
  await page.getByRole('dialog', { name: 'Get started' }).waitFor({ state: 'detached' });
  // The tour gives the focus on to the mode area: not dropped on the page's body.
  await until(() => page.evaluate(() => document.activeElement?.hasAttribute('data-focus-fallback') ?? false),
    'the focus on the mode area after "Start working"');
  await screenshot(page, SCENARIO, 'tour-finished');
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
