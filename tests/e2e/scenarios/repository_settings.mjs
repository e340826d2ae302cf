// The repository settings dialog against the real back end on repositories made with real Git
// (a bare remote, the bridge's HOME its own folder so that the global configuration is this
// scenario's): the toolbar's door to the overview with its chips and "Copy path"; the author
// saved to the repository and as the global default, read back with `git config`; Safe Mode
// refusing the repository scope of a damaged repository while the global default saves; a
// remote added, renamed, given a push URL and removed through the preview; remotes tested
// live; a shallow clone's state; the context panel's, the title bar's and the palette's doors
// (the last giving the focus back where the palette was opened, and disabled with no repository
// open); the keyboard paths; and the dialog for a repository that left the catalogue.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  APP_WITH_NAVIGATION, CHROMIUM, bridgeForTest, command, fixtureRepo, focusMenuItem, git, openComponent, playwrightOrSkip, screenshot,
  selectPaletteItem, until,
} from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'repository_settings';

// The global configuration the bridge's Git reads: its HOME, no system file.
const globalConfig = (key) => execFileSync('git', ['config', '--global', key], {
  encoding: 'utf8', env: { PATH: process.env.PATH, HOME: join(bridge.root, 'home'), GIT_CONFIG_NOSYSTEM: '1' },
}).trim();

