// The frame of the interface against the real back end: an empty catalogue starts into the
// shell; the rail's hover shade; the work and share placeholders reached by their keys; a
// repository with two modified and one untracked file in the switcher; the status bar's Git
// version and the monitoring switch; a commit made outside updating the count; the branch
// menu; the bare notice; the scale keys failing in the bridge, which has no window; the
// context-menu rule.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, git, openApp, playwrightOrSkip, screenshot, until, writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'shell_frame';

const launched = (page) => until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
const rail = (page) => page.getByRole('navigation', { name: 'Primary modes' });
const switcher = (page) => page.getByRole('button', { name: /^Switch repository:/ });

try {
  const work = join(bridge.root, 'work');
  const { page, context, errors } = await openApp(browser, bridge);
  const logged = [];
  page.on('console', (message) => logged.push(message.text()));

  // An empty catalogue: the frame, launch_ready once, home current.
  await launched(page);
  await rail(page).waitFor();
  assert.equal(await page.evaluate(() => performance.getEntriesByName('vantorel-main-visible').length), 1);
  assert.equal(await switcher(page).textContent(), 'Add repository');
  assert.equal(await rail(page).getByRole('button', { name: 'Home' }).getAttribute('aria-current'), 'page');
  for (const name of ['Title bar', 'Status bar']) assert.equal(await page.getByLabel(name, { exact: true }).count(), 1, name);
  await screenshot(page, SCENARIO, 'empty-catalogue');

  // A rail button pointed at takes the chrome's hover shade, as the title bar's do, not the
  // page's light one, under which its light icon and label vanish.
  // The shade is read once its transition has ended: under load, a read right after the
  // pointer arrives can land at the transition's first frame.
  const hoverShade = async (button) => {
    await button.hover();
    return button.evaluate(async (b) => {
      getComputedStyle(b).backgroundColor;
      await Promise.all(b.getAnimations().map((animation) => animation.finished));
      return getComputedStyle(b).backgroundColor;
    });
  };
  const chromeShade = await hoverShade(page.getByRole('button', { name: /^Command palette/ }));
  for (const mode of ['Home', 'Work']) assert.equal(await hoverShade(rail(page).getByRole('button', { name: mode })), chromeShade, mode);
  await screenshot(page, SCENARIO, 'rail-hover');

  // Ctrl+2: the work placeholder with the empty-catalogue text and no "Open {name}".
  await page.keyboard.press('Control+2');
  const placeholder = page.getByRole('region', { name: 'No repository open: Work' });
  await placeholder.waitFor();
  assert.ok((await placeholder.textContent()).includes(
    'Open a repository from this device to use Work. Your catalogue is empty. Add one to get started.'));
  assert.deepEqual(await placeholder.getByRole('button').allTextContents(), ['Open repository…', 'Clone…', 'Discover…']);
  await screenshot(page, SCENARIO, 'placeholder');

  // Ctrl+6: share mode, which has its own placeholder while no repository is open.
  await page.keyboard.press('Control+6');
  await page.getByRole('region', { name: 'No repository open: Share' }).waitFor();
  assert.equal(await rail(page).getByRole('button', { name: 'Share' }).getAttribute('aria-current'), 'page');
  await screenshot(page, SCENARIO, 'share-placeholder');
  await page.keyboard.press('Control+2');
  await placeholder.waitFor();

  // The status bar: the version `git --version` prints.
  const version = execFileSync('git', ['--version'], { encoding: 'utf8' }).trim().replace(/^git version /, '');
  await page.getByLabel('Status bar').getByText(`git ${version}`, { exact: true }).waitFor();

  // A repository with two modified files and one untracked.
  const alphaPath = fixtureRepo(work, 'alpha', { commits: [
    { path: 'a.txt', text: 'a\n', message: 'Add a' }, { path: 'b.txt', text: 'b\n', message: 'Add b' }] });
  git(alphaPath, 'branch', 'topic');
  git(alphaPath, 'branch', 'feature');
  writeFile(alphaPath, 'a.txt', 'a changed\n');
  writeFile(alphaPath, 'b.txt', 'b changed\n');
  writeFile(alphaPath, 'new.txt', 'new\n');
  // Added as the product adds a folder: catalogued, then opened, which starts its watcher.
  const alpha = await command(bridge, 'catalogue_add', { path: alphaPath });
  await command(bridge, 'repository_open', { repoId: alpha.id });
  await page.reload();
  await launched(page);
  await until(async () => (await switcher(page).textContent()).startsWith('alpha'), 'the switcher naming alpha');
  await page.getByLabel('3 changes', { exact: true }).first().waitFor();
  // The watcher registers its watches first.
  await until(async () => (await page.getByRole('switch', { name: /^Monitoring/ }).textContent()) === 'Monitoring enabled',
    'the watcher live');
  await screenshot(page, SCENARIO, 'repository');

  // The branch menu: local branches by name, only the current one disabled.
  await page.getByRole('button', { name: 'Switch branch: main' }).click();
  const branches = page.getByRole('menu');
  await branches.waitFor();
  assert.deepEqual(await branches.getByRole('menuitem').allTextContents(), ['feature', 'main', 'topic']);
  const disabled = [];
  for (const item of await branches.getByRole('menuitem').all()) disabled.push(await item.getAttribute('aria-disabled'));
  assert.deepEqual(disabled, [null, 'true', null]);
  await screenshot(page, SCENARIO, 'branch-menu');
  await page.keyboard.press('Escape');
  await until(async () => (await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))) === 'Switch branch: main',
    'the focus back on the branch switcher');

  // A commit made outside: the count follows without a reload.
  git(alphaPath, 'add', 'a.txt');
  git(alphaPath, 'commit', '-q', '-m', 'Commit a outside');
  await page.getByLabel('2 changes', { exact: true }).first().waitFor();

  // The monitoring switch pauses monitoring in the catalogue.
  await page.getByRole('switch', { name: 'Monitoring enabled' }).click();
  await page.getByRole('switch', { name: 'Monitoring paused' }).waitFor();
  assert.equal((await command(bridge, 'catalogue_list')).find((r) => r.id === alpha.id).monitoringEnabled, false);

  // Ctrl+= asks for 110; the bridge has no window, so the page logs the envelope's text.
  const zoomCalls = [];
  page.on('request', (r) => { if (r.url().includes('/ipc/ui_set_zoom')) zoomCalls.push(r.postData()); });
  await page.keyboard.press('Control+Equal');
  await until(() => logged.some((line) => line.startsWith('[vantorel] interface scale could not be applied:')), 'the scale failure');
  assert.deepEqual(zoomCalls.map((body) => JSON.parse(body)), [{ percent: 110 }]);
  const line = logged.find((l) => l.startsWith('[vantorel] interface scale could not be applied:'));
  assert.ok(line.includes('the main window is unavailable') && !line.includes('{'), line);
  // The page the shell does not zoom scales itself, as the window would; Ctrl+0 undoes it.
  assert.equal(await page.evaluate(() => document.documentElement.style.zoom), '1.1');
  await page.keyboard.press('Control+0');
  await until(() => page.evaluate(() => document.documentElement.style.zoom === ''), 'the page back at 100 %');

  // The context-menu rule: kept in a text field, suppressed on a menu row.
  const kept = await page.evaluate(() => {
    const field = document.createElement('textarea');
    document.body.append(field);
    const open = (target) => target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    const result = { field: open(field), switcher: open(document.querySelector('[aria-label^="Switch repository"]')) };
    field.remove();
    return result;
  });
  assert.deepEqual(kept, { field: true, switcher: false });

  // The switcher menu and a bare repository made active there: the bare notice.
  const barePath = fixtureRepo(work, 'vault.git', { bare: true });
  const bare = await command(bridge, 'catalogue_add', { path: barePath });
  await page.reload();
  await launched(page);
  await switcher(page).click();
  const menu = page.getByRole('menu');
  await menu.waitFor();
  await screenshot(page, SCENARIO, 'switcher-menu');
  // The intake items work as they do on Home: Clone… opens the clone dialog.
  for (const name of ['Clone…', 'Open…', 'Create…', 'Discover…']) {
    assert.equal(await menu.getByRole('menuitem', { name }).getAttribute('aria-disabled'), null, `${name} offered`);
  }
  await menu.getByRole('menuitem', { name: 'Clone…' }).click();
  const cloneDialog = page.getByRole('dialog').filter({ hasText: 'Clone' }).first();
  await cloneDialog.waitFor();
  await screenshot(page, SCENARIO, 'switcher-clone-dialog');
  await page.keyboard.press('Escape');
  await cloneDialog.waitFor({ state: 'detached' });
  await switcher(page).click();
  await menu.waitFor();
  await menu.getByRole('menuitem', { name: bare.displayName }).click();
  // Home is unaffected by a bare repository; work shows the notice in its place.
  assert.equal(await page.getByRole('heading', { name: 'This repository has no working tree' }).count(), 0);
  await page.keyboard.press('Control+2');
  await page.getByRole('heading', { name: 'This repository has no working tree' }).waitFor();
  assert.ok((await page.getByRole('region', { name: 'This repository has no working tree' }).textContent()).includes('Bare · read-only'));
  assert.equal(await page.getByRole('switch', { name: /^Monitoring/ }).count(), 0);
  await screenshot(page, SCENARIO, 'bare-notice');

  // The notification centre: empty.
  await page.getByRole('button', { name: 'Notifications', exact: true }).click();
  await page.getByText('You’re all caught up.').waitFor();
  await screenshot(page, SCENARIO, 'notifications');
  await page.keyboard.press('Escape');

  // The three presets, and a narrow window.
  for (const preset of ['graphite', 'slate', 'light']) {
    await page.evaluate((p) => window.localStorage.setItem('vantorel.theme.v2', p), preset);
    await page.reload();
    await launched(page);
    await rail(page).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.preset), preset);
    await screenshot(page, SCENARIO, `preset-${preset}`);
  }
  await page.setViewportSize({ width: 760, height: 800 });
  await screenshot(page, SCENARIO, 'narrow');

  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
