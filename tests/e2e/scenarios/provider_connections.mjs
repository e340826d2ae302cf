// Provider connections against the real back end, the providers being the provider fake of
// vnt_fake_services (GitHub's hosts sent to it, its CA trusted) and the product account the fake
// cloud, the secrets kept in a keyring of the run's own: signed out, Settings → Provider
// connections offers the sign-in and the provider list filters; "Use token" for GitHub's public
// service connects by keyboard, is tested and is disconnected through the card's menu; a custom
// host typed as plain HTTP is refused by the form before anything is sent. Signed in,
// "Authorize" waits in the browser, connects on the third poll, and a second attempt stopped
// with "Stop waiting" polls no more. In the repository settings, a remote whose URL names the
// fake's project is linked through the menu of two connections (the one exact match
// preselected, a second page after "Load more", the form by keyboard) and unlinked; the clone
// dialog's provider source lists the account's repositories and fills the URL and the folder.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  APP_WITH_NAVIGATION, command, fixtureRepo, focusMenuItem, focusPath, focusedName, git, openComponent, screenshot, tabTo, until,
} from '../harness.mjs';
import {
  bearerOf, hostOf, json, scriptGithubRepository, scriptGithubRepositoryPages, scriptGithubUser, sentTo, signInThroughCloud, startProviderWorld,
} from '../provider_world.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'provider_connections';
const TOKEN = 'ghp_Scenario_Token_1';

const { browser, fakes, bridge } = await startProviderWorld(bridgeProgram);

const settings = (page) => page.getByRole('dialog', { name: 'Settings' });
const group = (page) => settings(page).getByRole('region', { name: 'Provider connections' });
const providerRow = (page, name) => group(page).getByRole('listitem', { name, exact: true });
const card = (page, name) => group(page).getByRole('list', { name: 'Connected accounts' }).getByRole('listitem', { name, exact: true });
async function openProviders(page) {
  await page.getByRole('navigation', { name: 'Primary modes' }).getByRole('button', { name: 'Settings' }).click();
  await settings(page).getByRole('button', { name: 'Provider connections' }).click();
  await group(page).waitFor();
}

// 100 repositories on the first page, octo/app among them; the second page repeats one.
const FIRST_PAGE = Array.from({ length: 100 }, (_, i) => (i === 42 ? { id: 1, name: 'app', isPrivate: true }
  : { id: 1000 + i, name: `tool-${String(i).padStart(3, '0')}`, https: i % 2 === 0 }));
const SECOND_PAGE = [{ id: 1000, name: 'tool-000' }, { id: 2001, name: 'zeta-service' }];

