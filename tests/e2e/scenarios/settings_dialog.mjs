// The settings dialog against the real back end: opened from the rail (on the account overview,
// signed out) and from the palette; the search; a diff preference changed, saved, read back with
// settings_get and reset; an unknown stored row emptied and refused; reduced motion switched on
// and off again; a theme card applied at once and kept over a reload; a scale preset; the
// machine's helpers and signing key as git_authentication_diagnostics and identity_list answer
// them; an AI consent switched on; the whole diff edit and save by keyboard; Escape returning the
// focus to the rail, and, for the dialog the palette opened, to where the palette was opened.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, command, focusMenuItem, openApp, playwrightOrSkip, screenshot, selectPaletteItem, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'settings_dialog';

const launched = (page) => until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
const railSettings = (page) => page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Settings' });
const dialog = (page) => page.getByRole('dialog', { name: 'Settings' });
const groupButton = (page, name) => dialog(page).getByRole('navigation', { name: 'Settings groups' }).getByRole('button', { name });
const row = (page, key) => dialog(page).locator(`[data-setting="${key}"]`);
const footerSays = (page, text) => dialog(page).locator('footer').getByText(text, { exact: true }).waitFor();
const storedEntry = async (group, key) =>
  (await command(bridge, 'settings_get')).find((g) => g.id === group)?.entries.find((e) => e.key === key);
// Every form row lies within its slot and each slot ends where the next begins; with `even`, the
// slots are all of one height.
const rowsStacked = (page, even = false) => dialog(page).locator('.vnt-settings-slot').evaluateAll((slots, alike) => {
  const boxes = slots.sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index)).map((slot) => ({
    slot: slot.getBoundingClientRect(), row: slot.firstElementChild.getBoundingClientRect() }));
  const within = boxes.every(({ slot, row }) => row.top >= slot.top - 0.5 && row.bottom <= slot.bottom + 0.5);
  const touching = boxes.every(({ slot }, i) => i === 0 || Math.abs(boxes[i - 1].slot.bottom - slot.top) < 0.5);
  const heights = new Set(boxes.slice(1).map(({ slot }) => Math.round(slot.height)));
  return boxes.length > 1 && within && touching && (!alike || heights.size === 1);
}, even);
const focusedName = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return element?.getAttribute('aria-label') || element?.textContent?.trim() || '';
});

