// Updates and About against the real back end, the release channel being the release service of
// vnt_fake_services on 127.0.0.1 with a package signed by minisign for this run: no update; 9.9.0
// offered by "Check for updates" with the notice in the corner; "Not now" kept over a reload
// until 9.9.1 comes; "Restart to update" downloading while the channel holds its answer, then
// failing on its 503; downloading with its progress (the package held back a quarter of the
// way), failing when the download breaks, and failing again on a package that is no
// AppImage, with nothing replaced; a check that finds the current version and one the channel
// refuses; About from the "app-menu" event with the version the shell answers, the five licence
// documents each read from the page's assets; About and the licences by keyboard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, emitEvent, fakeServices, focusedName, openApp, playwrightOrSkip, screenshot, tabTo, until,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'updates_about';
const MANIFEST = '/releases/stable/latest.json';
const PACKAGE = '/pkg/Vantorel.AppImage';
const BUILT_UI = join(process.env.VNT_BUILD_DIR ?? 'build', 'apps/desktop/ui-assets/ui/out');

const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const fakes = await fakeServices();
const work = mkdtempSync(join(tmpdir(), 'vantorel-updates-'));

// A key pair made for this run, and a package that is no AppImage, so that no install can
// replace anything; the program's copy is a placeholder in the run's own folder.
execFileSync('minisign', ['-G', '-W', '-p', join(work, 'key.pub'), '-s', join(work, 'key.sec')], { stdio: 'ignore' });
writeFileSync(join(work, 'key.b64'), readFileSync(join(work, 'key.pub')).toString('base64'));
const pkg = 'this package is no AppImage\n'.repeat(2341).slice(0, 65536);
writeFileSync(join(work, 'package'), pkg);
execFileSync('minisign', ['-S', '-s', join(work, 'key.sec'), '-m', join(work, 'package'), '-x', join(work, 'package.sig'), '-t', 'release'],
  { stdio: 'ignore' });
const signature = readFileSync(join(work, 'package.sig')).toString('base64');
const installed = join(work, 'Vantorel.AppImage');
writeFileSync(installed, 'the installed copy\n');

const manifest = (version) => JSON.stringify({
  version, notes: 'Fixes',
  platforms: { 'linux-x86_64-appimage': { url: fakes.url('release', PACKAGE), signature } },
});
const publish = (version, packageAnswer = {}) => Promise.all([
  fakes.script('release', 'GET', MANIFEST, { answer: { body: manifest(version), contentType: 'application/json' } }),
  fakes.script('release', 'GET', PACKAGE, { answer: { body: pkg, contentType: 'application/octet-stream', ...packageAnswer } }),
]);

const bridge = await bridgeForTest(bridgeProgram, { args: fakes.updateArgs(join(work, 'key.b64')), env: { APPIMAGE: installed } });

const launched = (page) => until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
const notice = (page) => page.locator('.vnt-update-notice');
const settings = (page) => page.getByRole('dialog', { name: 'Settings' });
const about = (page) => page.getByRole('dialog', { name: 'About Vantorel' });
const licences = (page) => page.getByRole('dialog', { name: 'Licences' });
async function openUpdatesGroup(page) {
  await page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Settings' }).click();
  await settings(page).getByRole('navigation', { name: 'Settings groups' }).getByRole('button', { name: 'Updates & release channel' }).click();
  return settings(page).locator('.vnt-update-check');
}

