// The toolbar's direct runs against the real back end, with a bare remote made with real Git:
// Fetch moves the remote-tracking ref after another clone pushed; when the answer of a fetch is
// lost, the next Fetch sends the same request id, so the journal holds one fetch for both; Push
// of a branch without upstream publishes it and sets its upstream, while Pull stays disabled
// with its reason.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, loseNextAnswer, openApp, playwrightOrSkip, screenshot, until, writeFile } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'repository_toolbar';

const toast = (page, text) => page.locator('.vnt-toast').filter({ hasText: text });

try {
  const work = join(bridge.root, 'work');
  const path = fixtureRepo(work, 'toolbar', { commits: [{ path: 'a.txt', text: 'a\n', message: 'Add a' }] });
  const remote = join(work, 'remote.git');
  git(work, 'clone', '-q', '--bare', path, remote);
  git(path, 'remote', 'add', 'origin', remote);
  git(path, 'fetch', '-q', 'origin');
  git(path, 'checkout', '-q', '-b', 'feature');
  const other = join(work, 'other');
  git(work, 'clone', '-q', remote, other);
  const pushFromOther = (text) => {
    writeFile(other, 'other.txt', text);
    git(other, 'add', 'other.txt');
    git(other, 'commit', '-q', '-m', `Other ${text.trim()}`);
    git(other, 'push', '-q', 'origin', 'main');
    return git(other, 'rev-parse', 'HEAD');
  };

  const repository = await command(bridge, 'catalogue_add', { path });
  const fetches = async () => (await command(bridge, 'operation_list', { repoId: repository.id }))
    .filter((op) => op.type === 'fetch' && op.intent === 'Fetch').length;
  const { page, context } = await openApp(browser, bridge,
    { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: repository.id, openTabIds: [repository.id] }) } });
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
  await page.keyboard.press('Control+2');
  const toolbar = page.getByRole('toolbar', { name: 'Repository toolbar' });
  await toolbar.waitFor();
  await screenshot(page, SCENARIO, 'toolbar');

  // Pull waits for an upstream; the reason is the button's description and tooltip.
  const pull = toolbar.getByRole('button', { name: 'Pull', exact: true });
  assert.equal(await pull.getAttribute('aria-disabled'), 'true');
  // Until the health report is read, Safe Mode is unknown and that is the reason given first.
  const pullReason = async () => page.locator(`#${(await pull.getAttribute('aria-describedby')).replaceAll(':', '\\:')}`).textContent();
  await until(async () => (await pullReason()) === 'Set an upstream branch before pulling.', 'the upstream named as the reason');

  // The page's own background fetch at launch runs first; a click during it would meet a busy
  // repository.
  const ENDED = ['succeeded', 'partially-succeeded', 'failed', 'rolled-back', 'compensated', 'requires-intervention', 'cancelled'];
  await until(async () => (await command(bridge, 'operation_list', { repoId: repository.id }))
    .some((op) => op.intent === 'background fetch' && ENDED.includes(op.status)), 'the background fetch ended');
  const first = pushFromOther('one\n');
  const fetch = toolbar.getByRole('button', { name: 'Fetch', exact: true });
  await fetch.click();
  await toast(page, 'Done: Fetch').first().waitFor();
  assert.equal(git(path, 'rev-parse', 'origin/main'), first);
  assert.equal(await fetches(), 1);

  // The answer of the next fetch is lost: the run happened, the page saw a failure.
  const second = pushFromOther('two\n');
  await loseNextAnswer(bridge, 'operation_execute_direct');
  await fetch.click();
  // The first fetch's "Done" toast may have timed out by now: the lost answer's own toast counts.
  await until(async () => (await page.locator('.vnt-toast').filter({ hasNotText: 'Done: Fetch' }).count()) >= 1 && (await fetches()) === 2,
    'the lost fetch journaled');
  await screenshot(page, SCENARIO, 'fetch-answer-lost');
  await until(async () => (await fetch.getAttribute('disabled')) === null, 'Fetch enabled again');
  // The retry carries the same request id: the back end answers it without a second journal entry.
  await until(async () => (await toast(page, 'Done: Fetch').count()) === 0, 'the first fetch toast gone');
  await fetch.click();
  await toast(page, 'Done: Fetch').first().waitFor();
  assert.equal(git(path, 'rev-parse', 'origin/main'), second);
  assert.equal(await fetches(), 2, 'one journaled fetch for the lost answer and its retry');

  // Push publishes the branch and sets its upstream.
  await toolbar.getByRole('button', { name: 'Push', exact: true }).click();
  await toast(page, 'Done: Push feature to origin and set upstream').first().waitFor();
  assert.equal(git(path, 'rev-parse', '--abbrev-ref', 'feature@{upstream}'), 'origin/feature');
  await until(async () => (await pull.getAttribute('aria-disabled')) === null, 'Pull enabled once tracking');
  await screenshot(page, SCENARIO, 'pushed');
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