try {
  const work = join(bridge.root, 'work');
  const repo = fixtureRepo(work, 'app');
  git(repo, 'remote', 'add', 'origin', 'https://github.com/octo/app.git');
  git(repo, 'remote', 'add', 'upstream', 'https://github.com/northwind/app-upstream.git');
  // The page's background fetch of these remotes meets a closed local port, never the network.
  git(repo, 'config', 'http.proxy', 'http://127.0.0.1:9');
  const catalogued = await command(bridge, 'catalogue_add', { path: repo });

  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
  const navigation = (script, arg) => page.evaluate(script, arg);

  // Signed out: the sign-in box, the empty list, the five providers with three coming, the filter.
  await openProviders(page);
  await group(page).getByText('No provider connections are available. Local Git, SSH, and credential helpers continue to work normally.', { exact: true }).waitFor();
  await group(page).getByRole('button', { name: 'Sign in to Vantorel' }).waitFor();
  await group(page).getByText('5 of 5 providers', { exact: true }).waitFor();
  assert.equal(await group(page).getByText('Coming soon', { exact: true }).count(), 3);
  assert.equal(await providerRow(page, 'GitHub').getByRole('button', { name: 'Authorize' }).isDisabled(), true);
  assert.equal(await providerRow(page, 'GitHub').getByRole('button', { name: 'Install App' }).isDisabled(), true);
  await screenshot(page, SCENARIO, 'signed-out');
  const filter = group(page).getByRole('searchbox', { name: 'Find a provider…' });
  await filter.fill('lab');
  await group(page).getByText('1 of 5 providers', { exact: true }).waitFor();
  await filter.fill('nothing here');
  await group(page).getByText('No provider matches that search.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'filter-no-match');
  await filter.fill('');

  // "Use token" by keyboard: the form, the token typed, Enter connects.
  await scriptGithubUser(fakes, { organizations: ['northwind'] });
  await providerRow(page, 'GitHub').getByRole('button', { name: 'Use token' }).focus();
  await page.keyboard.press('Enter');
  const form = group(page).getByRole('form', { name: 'Connect with a personal access token' });
  await form.waitFor();
  const tokenField = form.getByLabel('Personal access token', { exact: true });
  assert.equal(await tokenField.getAttribute('type'), 'password');
  assert.equal(await tokenField.getAttribute('placeholder'), 'Paste once; Vantorel will move it to the system keyring');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('type')), 'password', 'the token field has the focus');
  await page.keyboard.type(TOKEN);
  await screenshot(page, SCENARIO, 'token-form');
  await page.keyboard.press('Enter');
  await group(page).getByText('Connection verified.', { exact: true }).waitFor();
  const octo = card(page, 'Octo Cat');
  await octo.getByText('octo / github.com', { exact: true }).waitFor();
  await octo.getByText('Personal access token', { exact: true }).waitFor();
  await octo.getByText('northwind', { exact: true }).waitFor();
  await octo.getByText(/^Connected · Verified /).waitFor();
  assert.equal(await form.count(), 0, 'the form closed');
  const user = (await sentTo(fakes, 'provider', '/user')).at(-1);
  assert.equal(hostOf(user), 'api.github.com');
  assert.equal(bearerOf(user), `Bearer ${TOKEN}`);
  await screenshot(page, SCENARIO, 'token-connected');

  // "Test connection" asks the provider again and says so.
  const asked = (await sentTo(fakes, 'provider', '/user')).length;
  await octo.getByRole('button', { name: 'Test connection' }).click();
  await until(async () => (await sentTo(fakes, 'provider', '/user')).length > asked, 'the test reached the provider');
  await octo.getByRole('button', { name: 'Test connection' }).waitFor();
  await group(page).getByText('Connection verified.', { exact: true }).waitFor();

  // A custom host typed as plain HTTP: refused by the form, nothing sent.
  await group(page).getByRole('button', { name: 'Add another account' }).click();
  const before = (await fakes.requests('provider')).length;
  await group(page).getByRole('button', { name: 'Add custom host' }).click();
  const custom = group(page).getByRole('form', { name: 'Connect a custom host' });
  await custom.getByRole('radio', { name: 'GitHub-compatible' }).focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await custom.getByRole('radio', { name: 'GitLab-compatible' }).isChecked(), true, 'the arrow keys choose the API');
  assert.equal(await custom.getByLabel('Provider address').getAttribute('placeholder'), 'https://gitlab.example.com');
  await custom.getByLabel('Provider address').fill('http://gitlab.example.com');
  await custom.getByLabel('Personal access token', { exact: true }).fill('glpat-secret');
  await custom.getByLabel('Personal access token', { exact: true }).press('Enter');
  await group(page).getByText("Enter the provider's HTTPS address.", { exact: true }).waitFor();
  assert.equal((await fakes.requests('provider')).length, before, 'the refused token went nowhere');
  await screenshot(page, SCENARIO, 'custom-host-refused');
  // Escape closes the form alone.
  await page.keyboard.press('Escape');
  await custom.waitFor({ state: 'detached' });
  await group(page).waitFor();

  // "Disconnect" from the card's menu, by keyboard.
  await octo.getByRole('button', { name: 'Account actions for Octo Cat' }).focus();
  await page.keyboard.press('Enter');
  await focusMenuItem(page, page.getByRole('menu'), 'Disconnect');
  await page.keyboard.press('Enter');
  await group(page).getByText('The provider account was disconnected. Local repositories and remotes were not changed.', { exact: true }).waitFor();
  await octo.waitFor({ state: 'detached' });
  await screenshot(page, SCENARIO, 'disconnected');
  await page.keyboard.press('Escape');
  await settings(page).waitFor({ state: 'detached' });

  // Signed in: "Authorize" opens the page, waits, and connects on the third poll.
  await signInThroughCloud(bridge, fakes);
  await page.reload();
  await until(() => page.evaluate(() => window.__componentMounted === true), 'the page again');
  const authorizationUrl = 'https://github.com/login/oauth/authorize?client_id=c&state=s1';
  const expiresAt = new Date(Date.now() + 600_000).toISOString().replace(/\.\d+Z$/, 'Z');
  await fakes.script('cloud', 'POST', '/v1/oauth/{provider}/start', json({ attempt: { state: 's1', expiresAt, authorizationUrl } }));
  const gatewayConnection = { provider: 'github', id: 'gw-1', origin: 'https://github.com', account: { id: '77', login: 'octo', displayName: 'Octo Gateway' },
    authMethod: 'oauth', capabilities: { repositoryDiscovery: true, pullRequests: true, mergeRequests: false, reviews: true, comments: true,
      checks: true, pipelines: false, write: false }, scopes: ['repo', 'read:org'], status: 'connected',
    createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-02T00:00:00Z' };
  await fakes.script('cloud', 'GET', '/v1/oauth/attempts/{attemptId}', { answers: [
    { status: 200, body: JSON.stringify({ attempt: { status: 'pending' } }) },
    { status: 200, body: JSON.stringify({ attempt: { status: 'pending' } }) },
    { status: 200, body: JSON.stringify({ attempt: { status: 'connected', connection: gatewayConnection } }) }] });
  await openProviders(page);
  assert.equal(await group(page).getByRole('button', { name: 'Sign in to Vantorel' }).count(), 0);
  await providerRow(page, 'GitHub').getByRole('button', { name: 'Authorize' }).click();
  await providerRow(page, 'GitHub').getByText('Finish in the browser window that opened.', { exact: true }).waitFor();
  await providerRow(page, 'GitHub').getByRole('button', { name: 'Continue in browser' }).waitFor();
  await screenshot(page, SCENARIO, 'authorize-pending');
  const gateway = card(page, 'Octo Gateway');
  await gateway.waitFor();
  await gateway.getByText('Browser authorization', { exact: true }).waitFor();
  await gateway.getByText('repo · read:org', { exact: true }).waitFor();
  assert.equal((await sentTo(fakes, 'cloud', '/v1/oauth/attempts/s1')).length, 3, 'connected on the third poll');
  await until(() => bridge.opened().includes(authorizationUrl), 'the authorization page opened in the browser');
  await screenshot(page, SCENARIO, 'authorized');

  // A second attempt stopped with "Stop waiting": no poll after it.
  await fakes.script('cloud', 'POST', '/v1/oauth/{provider}/start', json({ attempt: { state: 's2', expiresAt,
    authorizationUrl: 'https://gitlab.com/oauth/authorize?state=s2' } }));
  await fakes.script('cloud', 'GET', '/v1/oauth/attempts/{attemptId}', json({ attempt: { status: 'pending' } }));
  const polling = new Set();
  page.on('request', (r) => { if (r.url().includes('/ipc/provider_browser_connect_poll')) polling.add(r); });
  page.on('requestfinished', (r) => polling.delete(r));
  page.on('requestfailed', (r) => polling.delete(r));
  await group(page).getByRole('button', { name: 'Add another account' }).click();
  await providerRow(page, 'GitLab').getByRole('button', { name: 'Authorize' }).click();
  await until(async () => (await sentTo(fakes, 'cloud', '/v1/oauth/attempts/s2')).length >= 1, 'the second attempt polled');
  await providerRow(page, 'GitLab').getByRole('button', { name: 'Stop waiting' }).click();
  await providerRow(page, 'GitLab').getByText('Finish in the browser window that opened.', { exact: true }).waitFor({ state: 'detached' });
  await until(() => polling.size === 0, 'the poll in flight answered');
  const polled = (await sentTo(fakes, 'cloud', '/v1/oauth/attempts/s2')).length;
  const asksBefore = polling.size;
  let pagePolls = 0;
  page.on('request', (r) => { if (r.url().includes('/ipc/provider_browser_connect_poll')) pagePolls += 1; });
  await page.waitForTimeout(3000);
  assert.equal((await sentTo(fakes, 'cloud', '/v1/oauth/attempts/s2')).length, polled, 'no poll after "Stop waiting"');
  assert.equal(pagePolls + asksBefore, 0);
  await screenshot(page, SCENARIO, 'authorization-stopped');

  // A token connection beside the gateway one, for the repository link.
  await scriptGithubUser(fakes, { organizations: [] });
  await providerRow(page, 'GitHub').getByRole('button', { name: 'Use token' }).click();
  await group(page).getByLabel('Personal access token', { exact: true }).fill(TOKEN);
  await group(page).getByRole('button', { name: 'Connect account' }).click();
  await card(page, 'Octo Cat').waitFor();
  await page.keyboard.press('Escape');
  await settings(page).waitFor({ state: 'detached' });

  // Repository settings → Remotes: two usable connections, a menu; the one exact match preselected.
  await scriptGithubRepositoryPages(fakes, [FIRST_PAGE, SECOND_PAGE]);
  await scriptGithubRepository(fakes, { id: 1, name: 'app', isPrivate: true });
  const repoSettings = page.getByRole('dialog', { name: /^Repository settings/ });
  const sections = repoSettings.getByRole('navigation', { name: 'Repository settings sections' });
  await navigation((id) => window.__navigation.getState().openRepositorySettings(id, 'remotes'), catalogued.id);
  await repoSettings.waitFor();
  const panel = repoSettings.getByRole('region', { name: 'Provider repository' });
  await panel.getByText('Link a provider project to read its pull requests and checks. Git transport is unchanged.', { exact: true }).waitFor();
  await panel.getByRole('button', { name: 'Link provider repository' }).click();
  const choices = page.getByRole('menu');
  await choices.getByRole('menuitem', { name: 'GitHub · Octo Cat · octo · Personal access token · https://github.com' }).click();
  const linkForm = panel.getByRole('group', { name: 'Link provider repository' });
  await linkForm.getByText('Vantorel found one exact SSH/HTTPS remote match. Confirm it below; the Git remote itself will not be changed.', { exact: true }).waitFor();
  assert.equal(await linkForm.getByRole('combobox', { name: 'Remote' }).textContent(), 'origin');
  assert.match(await linkForm.getByRole('button', { name: 'Provider project' }).textContent(), /^octo\/app/);
  await linkForm.scrollIntoViewIfNeeded();
  const firstDiscovery = (await sentTo(fakes, 'provider', '/user/repos')).at(-1);
  assert.match(firstDiscovery.target, /per_page=100&page=1$/);
  await screenshot(page, SCENARIO, 'link-preselected');

  // "Load more" appends the second page without its repeat; the project chosen by keyboard.
  await linkForm.getByRole('button', { name: 'Load more' }).click();
  await linkForm.getByRole('button', { name: 'Load more' }).waitFor({ state: 'detached' });
  await linkForm.getByRole('combobox', { name: 'Remote' }).focus();
  await page.keyboard.press('Enter');
  await focusMenuItem(page, page.getByRole('listbox'), 'upstream');
  await page.keyboard.press('Enter');
  assert.equal(await linkForm.getByRole('combobox', { name: 'Remote' }).textContent(), 'upstream');
  await until(async () => (await focusedName(page)) === 'Remote', 'the focus back on the remote');
  await linkForm.getByRole('button', { name: 'Provider project' }).focus();
  // The search field holds the focus from the moment it is drawn: a focus that went back to the
  // button first, until the list had set itself up, sent the first keys typed on a busy page to
  // the button.
  const search = page.getByRole('textbox', { name: 'Filter authorized repositories…' });
  assert.deepEqual(await focusPath(page, async () => {
    await page.keyboard.press('Enter');
    await search.waitFor();
    await until(() => search.evaluate((field) => field === document.activeElement), 'the search field focused');
  }), ['Filter authorized repositories…']);
  await page.keyboard.type('zeta');
  const options = page.getByRole('listbox', { name: 'Provider project' }).getByRole('option');
  await until(async () => (await options.count()) === 1, 'the filter keeps one project');
  await screenshot(page, SCENARIO, 'project-filtered');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await search.waitFor({ state: 'detached' });
  assert.match(await linkForm.getByRole('button', { name: 'Provider project' }).textContent(), /^octo\/zeta-service/);
  // The kit gives the focus back to the form in a timer of its own once the list has gone: an
  // Escape pressed before that has no form to close and closes the dialog around it instead.
  await until(() => linkForm.evaluate((form) => form.contains(document.activeElement)), 'the focus back in the link form');
  await page.keyboard.press('Escape');
  await linkForm.waitFor({ state: 'detached' });
  await repoSettings.waitFor();

  // Linking the preselected pair, then its row on the overview, then unlinking.
  await panel.getByRole('button', { name: 'Link provider repository' }).click();
  await choices.getByRole('menuitem', { name: /Personal access token/ }).click();
  await linkForm.getByText(/^Vantorel found one exact/).waitFor();
  await linkForm.getByRole('button', { name: 'Link provider repository' }).click();
  await panel.getByText('Repository linked. Its Git remote and credentials were not changed.', { exact: true }).waitFor();
  await panel.getByText('octo/app', { exact: true }).waitFor();
  await panel.getByText('Pull requests and checks are read for the linked project. Git transport is unchanged.', { exact: true }).waitFor();
  await panel.scrollIntoViewIfNeeded();
  await screenshot(page, SCENARIO, 'linked');
  await sections.getByRole('button', { name: /^Overview/ }).click();
  await repoSettings.getByText('Linked to octo/app.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'overview-linked');
  await sections.getByRole('button', { name: /^Remotes & provider/ }).click();
  await panel.getByRole('button', { name: 'Unlink origin' }).click();
  await panel.getByText('Repository unlinked. Its Git remote and local files were not changed.', { exact: true }).waitFor();
  await panel.scrollIntoViewIfNeeded();
  assert.deepEqual(await command(bridge, 'provider_repository_links', { repoId: catalogued.id }), []);
  await screenshot(page, SCENARIO, 'unlinked');
  await page.keyboard.press('Escape');
  await repoSettings.waitFor({ state: 'detached' });

  // The clone dialog's provider source: the gateway account's list fails (the fake cloud has
  // none scripted) and says so; the token account lists the fake's repositories.
  await navigation(() => window.__navigation.getState().setCloneOpen(true));
  const clone = page.getByRole('dialog', { name: 'Clone repository' });
  await clone.getByRole('radio', { name: 'Browse provider repositories' }).check();
  await clone.getByText('Authorized repositories could not be loaded.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'clone-source-failed');
  await clone.getByRole('button', { name: 'Connected provider account' }).click();
  await page.getByRole('option', { name: /^GitHub · Octo Cat · octo Personal access token/ }).click();
  await clone.getByRole('button', { name: 'Authorized repository' }).click();
  await page.getByRole('option', { name: 'octo/tool-001 Public · SSH transport' }).waitFor();
  await screenshot(page, SCENARIO, 'clone-source-list');
  await page.getByRole('textbox', { name: 'Filter authorized repositories…' }).fill('app');
  await page.getByRole('option', { name: 'octo/app Private · HTTPS transport' }).click();
  const next = clone.getByRole('button', { name: 'Next' });
  await until(async () => !(await next.isDisabled()), 'Next enabled for a listed repository');
  await clone.getByText('HTTPS remote: Git will use your configured credential helper if credentials are required.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'clone-source-chosen');
  await next.click();
  assert.equal(await clone.getByLabel('Folder name').inputValue(), 'app');
  await clone.getByLabel('Destination', { exact: true }).fill('~/clones');
  await clone.getByRole('button', { name: 'Next' }).click();
  assert.match(await clone.getByLabel('Exact command').textContent(), / git clone https:\/\/github\.com\/octo\/app\.git app( |$)/);
  await clone.getByRole('button', { name: 'Cancel' }).click();
  await clone.waitFor({ state: 'detached' });

  assert.deepEqual(errors, []);
  console.log('PASS: provider connections');
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