try {
  const current = await command(bridge, 'plugin:app|version');
  // The bridge's own first background check comes 5 s after start; it meets nothing scripted
  // and waits 300 s for the next, which keeps it out of every step below.
  await until(async () => (await fakes.requests('release')).some((r) => r.target === MANIFEST), 'the background check');

  const { page, errors } = await openApp(browser, bridge);
  await launched(page);

  // No update yet: no notice; the Updates group shows the version and its check.
  let check = await openUpdatesGroup(page);
  await settings(page).getByText(`Version ${current}`, { exact: true }).waitFor();
  assert.equal(await notice(page).count(), 0);
  await screenshot(page, SCENARIO, 'check-idle');

  // 9.9.0 is published: the check offers it, and the notice says so without taking the focus.
  await publish('9.9.0');
  await check.getByRole('button', { name: 'Check for updates' }).click();
  await check.getByText('Vantorel 9.9.0 is available.', { exact: true }).waitFor();
  await check.getByText(`You are on ${current}.`, { exact: true }).waitFor();
  await notice(page).getByText(`Vantorel 9.9.0 is ready to install. You are on ${current}.`, { exact: true }).waitFor();
  assert.equal(await notice(page).getAttribute('role'), 'status');
  assert.equal(await notice(page).evaluate((n) => n.contains(document.activeElement)), false);
  await screenshot(page, SCENARIO, 'offered');

  // "Not now" hides it, over a reload too; the notice's buttons are reached by Tab from the page.
  await page.keyboard.press('Escape');
  await settings(page).waitFor({ state: 'detached' });
  await notice(page).getByText('Update available', { exact: true }).waitFor();
  await notice(page).getByRole('button', { name: 'Restart to update' }).focus();
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(page), 'Not now');
  await page.keyboard.press('Enter');
  await notice(page).waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => localStorage.getItem('vantorel-update-dismissed')), '9.9.0');
  const statusRead = page.waitForResponse((r) => r.url().includes('/ipc/update_status'));
  await page.reload();
  await launched(page);
  const status = await (await statusRead).json();
  assert.equal(status.value?.version, '9.9.0', 'the back end still holds the offer');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await notice(page).count(), 0, 'a dismissed version stays hidden after a reload');
  await screenshot(page, SCENARIO, 'dismissed');

  // 9.9.1 comes: "Check again" shows the notice once more.
  await publish('9.9.1');
  check = await openUpdatesGroup(page);
  await check.getByText('Vantorel 9.9.0 is available.', { exact: true }).waitFor();
  await check.getByRole('button', { name: 'Check again' }).click();
  await check.getByText('Vantorel 9.9.1 is available.', { exact: true }).waitFor();
  await notice(page).getByText(`Vantorel 9.9.1 is ready to install. You are on ${current}.`, { exact: true }).waitFor();
  await page.keyboard.press('Escape');
  await settings(page).waitFor({ state: 'detached' });
  await screenshot(page, SCENARIO, 'offered-again');

  // "Restart to update" while the channel holds its answer: downloading, nothing received yet;
  // the channel then gives up (503) and the install says so.
  await fakes.script('release', 'GET', MANIFEST, { hold: true });
  await notice(page).getByRole('button', { name: 'Restart to update' }).click();
  await notice(page).getByText('Downloading…', { exact: true }).waitFor();
  assert.equal(await notice(page).getByRole('progressbar').getAttribute('aria-valuenow'), '40');
  await screenshot(page, SCENARIO, 'installing-started');
  await fakes.reset();
  await notice(page).getByText('The update could not be installed: Could not fetch a valid release JSON from the remote', { exact: true }).waitFor();

  // "Try again": the package stops a quarter of the way, and the bar says how far it got.
  await publish('9.9.1', { holdAfter: 16384 });
  await notice(page).getByRole('button', { name: 'Try again' }).click();
  await notice(page).getByText('16.0 KB of 64.0 KB', { exact: true }).waitFor();
  assert.equal(await notice(page).getByRole('progressbar').getAttribute('aria-valuenow'), '25');
  assert.equal(await notice(page).getByRole('button').count(), 0, 'no button while installing');
  await screenshot(page, SCENARIO, 'installing');

  // The download breaks off: the failure in the back end's words, and "Try again".
  await fakes.reset();
  const failed = notice(page).locator('.vnt-update-notice-failed');
  await failed.waitFor();
  const breakText = await failed.textContent();
  assert.match(breakText, /^The update could not be installed: \S/);
  await notice(page).getByRole('button', { name: 'Try again' }).waitFor();
  await screenshot(page, SCENARIO, 'install-failed');

  // Whole and verified, the package is still refused as no AppImage, and nothing is replaced.
  await publish('9.9.1');
  await notice(page).getByRole('button', { name: 'Try again' }).click();
  await notice(page).getByText('The update could not be installed: invalid updater binary format', { exact: true }).waitFor();
  assert.ok((await fakes.requests('release')).some((r) => r.target === PACKAGE), 'the package was downloaded');
  assert.equal(readFileSync(installed, 'utf8'), 'the installed copy\n');
  await screenshot(page, SCENARIO, 'install-refused');

  // The channel serves the current version: the check clears the offer and the notice.
  await publish(current);
  check = await openUpdatesGroup(page);
  await check.getByText('The update could not be installed: invalid updater binary format', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'check-offer-failed');
  await check.getByRole('button', { name: 'Check again' }).click();
  await check.getByText('You are on the latest version.', { exact: true }).waitFor();
  await notice(page).waitFor({ state: 'detached' });
  await screenshot(page, SCENARIO, 'up-to-date');

  // The channel answers 503: the check says why.
  await fakes.script('release', 'GET', MANIFEST, { answer: { status: 503, body: 'down' } });
  await check.getByRole('button', { name: 'Check for updates' }).click();
  await check.getByText('Could not fetch a valid release JSON from the remote', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'check-failed');
  await page.keyboard.press('Escape');
  await settings(page).waitFor({ state: 'detached' });
  // The kit gives the focus back to the button that opened Settings in a timer of its own once
  // the dialog has gone; About must give back that focus, not the page's before it.
  await until(async () => (await focusedName(page)) === 'Settings', 'the focus back on Settings');

  // About from the application menu's event, with the version the shell answers.
  const before = await focusedName(page);
  await emitEvent(bridge, 'app-menu', 'about');
  await about(page).waitFor();
  await about(page).getByText(`Version ${current}`, { exact: true }).waitFor();
  await about(page).getByRole('img', { name: 'Vantorel' }).waitFor();
  // Its blocks: support, updates and security with the check and the two pages, the documents
  // published with each release, the licences and the maker, whose site is the footer's link.
  for (const name of ['Support', 'Updates and security', 'Documentation', 'Licences', 'The Vantorel authors']) {
    await about(page).getByRole('heading', { name, exact: true }).waitFor();
  }
  for (const name of ['View releases', 'Security advisories', 'Vantorel website']) await about(page).getByRole('button', { name, exact: true }).waitFor();
  assert.deepEqual(await about(page).locator('.vnt-about-docs li').allTextContents(), ['Setup', 'Recovery', 'Privacy', 'Support', 'Uninstall']);
  await about(page).getByText(`Copyright © ${new Date().getFullYear()} the Vantorel authors`, { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'about');

  // By keyboard: Tab to "View licences", Enter; the five documents are a list of buttons.
  await tabTo(page, 'View licences');
  await page.keyboard.press('Enter');
  await licences(page).waitFor();
  const entries = licences(page).getByRole('listitem').getByRole('button');
  assert.deepEqual(await entries.allTextContents(), [
    'Vantorel licence', 'Open-source components and what their licences require', 'The verbatim licence texts',
    'Bundled typeface licence (JetBrains Mono)', 'Bundled typeface licence (IBM Plex)']);
  await screenshot(page, SCENARIO, 'licences');

  // Each document as the page's assets have it, its first line compared with the built file.
  const paths = ['/legal/LICENSE.md', '/legal/THIRD-PARTY-NOTICES.md', '/legal/THIRD-PARTY-LICENSES.txt',
    '/fonts/JetBrainsMono-OFL.txt', '/fonts/IBMPlex-OFL.txt'];
  for (const [index, path] of paths.entries()) {
    const label = (await entries.nth(index).textContent()) ?? '';
    if (index === 0) {
      await tabTo(page, label);
      await page.keyboard.press('Enter');
    } else {
      await entries.nth(index).click();
    }
    const text = licences(page).locator('pre');
    await text.waitFor();
    const firstLine = readFileSync(join(BUILT_UI, path), 'utf8').split('\n')[0];
    assert.ok(firstLine.trim() !== '', `${path} begins with a line of text`);
    assert.equal(((await text.textContent()) ?? '').split('\n')[0], firstLine, path);
    await licences(page).getByText(label, { exact: true }).first().waitFor();
    if (index === 0) {
      await until(async () => (await focusedName(page)) === 'All documents', 'the focus on "All documents"');
      await screenshot(page, SCENARIO, 'licence-open');
    }
    await licences(page).getByRole('button', { name: 'All documents' }).click();
    await entries.first().waitFor();
  }

  // Escape closes the licences over About, then About, each returning the focus.
  await page.keyboard.press('Escape');
  await licences(page).waitFor({ state: 'detached' });
  await about(page).waitFor();
  await until(async () => (await focusedName(page)) === 'View licences', 'the focus back on "View licences"');
  await page.keyboard.press('Escape');
  await about(page).waitFor({ state: 'detached' });
  await until(async () => (await focusedName(page)) === before, 'the focus back where it was before About');

  assert.deepEqual(errors, []);
  console.log('PASS: updates and about');
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
  rmSync(work, { recursive: true, force: true });
}
