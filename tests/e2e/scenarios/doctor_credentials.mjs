// Credentials & remotes against the real back end on a repository made with real Git, with a
// bare backup beside it and an origin pointing at a missing folder: the toolbar's chip after a
// failed fetch opens the tab, the backup tests reachable and the origin fails with its message,
// and the machine's credentials and signing keys are listed or said to be none.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { fieldChecker, openDoctorPage } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, playwrightOrSkip, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_tabs';

const hasFields = fieldChecker({
  remote: ['name', 'urlRedacted', 'protocol', 'isReachable', 'authState'],
  check: ['reachable', 'status', 'message'],
});

try {
  const work = join(bridge.root, 'work');
  // A repository whose origin points at a missing folder, with a bare backup beside it.
  const remotesPath = fixtureRepo(work, 'remotes');
  const backup = join(work, 'backup.git');
  git(work, 'clone', '-q', '--bare', remotesPath, backup);
  git(remotesPath, 'remote', 'add', 'origin', join(work, 'gone.git'));
  git(remotesPath, 'remote', 'add', 'backup', backup);
  const remotes = await command(bridge, 'catalogue_add', { path: remotesPath });
  const { page, errors, nav, doctorButton, selected } = await openDoctorPage(browser, bridge);

  // The toolbar's chip after a failed fetch opens Credentials & remotes for its repository.
  await nav((id) => window.__navigation.getState().navigate({ mode: 'work', repoId: id }), remotes.id);
  const toolbar = page.getByRole('toolbar', { name: 'Repository toolbar' });
  await toolbar.waitFor();
  // The page's own background fetch at launch shows as "Fetching…" until it ends.
  const fetch = toolbar.getByRole('button', { name: 'Fetch', exact: true });
  await until(async () => (await fetch.getAttribute('disabled')) === null, 'Fetch enabled');
  await fetch.click();
  const chip = toolbar.getByRole('button', { name: 'Remote needs attention · Open checks' });
  await chip.waitFor();
  await screenshot(page, SCENARIO, 'toolbar-chip');
  await chip.click();
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page' && (await selected('Credentials & remotes')),
    'the chip opens Credentials & remotes');
  assert.equal(await nav(() => window.__navigation.getState().activeRepoId), remotes.id);

  // Remotes tested live: the backup is reachable, the missing origin fails with its message.
  const credentials = page.getByRole('region', { name: 'Credentials & remotes' });
  const catalogue = await command(bridge, 'catalogue_list');
  const listedRemotes = catalogue.find((r) => r.id === remotes.id).remotes;
  listedRemotes.forEach((r) => hasFields(r, 'remote', 'catalogue_list'));
  await credentials.getByText('Metadata only: secrets live in the OS credential store and are never shown here.', { exact: false }).waitFor();
  const card = (name) => credentials.getByRole('region', { name: 'Remotes', exact: true }).getByRole('listitem', { name });
  await card('backup').getByRole('button', { name: 'Test remote access' }).click();
  await until(async () => (await card('backup').getByRole('button', { name: /Test remote access|Testing remote access…/ }).getAttribute('aria-busy')) === null
    && (await card('backup').getByText('Reachable', { exact: true }).count()) === 1, 'the backup tested');
  const good = hasFields(await command(bridge, 'repository_test_remote', { repoId: remotes.id, remote: 'backup' }), 'check', 'repository_test_remote');
  assert.equal(good.reachable, true);
  assert.equal(await card('backup').locator('.vnt-doctor-remote-status').textContent(), good.status);
  await card('origin').getByRole('button', { name: 'Test remote access' }).click();
  const bad = await command(bridge, 'repository_test_remote', { repoId: remotes.id, remote: 'origin' });
  assert.equal(bad.reachable, false, JSON.stringify(bad));
  await card('origin').getByText(bad.message, { exact: true }).waitFor();
  await card('origin').getByText('Unreachable', { exact: true }).waitFor();
  assert.equal(await card('origin').locator('.vnt-doctor-remote-status').textContent(), bad.status);
  // The credentials and signing sections show what the machine has, or say it has none.
  const identity = await command(bridge, 'identity_list');
  const others = identity.credentials.filter((c) => c.kind !== 'ssh-agent');
  const credentialSection = credentials.getByRole('region', { name: 'Credentials', exact: true });
  if (identity.credentials.length === 0) {
    await credentialSection.getByText('Vantorel read your Git configuration and found no credential helper, and no SSH agent is running.', { exact: true }).waitFor();
  } else {
    await credentialSection.getByRole('listitem').first().waitFor();
  }
  assert.equal(await credentialSection.locator('.vnt-count-pill').textContent(), String(others.length));
  if (identity.signing.length === 0) {
    await credentials.getByText('Vantorel read your Git configuration and found no signing key: user.signingkey is not set.', { exact: true }).waitFor();
  }
  await screenshot(page, SCENARIO, 'credentials');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
