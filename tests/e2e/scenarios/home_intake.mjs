// Home mode and bringing repositories in, against the real back end: the empty home, "Open…"
// with a folder answered by the picker queue, the card's branch and changes, Discover over a
// tree with one repository already catalogued, Create with README, the Node template and MIT
// (the holder taken from the global Git identity), a clone from a local bare repository into
// "~/clones" and one refused for its credential URL, the recent operations' undo rules, and a
// clone cancelled while its server has not answered.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, focusedName, git, openApp, playwrightOrSkip, queueDialog, screenshot, until, writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'home_intake';
const servers = [];

const rail = (page) => page.getByRole('navigation', { name: 'Primary modes' });
const inWork = async (page) => (await rail(page).getByRole('button', { name: 'Work' }).getAttribute('aria-current')) === 'page';
const addDialog = (page) => page.getByRole('dialog', { name: 'Add repository' });
const catalogue = () => command(bridge, 'catalogue_list');
const now = () => new Date().toISOString().replace(/\.\d{3}Z$/, 'Z');

try {
  const home = join(bridge.root, 'home');
  mkdirSync(home, { recursive: true });
  writeFileSync(join(home, '.gitconfig'), '[user]\n\tname = Grace Holder\n\temail = grace@example.test\n');
  const work = join(bridge.root, 'work');
  const alphaPath = fixtureRepo(work, 'alpha', { commits: [
    { path: 'a.txt', text: 'a\n', message: 'Add a' }, { path: 'b.txt', text: 'b\n', message: 'Add b' }] });
  writeFile(alphaPath, 'a.txt', 'a changed\n');
  writeFile(alphaPath, 'b.txt', 'b changed\n');

  const { page, errors } = await openApp(browser, bridge);
  await page.getByRole('heading', { name: 'Let’s open some work' }).waitFor();
  await screenshot(page, SCENARIO, 'empty-home');

  // Open…: the queued picker answer fills the field; Enter adds and opens it in work mode.
  await page.getByRole('button', { name: 'Open…', exact: true }).click();
  await addDialog(page).waitFor();
  await queueDialog(bridge, alphaPath);
  await page.getByRole('button', { name: 'Browse… Repository folder' }).click();
  const folderField = page.getByLabel('Repository folder', { exact: true });
  await until(async () => (await folderField.inputValue()) === alphaPath, 'the picked folder in the field');
  await screenshot(page, SCENARIO, 'open-tab');
  await folderField.press('Enter');
  await until(() => inWork(page), 'work mode');
  // "Open…" went with home: the focus goes on from the screen now shown, not from the page's top.
  await until(() => page.evaluate(() => document.activeElement?.matches('section[aria-label="Work"]')
    && getComputedStyle(document.activeElement).outlineStyle !== 'none'), 'the focus on the Work screen, its ring shown');
  const [alpha] = await catalogue();
  assert.equal(alpha.pathAlias, alphaPath);
  await page.keyboard.press('Control+1');
  const alphaCard = page.getByRole('article', { name: 'alpha' });
  await alphaCard.getByText('2 modified').waitFor();
  await alphaCard.getByText('main', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'home-with-card');

  // Discover: three repositories, one already catalogued; the other two imported.
  const tree = join(work, 'tree');
  const [one, two, three] = ['one', 'two', 'three'].map((name) => fixtureRepo(tree, name));
  await command(bridge, 'catalogue_add', { path: one });
  await page.getByRole('button', { name: 'Discover…', exact: true }).click();
  await addDialog(page).waitFor();
  const scanField = page.getByLabel('Folder to scan', { exact: true });
  await scanField.fill(tree);
  await scanField.press('Enter');
  await page.getByRole('heading', { name: 'Found on disk' }).waitFor();
  const known = page.getByRole('checkbox', { name: `one ${one}` });
  assert.equal(await known.getAttribute('aria-checked'), 'true');
  assert.equal(await known.isDisabled(), true);
  await page.getByText('Already in catalogue').waitFor();
  await page.getByRole('checkbox', { name: `two ${two}` }).click();
  await page.getByRole('checkbox', { name: `three ${three}` }).press('Space');
  await screenshot(page, SCENARIO, 'discover-found');
  await page.getByRole('button', { name: 'Import selected (2)' }).click();
  await addDialog(page).waitFor({ state: 'detached' });
  const paths = (await catalogue()).map((r) => r.pathAlias);
  for (const path of [one, two, three]) assert.ok(paths.includes(path), `${path} catalogued`);

  // Create: README, Node and MIT; one commit with the three files, the holder in LICENSE.
  const parent = join(work, 'made');
  mkdirSync(parent, { recursive: true });
  // Reached by keyboard alone: Escape closes the dialog and gives the focus back to the button
  // that opened it, the arrow keys move between its tabs.
  await page.getByRole('button', { name: 'Open…', exact: true }).focus();
  await page.keyboard.press('Enter');
  await addDialog(page).waitFor();
  await page.keyboard.press('Escape');
  await addDialog(page).waitFor({ state: 'detached' });
  await until(async () => (await focusedName(page)) === 'Open…', 'the focus back on "Open…"');
  await page.keyboard.press('Enter');
  await addDialog(page).waitFor();
  await page.getByRole('tab', { name: 'Open' }).focus();
  await page.keyboard.press('ArrowRight');
  await until(async () => (await page.getByRole('tab', { name: 'Create' }).getAttribute('aria-selected')) === 'true', 'the Create tab');
  await page.getByLabel('Repository name').fill('fresh');
  await page.getByLabel('Create in', { exact: true }).fill(parent);
  const holder = page.getByLabel('Copyright holder');
  await until(async () => (await holder.inputValue()) === 'Grace Holder', 'the holder from the identity');
  const commands = await page.getByLabel('Exact commands').textContent();
  assert.ok(commands.includes(`git -C ${parent}/fresh add README.md .gitignore LICENSE`), commands);
  await screenshot(page, SCENARIO, 'create-tab');
  await page.getByRole('button', { name: 'Create repository' }).click();
  await until(() => inWork(page), 'work mode after create');
  const fresh = join(parent, 'fresh');
  assert.equal(git(fresh, 'rev-list', '--count', 'HEAD'), '1');
  assert.deepEqual(git(fresh, 'ls-tree', '--name-only', 'HEAD').split('\n').sort(), ['.gitignore', 'LICENSE', 'README.md']);
  assert.ok(readFileSync(join(fresh, 'LICENSE'), 'utf8').includes('Grace Holder'));

  // Clone from a local bare repository into ~/clones.
  const source = join(work, 'source.git');
  git(alphaPath, 'clone', '-q', '--bare', alphaPath, source);
  mkdirSync(join(home, 'clones'), { recursive: true });
  await page.keyboard.press('Control+1');
  await page.getByRole('button', { name: 'Clone…', exact: true }).click();
  const cloneDialog = page.getByRole('dialog', { name: 'Clone repository' });
  await cloneDialog.waitFor();
  const urlField = page.getByRole('textbox', { name: 'Repository URL' });
  assert.equal(await urlField.getAttribute('placeholder'), 'git@example.com:team/project.git');
  await urlField.fill(source);
  await urlField.press('Enter');
  const destination = page.getByRole('textbox', { name: 'Destination', exact: true });
  await destination.fill('~/clones');
  await page.getByText('Destination is valid').waitFor();
  await destination.press('Enter');
  const exact = await page.getByLabel('Exact command').textContent();
  assert.ok(exact.startsWith('cd ~/clones && '), exact);
  await screenshot(page, SCENARIO, 'clone-mode');
  await page.getByRole('button', { name: 'Clone repository' }).click();
  await page.getByText('Clone complete').waitFor();
  await page.getByRole('list', { name: 'Validation' }).getByText('refs/heads/main').waitFor();
  await screenshot(page, SCENARIO, 'clone-done');
  await page.getByRole('button', { name: 'Open repository' }).click();
  await until(() => inWork(page), 'work mode after clone');
  assert.ok((await catalogue()).some((r) => r.pathAlias.endsWith('/clones/source')));

  // A credential URL: refused by the back end, its token nowhere on the page.
  const TOKEN = 'tok3nSECRETvalue';
  await page.keyboard.press('Control+1');
  await page.getByRole('button', { name: 'Clone…', exact: true }).click();
  await cloneDialog.waitFor();
  await urlField.fill(`https://user:${TOKEN}@127.0.0.1:9/r.git`);
  await urlField.press('Enter');
  await destination.fill('~/clones');
  await destination.press('Enter');
  assert.ok((await page.getByLabel('Exact command').textContent()).includes('https://127.0.0.1:9/r.git'));
  await page.getByRole('button', { name: 'Clone repository' }).click();
  await cloneDialog.getByRole('alert').waitFor();
  assert.ok(!(await page.content()).includes(TOKEN), 'the token is not on the page');
  await screenshot(page, SCENARIO, 'clone-refused');
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await cloneDialog.waitFor({ state: 'detached' });

  // Recent operations: a hard reset through the commands offers Undo, which reviews a hard reset
  // to the branch's earlier value; a fetch has none; a failed background fetch is not listed.
  const before = git(alphaPath, 'rev-parse', 'main');
  git(alphaPath, 'checkout', '-q', '--', '.');
  const plan = await command(bridge, 'operation_plan', { request: { requestId: 'req-reset', repositoryId: alpha.id, type: 'reset',
    intent: 'Reset main to its parent', parameters: { mode: 'hard', target: 'HEAD~1' } } });
  await command(bridge, 'operation_execute', { request: { operationId: plan.operationId, confirmedAt: now() } });
  assert.notEqual(git(alphaPath, 'rev-parse', 'main'), before);
  // The failed background fetch runs before the listed fetch, so the list read that shows the
  // latter has seen it.
  git(alphaPath, 'remote', 'add', 'origin', join(work, 'missing.git'));
  const failedFetch = await command(bridge, 'operation_execute_direct', { request: { requestId: 'req-bg', repositoryId: alpha.id,
    type: 'fetch', intent: 'background fetch', parameters: { remote: 'origin' } } });
  assert.equal(failedFetch.status, 'failed');
  git(alphaPath, 'remote', 'set-url', 'origin', source);
  await command(bridge, 'operation_execute_direct', { request: { requestId: 'req-fetch', repositoryId: alpha.id, type: 'fetch',
    intent: 'Fetch origin', parameters: { remote: 'origin' } } });
  const recent = page.getByRole('region', { name: 'Recent operations' }).or(page.locator('section[aria-labelledby="vnt-home-operations"]'));
  const resetRow = recent.getByRole('listitem', { name: 'Reset main to its parent' });
  await resetRow.waitFor();
  const fetchRow = recent.getByRole('listitem', { name: 'Fetch origin' });
  await fetchRow.waitFor();
  assert.equal(await fetchRow.getByRole('button', { name: 'Undo' }).count(), 0, 'a fetch has no undo');
  assert.equal(await page.locator(`[data-operation-id="${failedFetch.id}"]`).count(), 0, 'a failed background fetch is not listed');
  await screenshot(page, SCENARIO, 'recent-operations');
  await resetRow.getByRole('button', { name: 'Undo' }).click();
  const review = page.getByRole('dialog').filter({ hasText: 'Undo: Reset main to its parent' });
  await review.waitFor();
  await screenshot(page, SCENARIO, 'undo-review');
  const confirm = review.getByRole('button', { name: /^Confirm/ });
  await until(async () => (await confirm.count()) > 0 && await confirm.first().isEnabled(), 'the confirmation ready');
  await confirm.first().click();
  await until(() => git(alphaPath, 'rev-parse', 'main') === before, 'main back at its earlier commit');

  // The card menu's removal: asked in the action bar, the entry gone, the folder kept.
  await page.keyboard.press('Control+1');
  await page.getByRole('article', { name: 'two' }).click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Remove from catalogue…' }).click();
  await page.getByText('Remove two from Vantorel?').waitFor();
  await screenshot(page, SCENARIO, 'remove-prompt');
  await page.getByRole('button', { name: 'Remove entry' }).click();
  await page.locator('.vnt-toast').filter({ hasText: 'Removed two from Vantorel' }).waitFor();
  assert.ok(!(await catalogue()).some((r) => r.pathAlias === two), 'two is no longer catalogued');
  assert.equal(git(two, 'rev-parse', '--is-inside-work-tree'), 'true');

  // Cancelling a clone from a server that has not answered yet (as a slow or stalled host keeps a
  // person waiting) returns to the mode step and leaves no folder. The server holds every
  // request, so the clone cannot finish before Cancel however busy the machine is.
  const stalled = createServer(() => { /* never answers */ });
  await new Promise((resolve) => stalled.listen(0, '127.0.0.1', resolve));
  servers.push(stalled);
  await page.getByRole('button', { name: 'Clone…', exact: true }).click();
  await cloneDialog.waitFor();
  await urlField.fill(`http://127.0.0.1:${stalled.address().port}/large.git`);
  await urlField.press('Enter');
  await destination.fill('~/clones');
  await destination.press('Enter');
  await page.getByRole('button', { name: 'Clone repository' }).click();
  await page.getByRole('button', { name: 'Cancel clone' }).click();
  await page.getByRole('group', { name: 'Clone mode' }).waitFor();
  assert.equal(await cloneDialog.getByRole('alert').count(), 0, 'cancelled, not failed');
  await screenshot(page, SCENARIO, 'clone-cancelled');
  assert.ok(!existsSync(join(home, 'clones', 'large')), 'no folder left after the cancelled clone');
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();

  assert.deepEqual(errors, []);
  console.log('PASS home_intake');
} finally {
  await browser.close();
  await bridge.stop();
  for (const server of servers) { server.closeAllConnections(); server.close(); }
}