try {
  // A private global configuration with one helper set twice and a signing key; two unknown
  // diff-tools rows stored before the page opens.
  mkdirSync(join(bridge.root, 'home'), { recursive: true });
  writeFileSync(join(bridge.root, 'home', '.gitconfig'),
    '[credential]\n\thelper = store\n\thelper = store\n[user]\n\tsigningkey = 0123456789ABCDEF\n');
  const db = join(bridge.root, 'data', 'dev.vantorel.app', 'vantorel', 'app.db');
  await until(async () => { try { await command(bridge, 'settings_get'); return true; } catch { return false; } }, 'the settings store');
  execFileSync('sqlite3', [db,
    "INSERT INTO settings (group_id, key, value, source) VALUES ('diff-tools', 'hunkPreviewLines', '12', 'global')",
    // A second one below it, which its error line moves down and back.
    "INSERT INTO settings (group_id, key, value, source) VALUES ('diff-tools', 'wrapColumn', '80', 'global')"]);

  const { page, errors } = await openApp(browser, bridge);
  const logged = [];
  page.on('console', (message) => logged.push(message.text()));
  const zoomCalls = [];
  page.on('request', (r) => { if (r.url().includes('/ipc/ui_set_zoom')) zoomCalls.push(JSON.parse(r.postData())); });
  await launched(page);

  // The rail opens the dialog on the account overview, signed out.
  await railSettings(page).click();
  await dialog(page).waitFor();
  assert.equal(await groupButton(page, 'Account overview').getAttribute('aria-current'), 'page');
  await dialog(page).getByText('Not signed in.', { exact: true }).waitFor();
  assert.equal(await dialog(page).getByRole('button', { name: 'Sign in (optional)' }).getAttribute('aria-disabled'), null);
  assert.deepEqual(await dialog(page).getByRole('navigation', { name: 'Settings groups' }).getByRole('button').allTextContents(), [
    'Account overview', 'Appearance & accessibility', 'Provider connections', 'SSH & credentials', 'Signing', 'Diff & merge tools',
    'AI & data sharing', 'AI feature consent', 'Updates & release channel']);
  await footerSays(page, 'Settings are stored locally on this device.');
  await screenshot(page, SCENARIO, 'account-signed-out');

  // The search: "whitespace" lists the diff-tools entry under its group; "Interface" nothing.
  const search = dialog(page).getByRole('searchbox', { name: 'Search settings…' });
  await search.fill('whitespace');
  await row(page, 'diff-tools/whitespace').waitFor();
  await dialog(page).getByRole('heading', { name: 'Diff & merge tools' }).waitFor();
  assert.equal(await dialog(page).locator('[data-setting]').count(), 1);
  assert.equal(await groupButton(page, 'Account overview').getAttribute('aria-current'), null, 'no group marked while searching');
  await screenshot(page, SCENARIO, 'search-whitespace');
  await search.fill('retention');
  await dialog(page).getByText('No settings match your search.', { exact: true }).waitFor();
  // A page is found by the names on it: "ssh" opens SSH & credentials, "scale" Appearance.
  const pages = dialog(page).getByRole('region', { name: 'Settings pages' });
  for (const [text, group] of [['ssh', 'SSH & credentials'], ['scale', 'Appearance & accessibility']]) {
    await search.fill(text);
    await pages.getByRole('button', { name: group, exact: true }).click();
    assert.equal(await search.inputValue(), '', 'opening a found page clears the search');
    await dialog(page).getByRole('heading', { name: group, exact: true }).waitFor();
  }
  await screenshot(page, SCENARIO, 'search-pages');

  // Diff & merge tools: Unified saved, read back, then reset.
  await groupButton(page, 'Diff & merge tools').click();
  assert.equal(await search.inputValue(), '', 'choosing a group clears the search');
  const viewMode = dialog(page).getByRole('combobox', { name: 'Default diff view' });
  await viewMode.click();
  await page.getByRole('option', { name: 'Unified' }).click();
  await footerSays(page, '1 unsaved change');
  await row(page, 'diff-tools/viewMode').getByRole('button', { name: 'Discard this change' }).waitFor();
  await screenshot(page, SCENARIO, 'diff-tools-pending');
  await dialog(page).getByRole('button', { name: 'Save changes' }).click();
  await footerSays(page, 'Saved');
  assert.deepEqual(await storedEntry('diff-tools', 'viewMode'),
    { key: 'viewMode', lockedByPolicy: false, source: 'global', value: 'unified' });
  await row(page, 'diff-tools/viewMode').getByText('Source: global', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'diff-tools-saved');
  const resetPatches = [];
  const onWrite = (r) => { if (r.url().includes('/ipc/settings_write')) resetPatches.push(JSON.parse(r.postData())); };
  page.on('request', onWrite);
  await row(page, 'diff-tools/viewMode').getByRole('button', { name: 'Reset' }).click();
  await footerSays(page, '1 unsaved change');
  await dialog(page).getByRole('button', { name: 'Save changes' }).click();
  await footerSays(page, 'Saved');
  page.off('request', onWrite);
  assert.deepEqual(resetPatches, [{ patch: [{ groupId: 'diff-tools', key: 'viewMode', value: null }] }]);
  assert.equal((await storedEntry('diff-tools', 'viewMode')).source, 'default');
  await until(async () => (await row(page, 'diff-tools/viewMode').getByText(/^Source:/).count()) === 0, 'the source badge gone');
  assert.equal(await viewMode.textContent(), 'Side by side');

  // The seeded row: its label from the key, emptied it asks for a number and cannot be saved.
  const seeded = dialog(page).getByRole('textbox', { name: 'Hunk Preview Lines' });
  assert.equal(await seeded.inputValue(), '12');
  await seeded.fill('');
  await row(page, 'diff-tools/hunkPreviewLines').getByText('Enter a number.', { exact: true }).waitFor();
  await footerSays(page, 'Fix the highlighted values before saving.');
  assert.equal(await dialog(page).getByRole('button', { name: 'Save changes' }).isDisabled(), true);
  // The row with its error line is taller and the rows below it move down; discarded, it is as
  // tall as the others again.
  await until(() => rowsStacked(page), 'the rows stacked around the error line');
  await screenshot(page, SCENARIO, 'diff-tools-invalid');
  await dialog(page).getByRole('button', { name: 'Discard', exact: true }).click();
  assert.equal(await seeded.inputValue(), '12');
  await until(() => rowsStacked(page, true), 'the rows stacked again, all of one height');
  assert.ok(await row(page, 'diff-tools/wrapColumn').isVisible(), 'the row below the seeded one');

  // Appearance: reduced motion on and off again leaves nothing pending.
  await groupButton(page, 'Appearance & accessibility').click();
  const reduced = dialog(page).getByRole('switch', { name: 'Reduced motion' });
  await reduced.click();
  await footerSays(page, '1 unsaved change');
  await reduced.click();
  await footerSays(page, 'Saved');
  assert.equal(await dialog(page).getByText(/unsaved change/).count(), 0);

  // A theme card applies at once, nothing to save, and survives a reload.
  await dialog(page).getByRole('radio', { name: 'Vantorel Light' }).check();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.preset), 'light');
  await footerSays(page, 'Saved');
  await screenshot(page, SCENARIO, 'appearance-light');

  // The scale preset 125: chosen at once, sent as ui_set_zoom, the bridge's refusal only logged;
  // the dialog follows the keyboard's scale.
  await dialog(page).getByRole('radio', { name: '125%' }).check();
  await until(() => zoomCalls.some((c) => c.percent === 125), 'ui_set_zoom with 125');
  // It applies in this page as in the window: the page scales its own root.
  await until(() => page.evaluate(() => document.documentElement.style.zoom === '1.25'), 'the page scaled to 125 %');
  await until(() => logged.some((l) => l.startsWith('[vantorel] interface scale could not be applied:')), 'the refusal logged');
  assert.equal(await dialog(page).getByRole('radio', { name: '125%' }).isChecked(), true);
  await page.keyboard.press('Control+0');
  await until(() => dialog(page).getByRole('radio', { name: '100%' }).isChecked(), 'the scale back at 100 by the keyboard');

  // SSH & credentials: what git_authentication_diagnostics answers for this configuration.
  const diagnostics = await command(bridge, 'git_authentication_diagnostics', { repoId: null });
  assert.deepEqual(diagnostics.https.helpers.map((h) => [h.name, h.occurrences]), [['store', 2]]);
  await groupButton(page, 'SSH & credentials').click();
  const https = dialog(page).getByRole('region', { name: 'HTTPS credential helpers' });
  await https.getByText('1 configured', { exact: true }).waitFor();
  await https.getByText(`Configured at ${diagnostics.https.helpers[0].scopes.join(', ')} · Configured 2 times`, { exact: true }).waitFor();
  const ssh = dialog(page).getByRole('region', { name: 'SSH agent' });
  await ssh.getByText(diagnostics.ssh.socket, { exact: true }).waitFor();
  assert.equal(diagnostics.ssh.identities, 'unknown');
  await ssh.getByText('Not checked', { exact: true }).waitFor();
  await ssh.getByText('Git default SSH', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'credentials');

  // Signing: the configured key as identity_list answers it.
  const { signing } = await command(bridge, 'identity_list');
  assert.equal(signing.length, 1);
  await groupButton(page, 'Signing').click();
  const table = dialog(page).getByRole('table', { name: 'Detected signing identities' });
  await table.getByText(signing[0].keyIdShort, { exact: true }).waitFor();
  await table.getByText(signing[0].label).waitFor();
  await screenshot(page, SCENARIO, 'signing');

  // AI & data sharing: the classes, the provider card, availability for a signed-out user.
  await groupButton(page, 'AI & data sharing').click();
  await dialog(page).getByText('Sign in to use the hosted provider.', { exact: true }).waitFor();
  await dialog(page).getByRole('combobox', { name: 'AI provider' }).waitFor();
  await screenshot(page, SCENARIO, 'ai');

  // AI feature consent: "AI commit report" on, as the back end then lists it.
  await groupButton(page, 'AI feature consent').click();
  const consent = dialog(page).getByRole('switch', { name: 'AI commit report' });
  await until(async () => !(await consent.isDisabled()), 'the consents read');
  await consent.click();
  await until(async () => (await command(bridge, 'ai_feature_consent_list')).some((c) => c.feature === 'explain-commit' && c.enabled),
    'the consent stored');
  await until(async () => (await consent.getAttribute('aria-checked')) === 'true', 'the switch on after the re-read');
  assert.equal(await dialog(page).getByText('Coming soon', { exact: true }).count(), 3);
  await screenshot(page, SCENARIO, 'ai-consent');

  // Updates: the version line.
  const version = await command(bridge, 'plugin:app|version');
  await groupButton(page, 'Updates & release channel').click();
  await dialog(page).getByText(`Version ${version}`, { exact: true }).waitFor();
  await dialog(page).getByRole('switch', { name: 'Check for updates automatically' }).waitFor();
  await screenshot(page, SCENARIO, 'updates');

  // Escape closes and gives the focus back to the rail's button.
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
  await until(async () => (await focusedName(page)) === 'Settings', 'the focus back on the rail button');

  // The theme survives a reload.
  await page.reload();
  await launched(page);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.preset), 'light');

  // The palette's "Open settings", the palette opened by Ctrl+K from the title bar's activity
  // button, opens the dialog on its default group; closing it gives the focus back to that
  // button, not to the rail, with its ring shown.
  const activityButton = page.getByRole('button', { name: 'Activity center' });
  await activityButton.focus();
  await page.keyboard.press('Control+k');
  const palette = page.getByRole('dialog', { name: 'Command palette' });
  await palette.waitFor();
  await page.keyboard.type('open settings');
  await selectPaletteItem(page, palette, 'Open settings');
  await page.keyboard.press('Enter');
  await dialog(page).waitFor();
  assert.equal(await groupButton(page, 'Account overview').getAttribute('aria-current'), 'page');
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
  await until(() => activityButton.evaluate((b) => b === document.activeElement && getComputedStyle(b).outlineStyle !== 'none'),
    'the focus back on the activity button, its ring shown');
  await screenshot(page, SCENARIO, 'palette-focus-back');

  // Keyboard only: rail button, navigation by arrows, the select, Tab to "Save changes".
  await railSettings(page).focus();
  await page.keyboard.press('Enter');
  await dialog(page).waitFor();
  for (let i = 0; i < 10 && (await focusedName(page)) !== 'Account overview'; i += 1) await page.keyboard.press('Tab');
  assert.equal(await focusedName(page), 'Account overview');
  for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowDown');
  assert.equal(await focusedName(page), 'Diff & merge tools');
  await dialog(page).getByRole('combobox', { name: 'Default diff view' }).waitFor();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'combobox');
  await page.keyboard.press('Enter');
  // The list takes the focus as it opens; keys pressed before then would be lost.
  await focusMenuItem(page, page.getByRole('listbox'), 'Unified');
  assert.equal(await focusedName(page), 'Unified');
  await page.keyboard.press('Enter');
  await page.getByRole('listbox').waitFor({ state: 'detached' });
  await footerSays(page, '1 unsaved change');
  await screenshot(page, SCENARIO, 'keyboard-pending');
  for (let i = 0; i < 40 && (await focusedName(page)) !== 'Save changes'; i += 1) await page.keyboard.press('Tab');
  assert.equal(await focusedName(page), 'Save changes');
  await page.keyboard.press('Enter');
  await footerSays(page, 'Saved');
  assert.equal((await storedEntry('diff-tools', 'viewMode')).value, 'unified');
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });
  await until(async () => (await focusedName(page)) === 'Settings', 'the focus back on the rail button after the keyboard path');

  assert.deepEqual(errors, []);
  console.log('PASS: settings dialog');
} finally {
  await browser.close();
  await bridge.stop();
}