try {
  const work = join(bridge.root, 'work');
  const path = fixtureRepo(work, 'settings');
  const bare = join(work, 'origin.git');
  git(work, 'clone', '-q', '--bare', path, bare);
  git(path, 'remote', 'add', 'origin', bare);
  git(path, 'fetch', '-q', 'origin');
  git(path, 'branch', '-q', '-u', 'origin/main');
  git(path, 'remote', 'add', 'gone', join(work, 'missing.git'));
  const backup = join(work, 'backup.git');
  git(work, 'init', '-q', '--bare', backup);
  const repository = await command(bridge, 'catalogue_add', { path });
  // A damaged one (Safe Mode) and a shallow clone.
  const brokenPath = fixtureRepo(work, 'broken');
  const broken = await command(bridge, 'catalogue_add', { path: brokenPath });
  const index = readFileSync(join(brokenPath, '.git', 'index'));
  writeFileSync(join(brokenPath, '.git', 'index'), index.subarray(0, Math.floor(index.length / 2)));
  const shallowPath = join(work, 'shallow');
  git(work, 'clone', '-q', '--depth', '1', pathToFileURL(path).href, shallowPath);
  const shallow = await command(bridge, 'catalogue_add', { path: shallowPath });
  await command(bridge, 'repository_open', { repoId: repository.id });

  const { page, context, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
  page.setDefaultTimeout(60_000);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: bridge.url });
  const nav = (script, arg) => page.evaluate(script, arg);
  await nav((id) => window.__navigation.getState().navigate({ mode: 'work', repoId: id }), repository.id);
  const dialog = page.getByRole('dialog', { name: /^Repository settings/ });
  const sections = dialog.getByRole('navigation', { name: 'Repository settings sections' });
  const section = (name) => sections.getByRole('button', { name: new RegExp(`^${name}`) });
  const openOn = async (id, on) => {
    await nav(([repo, s]) => window.__navigation.getState().openRepositorySettings(repo, s), [id, on]);
    await dialog.waitFor();
  };
  const closeDialog = async () => {
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  };

  // The toolbar's "Repository settings…": the overview with the branch, the host chip and the path.
  const toolbar = page.getByRole('toolbar', { name: 'Repository toolbar' });
  // The menu reads the editors as it opens; their answer (none here) adds its note below every
  // item, so the item stays under the pointer where it was drawn (the note may widen the menu).
  await toolbar.getByRole('button', { name: 'Actions' }).click();
  const settingsItem = page.getByRole('menuitem', { name: 'Repository settings…' });
  const drawnAt = await settingsItem.boundingBox();
  await page.getByRole('menu').getByText('Install Visual Studio Code, Cursor or Zed to open repositories in an editor.', { exact: true }).waitFor();
  const pointer = { x: drawnAt.x + drawnAt.width / 2, y: drawnAt.y + drawnAt.height / 2 };
  const nowAt = await settingsItem.boundingBox();
  assert.ok(pointer.x > nowAt.x && pointer.x < nowAt.x + nowAt.width && pointer.y > nowAt.y && pointer.y < nowAt.y + nowAt.height,
    `the item is still under the pointer: drawn at ${JSON.stringify(drawnAt)}, now at ${JSON.stringify(nowAt)}`);
  await settingsItem.click();
  await dialog.waitFor();
  await dialog.getByRole('heading', { name: 'Overview', exact: true }).waitFor();
  assert.equal(await section('Overview').getAttribute('aria-current'), 'page');
  await dialog.getByRole('group', { name: 'Current branch' }).getByText('main', { exact: true }).waitFor();
  await dialog.getByRole('group', { name: 'Current branch' }).getByText('Tracking origin/main', { exact: true }).waitFor();
  // The bare remote is a local path: its host is the empty text, so no host chip; the branch and path are there.
  await dialog.getByText(repository.pathAlias, { exact: true }).first().waitFor();
  // Two remotes never tested: the authentication section carries its dot.
  await section('Authentication').getByRole('img', { name: 'Needs attention' }).waitFor();
  await dialog.getByRole('button', { name: 'Copy path' }).click();
  await dialog.getByRole('button', { name: 'Copied' }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), repository.pathAlias);
  await screenshot(page, SCENARIO, 'overview');

  // Identity by keys: the section by arrows, the fields typed, Enter saves to this repository.
  await section('Overview').focus();
  await page.keyboard.press('ArrowDown');
  await until(async () => (await section('Git identity').getAttribute('aria-current')) === 'page', 'the identity section by an arrow');
  const nameField = dialog.getByRole('textbox', { name: 'Author name' });
  const emailField = dialog.getByRole('textbox', { name: 'Author email' });
  await nameField.waitFor();
  await nameField.focus();
  await page.keyboard.type('Alex Example');
  await page.keyboard.press('Tab');
  await page.keyboard.type('alex@example.com');
  // A save into the repository waits for its Safe Mode to be known (the health read under way).
  await until(async () => (await dialog.getByRole('button', { name: 'Save Git identity' }).getAttribute('aria-disabled')) === null,
    'the save enabled');
  await page.keyboard.press('Enter');
  await dialog.getByText("Saved to this repository's Git configuration.", { exact: true }).waitFor();
  assert.equal(git(path, 'config', '--local', 'user.name'), 'Alex Example');
  const effective = dialog.getByRole('group', { name: 'Effective author' });
  await effective.getByText('alex@example.com', { exact: true }).waitFor();
  await effective.getByText('A repository override is set.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'identity-repository');
  // A name of only spaces is refused before anything is sent.
  await nameField.fill('   ');
  await dialog.getByRole('button', { name: 'Save Git identity' }).click();
  await dialog.getByText('Enter both an author name and an author email before saving.', { exact: true }).waitFor();
  assert.equal(git(path, 'config', '--local', 'user.name'), 'Alex Example');
  // The global default by keys: the scope radio group by an arrow refills both fields.
  await dialog.getByRole('radio', { name: 'This repository only' }).focus();
  await page.keyboard.press('ArrowRight');
  await until(async () => dialog.getByRole('radio', { name: 'Global default' }).isChecked(), 'the global scope by an arrow');
  assert.equal(await nameField.inputValue(), '');
  await nameField.fill('Glen Global');
  await emailField.fill('glen@example.com');
  await dialog.getByRole('button', { name: 'Save Git identity' }).click();
  await dialog.getByText('Saved as the global Git default.', { exact: true }).waitFor();
  assert.equal(globalConfig('user.email'), 'glen@example.com');
  await screenshot(page, SCENARIO, 'identity-global');
  await closeDialog();

  // Safe Mode on the damaged repository: the repository scope refuses, the global default saves.
  assert.equal((await command(bridge, 'health_get', { repoId: broken.id })).safeMode, true);
  await openOn(broken.id, 'identity');
  await dialog.getByText("Safe Mode will not write to this repository's Git config. The global default stays available.", { exact: true }).first().waitFor();
  const save = dialog.getByRole('button', { name: 'Save Git identity' });
  await until(async () => (await save.getAttribute('aria-disabled')) === 'true', 'saving refused for the repository');
  await screenshot(page, SCENARIO, 'identity-safe-mode');
  await dialog.getByRole('radio', { name: 'Global default' }).check();
  await nameField.fill('Safe Global');
  await emailField.fill('safe@example.com');
  await until(async () => (await save.getAttribute('aria-disabled')) === null, 'saving offered for the global default');
  await save.click();
  await dialog.getByText('Saved as the global Git default.', { exact: true }).waitFor();
  assert.equal(globalConfig('user.email'), 'safe@example.com');
  await closeDialog();

  // Remotes: added by keys through the preview, renamed, given a push URL and removed, each
  // closing the dialog; reopened, it shows the new state.
  const remotes = () => git(path, 'remote').split('\n').filter(Boolean).sort();
  const remoteList = dialog.getByRole('list', { name: 'Configured remotes' });
  await openOn(repository.id, 'remotes');
  await screenshot(page, SCENARIO, 'remotes');
  await dialog.getByRole('textbox', { name: 'Name', exact: true }).focus();
  await page.keyboard.type('backup');
  await page.keyboard.press('Tab');
  await page.keyboard.type(backup);
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await confirmUntil(page, async () => remotes().includes('backup'), 'the remote added');
  assert.match(git(path, 'remote', '-v'), new RegExp(`^backup\\s+${backup.replaceAll('/', '\\/')} \\(fetch\\)`, 'm'));

  await openOn(repository.id, 'remotes');
  await remoteList.getByRole('button', { name: 'Select remote backup' }).click();
  const chosen = dialog.getByRole('region', { name: 'backup' });
  await chosen.getByRole('textbox', { name: 'Rename remote' }).fill('mirror');
  await chosen.getByRole('button', { name: 'Rename' }).click();
  await dialog.waitFor({ state: 'detached' });
  await confirmUntil(page, async () => remotes().includes('mirror'), 'the remote renamed');

  await openOn(repository.id, 'remotes');
  await remoteList.getByRole('button', { name: 'Select remote mirror' }).click();
  const mirror = dialog.getByRole('region', { name: 'mirror' });
  await mirror.getByText('Uses the fetch URL for pushes.', { exact: true }).waitFor();
  const pushTarget = join(work, 'push.git');
  await mirror.getByRole('textbox', { name: 'Push URL: New URL' }).fill(pushTarget);
  await mirror.getByRole('button', { name: 'Set push URL' }).click();
  await dialog.waitFor({ state: 'detached' });
  await confirmUntil(page, async () => git(path, 'remote', 'get-url', '--push', 'mirror') === pushTarget, 'the push URL set');

  await openOn(repository.id, 'remotes');
  await remoteList.getByRole('button', { name: 'Select remote mirror' }).click();
  await dialog.getByRole('region', { name: 'mirror' }).getByText(pushTarget, { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'remotes-mirror');
  await dialog.getByRole('region', { name: 'mirror' }).getByRole('button', { name: 'Remove remote' }).click();
  await dialog.waitFor({ state: 'detached' });
  await confirmUntil(page, async () => !remotes().includes('mirror'), 'the remote removed');
  await openOn(repository.id, 'remotes');
  await remoteList.getByRole('button', { name: 'Select remote gone' }).waitFor();
  // The list is the catalogue's, read again once the removal is announced.
  await remoteList.getByRole('button', { name: 'Select remote mirror' }).waitFor({ state: 'detached' });
  // Without a provider connection the link panel says where to connect one, and offers no link.
  await dialog.getByText('No provider connections are available. Connect one in Settings → Provider connections.', { exact: true }).waitFor();
  await dialog.getByRole('button', { name: 'Open Provider connections' }).waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Link provider repository' }).count(), 0);
  await closeDialog();

  // Authentication: origin tested ready with the check's message, the missing folder unavailable.
  await openOn(repository.id, 'authentication');
  const card = (name) => dialog.getByRole('listitem', { name });
  // The missing folder was never reached; origin was, by the page's own fetch, and is tested again.
  await card('gone').getByText('Not tested yet', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'authentication-untested');
  await card('origin').getByRole('button', { name: 'Test connection' }).click();
  // The card said Ready from the page's fetch already: the test has ended once the other
  // card's test is free again (one test at a time), and only then is its check stored.
  await until(async () => !(await card('gone').getByRole('button', { name: 'Test connection' }).isDisabled()), 'one test at a time, then free');
  await card('origin').getByText('Ready', { exact: true }).waitFor();
  const checked = (await command(bridge, 'catalogue_list')).find((r) => r.id === repository.id).remotes.find((r) => r.name === 'origin');
  assert.equal(checked.lastAccess.status, 'ok');
  if (checked.lastAccess.message) await card('origin').getByText(checked.lastAccess.message, { exact: true }).waitFor();
  await card('gone').getByRole('button', { name: 'Test connection' }).click();
  await card('gone').getByText('Unavailable', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'authentication');
  await closeDialog();

  // State: the shallow clone says so once its status is read.
  await openOn(shallow.id, 'state');
  await dialog.getByRole('group', { name: 'Shallow clone' }).getByText('Yes', { exact: true }).waitFor();
  await dialog.getByRole('group', { name: 'Partial clone' }).getByText('No', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'state-shallow');
  await closeDialog();

  // The context panel's "Add remote" opens the remotes section.
  const panel = page.getByRole('complementary', { name: 'Repository context' });
  await panel.getByRole('button', { name: 'Add remote' }).click();
  await dialog.waitFor();
  assert.equal(await section('Remotes & provider').getAttribute('aria-current'), 'page');
  await closeDialog();

  // The title bar switcher's "Discover…" opens the add-repository dialog on its discover tab.
  await page.getByRole('button', { name: /^Switch repository:/ }).click();
  await page.getByRole('menuitem', { name: 'Discover…' }).click();
  const add = page.getByRole('dialog', { name: 'Add repository' });
  await add.waitFor();
  assert.equal(await add.getByRole('tab', { name: 'Discover' }).getAttribute('aria-selected'), 'true');
  await page.keyboard.press('Escape');
  await add.waitFor({ state: 'detached' });

  // The palette's "Repository settings…", opened from the toolbar's "Actions" by Ctrl+K: the
  // overview of the open repository, and on closing the focus back on "Actions", its ring shown.
  const palette = page.getByRole('dialog', { name: 'Command palette' });
  const paletteItem = palette.getByRole('option', { name: /^Repository settings…/ });
  const actions = toolbar.getByRole('button', { name: 'Actions' });
  const focusBackOnActions = () => until(() => actions.evaluate((b) => b === document.activeElement && b.hasAttribute('data-focus-returned')
    && getComputedStyle(b).outlineStyle !== 'none'), 'the focus back on "Actions" with its ring');
  // The same item of the "Actions" menu, by keys: the menu and its item are gone when the dialog
  // closes, and the focus goes back to "Actions".
  await actions.focus();
  await page.keyboard.press('Enter');
  await focusMenuItem(page, page.getByRole('menu'), 'Repository settings…');
  await page.keyboard.press('Enter');
  await dialog.getByRole('heading', { name: 'Overview', exact: true }).waitFor();
  await closeDialog();
  await focusBackOnActions();
  await page.keyboard.press('Control+k');
  await palette.waitFor();
  await page.keyboard.type('repository settings');
  await selectPaletteItem(page, palette, 'Repository settings…');
  await screenshot(page, SCENARIO, 'palette-item');
  await page.keyboard.press('Enter');
  await dialog.waitFor();
  await dialog.getByRole('heading', { name: 'Overview', exact: true }).waitFor();
  await page.getByRole('dialog', { name: `Repository settings: ${repository.displayName}` }).waitFor();
  await closeDialog();
  await focusBackOnActions();
  await screenshot(page, SCENARIO, 'palette-focus-back');
  // With no repository open the item is listed, disabled, with the reason.
  await nav(() => window.__navigation.getState().openTabIds.forEach((id) => window.__navigation.getState().closeRepoTab(id)));
  await page.keyboard.press('Control+k');
  await palette.waitFor();
  await page.keyboard.type('repository settings');
  await paletteItem.waitFor();
  assert.equal(await paletteItem.getAttribute('aria-disabled'), 'true');
  assert.match(await paletteItem.textContent(), /No repository open$/);
  await screenshot(page, SCENARIO, 'palette-item-disabled');
  await page.keyboard.press('Escape');
  await palette.waitFor({ state: 'detached' });

  // A repository no longer in the catalogue.
  await openOn('no-such-repository', 'overview');
  await dialog.getByText('This repository is no longer in your catalogue, so there is nothing here to change.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'repository-gone');
  await dialog.getByRole('button', { name: 'Close' }).last().click();
  await dialog.waitFor({ state: 'detached' });

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
