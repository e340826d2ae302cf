// A share's People and Branches tabs against the real back end, the cloud (with the sharing
// service's routes) and GitHub being the fakes of vnt_fake_services, the share seeded in the
// fake and its source a bare repository made with real Git. On People: a recipient added
// through quick share from the list's row menu (the address sent in lower case, a duplicate in
// other letters refused), its expiry moved later and applied by Enter (the fake records the
// extension), paused, then revoked through the confirmation while the tracked operation
// settles as the fake walks it; an invitation resent; the token row; the keys through the
// table and the dialog. On Branches: "feature/x" pushed to the bare remote, "Add branch"
// fetches the link's remote and lists it (names that cannot be shared listed disabled), the
// proof and the measurement pass, a cancelled confirmation spends its receipt so that the
// next one carries a new review's, and the tab lists the branch as served once the fake
// settles; its removal shows the withdrawal texts while it is being added and the rebuild
// texts once served.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  APP_WITH_NAVIGATION, command, fixtureRepo, focusMenuItem, git, openComponent, screenshot, until, writeFile,
} from '../harness.mjs';
import { serveGitOverHttps } from '../git_http.mjs';
import {
  json, scriptGithubRepository, scriptGithubUser, sentTo, signInThroughCloud, startProviderWorld,
} from '../provider_world.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'share_people_branches';
const T = '2026-01-01T00:00:00Z';
const ORG = { id: 'org-1', name: 'Northwind', slug: 'northwind', role: 'owner' };
const SHARE = 'sh-docs';
const BASE = `/v1/organizations/org-1/shares/${SHARE}`;

const { browser, fakes, bridge } = await startProviderWorld(bridgeProgram);

const sync = (lastSyncedAt = T) => ({ state: 'idle', lastSyncedAt, behindBy: null, detail: null, lastCheckedAt: null, pausedReason: null });
const branchDoc = (id, name, { state = 'active', primary = false, activatedAt = T } = {}) => ({
  id, name, sourceBranch: `refs/heads/${name}`, primary, state, activatedAt, sync: sync(activatedAt) });
const token = (id, label, revokedAt = null) => ({ id, label, createdAt: T, lastUsedAt: revokedAt ? T : null, expiresAt: null, revokedAt });
const grantDoc = (id, email, { status = 'active', role = 'read', expiresAt = null, displayName = null, tokens = [] } = {}) => ({
  id, shareId: SHARE, recipient: { userId: null, email, displayName }, role, status, expiresAt, createdBy: 'u1', createdAt: T,
  revokedAt: status === 'revoked' ? T : null, lastAccessAt: status === 'active' ? T : null, tokens });
const ALEX = grantDoc('g-alex', 'alex@example.com', { displayName: 'Alex Reed', tokens: [token('t1', 'laptop'), token('t2', 'ci'), token('t3', 'old', T)] });
const LEE = grantDoc('g-lee', 'lee@example.com', { status: 'invited' });
const MAIN = branchDoc('b-main', 'main', { primary: true });

// The share as the service holds it at each step.
const shareDoc = ({ grants = [ALEX, LEE], branches = [MAIN], updatedAt = T } = {}) => ({
  id: SHARE, orgId: 'org-1', slug: 'docs-for-partners', name: 'Docs for partners', providerRepositoryId: '101', instanceOrigin: 'https://github.com',
  provider: 'github', sourceBranch: 'refs/heads/main', rootPath: null, mode: 'read-only', recipientPushTarget: 'pull-request', status: 'active',
  statusDetail: null, historyPolicy: 'snapshot', latestRulesGeneration: 2, activeRulesGeneration: 2, policyGeneration: 1, authorizationGeneration: 1,
  backendGeneration: 1, sourceAuthorityGeneration: 1,
  authorizationPropagation: { state: 'current', requiredGeneration: 1, nativeGeneration: 1, updatedAt: T, errorCode: null }, defaultBranch: 'main',
  cloneUrl: 'https://git.cloud.test/docs-for-partners.git', createdBy: 'u1', createdAt: T, updatedAt, revokedAt: null, sync: sync(),
  counts: { rules: 1, grants: grants.length, filesApprox: null }, branches,
  rules: [{ id: 'r1', path: 'docs', kind: 'include', isDir: true }], grants, findings: [], blockedFindings: [], integration: null,
});
let revision = 0;
const serveShare = (parts) => {
  revision += 1;
  const doc = shareDoc({ ...parts, updatedAt: `2026-01-01T00:00:${String(revision).padStart(2, '0')}Z` });
  return Promise.all([
    fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}', json(doc)),
    fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares', json({ shares: [doc], opaqueShares: [] })),
  ]);
};
const preview = (id, action, risk = 'caution') => json({ preview: { id, orgId: 'org-1', shareId: SHARE, action, risk, requestDigest: 'rd',
  impactDigest: `impact-${id}`, expectedAuthorizationGeneration: 2, issuedAt: T, expiresAt: '2099-01-01T00:10:00Z' } });
const operation = (id, kind, state) => ({ id, orgId: 'org-1', shareId: SHARE, kind, state, resultCode: null, errorCode: null,
  createdAt: T, updatedAt: T, completedAt: state === 'succeeded' ? T : null });
const walk = (id, kind, ...states) => fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}/operations/{operationId}',
  { answers: states.map((state) => ({ status: 200, body: JSON.stringify(operation(id, kind, state)), contentType: 'application/json' })) });
const header = (request, name) => request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1];
const bodyOf = (request) => JSON.parse(request.body);
// The preview and the apply of one change: the same request, the apply with the preview's id.
async function previewAndApply(previewPath, applyPath, applyMethod) {
  const [asked] = (await sentTo(fakes, 'cloud', previewPath, 'POST')).slice(-1);
  const [applied] = (await sentTo(fakes, 'cloud', applyPath, applyMethod)).slice(-1);
  assert.ok(asked && applied, `${previewPath} and ${applyPath} were both sent`);
  assert.equal(header(applied, 'Idempotency-Key'), header(asked, 'Idempotency-Key'));
  assert.deepEqual(bodyOf(applied), { ...bodyOf(asked), mutationPreviewId: bodyOf(applied).mutationPreviewId });
  return bodyOf(applied);
}

let host = null;
try {
  // The source: a bare repository with main, cloned as the repository the share comes from.
  const work = join(bridge.root, 'work');
  const seed = fixtureRepo(work, 'seed', { commits: [{ path: 'docs/guide.md', text: '# Guide\n', message: 'Guide' },
    { path: 'src/app.c', text: 'int main(void) { return 0; }\n', message: 'App' }] });
  const bare = join(work, 'origin.git');
  git(work, 'clone', '-q', '--bare', seed, bare);
  const repo = join(work, 'proj');
  git(work, 'clone', '-q', bare, repo);

  // Signed in, GitHub connected and the repository linked to the share's project: the remote
  // names the project's GitHub address, which the repository's proxy serves from the bare source.
  await signInThroughCloud(bridge, fakes);
  await fakes.script('cloud', 'GET', '/v1/organizations', json({ organizations: [ORG] }));
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}', json({ ...ORG, members: [
    { userId: 'u-kim', email: 'kim@example.com', displayName: 'Kim Park', role: 'member' },
    { userId: 'u-alex', email: 'alex@example.com', displayName: 'Alex Reed', role: 'member' }] }));
  await scriptGithubUser(fakes);
  const connection = await command(bridge, 'provider_connect_token', { request: { kind: 'github', token: 'ghp_People_1' } });
  await scriptGithubRepository(fakes, { id: 101, name: 'proj' });
  host = await serveGitOverHttps(bare, work);
  git(repo, 'remote', 'set-url', 'origin', 'https://github.com/octo/proj.git');
  git(repo, 'config', 'http.proxy', host.proxy);
  git(repo, 'config', 'http.sslCAInfo', host.caFile);
  const proj = await command(bridge, 'catalogue_add', { path: repo });
  await command(bridge, 'provider_repository_link', { request: { repositoryId: proj.id, remoteName: 'origin', connectionId: connection.id,
    providerRepositoryId: '101', namespace: 'octo', name: 'proj' } });
  await serveShare({});

  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 960 });
  page.setDefaultTimeout(30_000);
  const area = page.getByRole('region', { name: 'Share', exact: true });
  await page.evaluate((id) => window.__navigation.getState().setActiveRepo(id), proj.id);
  await page.locator('body').focus();
  await page.keyboard.press('Control+6');
  const list = area.getByRole('navigation', { name: 'Shares in this repository', exact: true });
  await list.getByRole('heading', { name: 'Shares (1)', exact: true }).waitFor();
  const detail = area.getByRole('region', { name: 'Docs for partners', exact: true });

  // --- People ---

  // Quick share from the row menu, by keys: the detail opens on People with the dialog.
  await list.getByRole('button', { name: /^Docs for partners/ }).focus();
  await page.keyboard.press('Shift+F10');
  const rowMenu = page.getByRole('menu', { name: 'Actions for Docs for partners', exact: true });
  await focusMenuItem(page, rowMenu, 'Quick share…');
  await page.keyboard.press('Enter');
  const quick = page.getByRole('dialog', { name: 'Share Docs for partners', exact: true });
  await quick.waitFor();
  await quick.getByText('This share is view only. To allow contributions, enable them in Settings first.', { exact: true }).waitFor();
  const person = quick.getByRole('combobox', { name: 'Person', exact: true });
  await until(() => person.evaluate((input) => input === document.activeElement), 'the person field focused');
  await screenshot(page, SCENARIO, 'quick-share');

  // The same person in other letters is refused; typing clears the error.
  await page.keyboard.type('Alex@Example.com');
  await page.keyboard.press('Enter');
  await quick.getByText('That person already has access to this share. Change their role or expiry in the list instead.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'quick-share-duplicate');
  await person.fill('');
  await page.keyboard.type('Kim@Example.com');
  assert.equal(await quick.getByRole('alert').count(), 0);
  // The focus stays inside the dialog however often Tab is pressed.
  for (let i = 0; i < 8; i += 1) {
    await page.keyboard.press('Tab');
    assert.ok(await quick.evaluate((dialog) => dialog.contains(document.activeElement)), 'the focus is trapped in quick share');
  }
  // A custom expiry, chosen by keys.
  await quick.getByRole('combobox', { name: 'Expires (optional)', exact: true }).focus();
  await page.keyboard.press('Enter');
  await focusMenuItem(page, page.getByRole('listbox'), 'Custom date…');
  await page.keyboard.press('Enter');
  await quick.getByLabel('Expiry date (optional)', { exact: true }).fill('2099-06-30');
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/grants/preview', preview('pv-add', 'grant'));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/grants', json(operation('op-add', 'grant', 'succeeded')));
  await person.focus();
  await page.keyboard.press('Enter');
  const addConfirm = page.getByRole('dialog', { name: 'Give read access', exact: true });
  await addConfirm.getByText("They can read every path this share's 1 rules cover, and nothing outside them.", { exact: true }).waitFor();
  await addConfirm.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  assert.equal(await quick.count(), 0, 'quick share is hidden under its confirmation');
  await screenshot(page, SCENARIO, 'quick-share-confirmation');
  const added = { ...grantDoc('g-kim', 'kim@example.com', { status: 'invited' }) };
  await addConfirm.getByRole('button', { name: 'Add recipient', exact: true }).click();
  await addConfirm.waitFor({ state: 'detached' });
  await quick.waitFor({ state: 'detached' });
  const addBody = await previewAndApply(`${BASE}/grants/preview`, `${BASE}/grants`, 'POST');
  assert.equal(addBody.email, 'kim@example.com');
  assert.equal(addBody.role, 'read');
  assert.match(addBody.expiresAt, /^2099-0[67]-/);
  added.expiresAt = addBody.expiresAt;
  await serveShare({ grants: [ALEX, LEE, added] });
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  assert.equal(await detail.getByRole('tab', { name: 'People', exact: true }).getAttribute('aria-selected'), 'true');
  const grants = detail.getByRole('table', { name: 'Recipients of Docs for partners, with role, status, expiry, and tokens', exact: true });
  const rowOf = (email) => grants.getByRole('row').filter({ hasText: email });
  await rowOf('kim@example.com').waitFor();
  await detail.getByText('Everyone currently has view-only access. Enable contributions before granting someone permission to propose changes.', { exact: true }).waitFor();
  assert.equal(await rowOf('alex@example.com').getByRole('combobox', { name: 'Role for Alex Reed', exact: true }).isDisabled(), true);
  await screenshot(page, SCENARIO, 'people');

  // The tokens of Alex: two of three live, the row opened.
  await rowOf('alex@example.com').getByRole('button', { name: '2 of 3 live', exact: true }).click();
  await grants.getByRole('heading', { name: 'Tokens held by Alex Reed', exact: true }).waitFor();
  await grants.getByText(/^old\. Created .*\. Last used .*\. Revoked /).waitFor();
  await screenshot(page, SCENARIO, 'tokens');

  // The keys through the table (the role selects of a view-only share are disabled and
  // skipped): the expiry select, its date, then the row's actions. The date is drawn as its
  // text under the field's name until the focus reaches it, and then is the date field.
  const focusedName = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent?.trim());
  const kimDateText = rowOf('kim@example.com').getByRole('button', { name: 'Expiry date (optional)', exact: true });
  assert.match(await kimDateText.textContent(), /2099/);
  await rowOf('kim@example.com').getByRole('combobox', { name: 'Expiry for kim@example.com', exact: true }).focus();
  const order = [];
  for (let i = 0; i < 6 && order.at(-1) !== 'Pause'; i += 1) {
    await page.keyboard.press('Tab');
    const name = await focusedName();
    if (name !== order.at(-1)) order.push(name);
  }
  // The date's day, month and year are stops of their own.
  assert.deepEqual(order, ['Expiry date (optional)', 'Resend invite', 'Pause']);
  assert.equal(await rowOf('kim@example.com').locator('input[type="date"]').count(), 1);
  assert.equal(await kimDateText.count(), 0);

  // Kim's expiry moved a month later and applied by Enter: an extension.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}/preview', preview('pv-expiry', 'grant'));
  await fakes.script('cloud', 'PATCH', '/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}', json(operation('op-expiry', 'grant', 'succeeded')));
  const kimDate = rowOf('kim@example.com').getByLabel('Expiry date (optional)', { exact: true });
  await kimDate.fill('2099-07-31');
  await rowOf('kim@example.com').getByRole('button', { name: 'Apply', exact: true }).waitFor();
  await kimDate.focus();
  await page.keyboard.press('Enter');
  const extend = page.getByRole('dialog', { name: "Extend this recipient's access", exact: true });
  await extend.getByText('kim@example.com will have access until', { exact: false }).waitFor();
  await extend.getByText('They stay admitted for longer. Nothing else about the share changes.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'expiry-extend-confirmation');
  await extend.getByRole('button', { name: 'Change expiry', exact: true }).click();
  await extend.waitFor({ state: 'detached' });
  const expiryBody = await previewAndApply(`${BASE}/grants/g-kim/preview`, `${BASE}/grants/g-kim`, 'PATCH');
  // The grant is named by the path; the body carries only the change.
  assert.deepEqual(Object.keys(expiryBody).sort(), ['expiresAt', 'mutationPreviewId', 'requestId']);
  assert.match(expiryBody.expiresAt, /^2099-0[78]-/);
  assert.ok(Date.parse(expiryBody.expiresAt) > Date.parse(added.expiresAt), 'a later expiry');
  added.expiresAt = expiryBody.expiresAt;

  // Paused through its confirmation.
  await fakes.script('cloud', 'PATCH', '/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}', json(operation('op-pause', 'grant', 'succeeded')));
  await rowOf('kim@example.com').getByRole('button', { name: 'Pause', exact: true }).click();
  const pause = page.getByRole('dialog', { name: 'Pause this recipient', exact: true });
  await pause.getByText('Nothing is deleted. Resuming restores access under the same role and expiry.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'pause-confirmation');
  await serveShare({ grants: [ALEX, LEE, { ...added, status: 'paused' }] });
  await pause.getByRole('button', { name: 'Pause', exact: true }).click();
  await pause.waitFor({ state: 'detached' });
  assert.equal((await previewAndApply(`${BASE}/grants/g-kim/preview`, `${BASE}/grants/g-kim`, 'PATCH')).action, 'pause');
  await rowOf('kim@example.com').getByText('Paused', { exact: true }).waitFor();
  await rowOf('kim@example.com').getByRole('button', { name: 'Resume', exact: true }).waitFor();
  // The tab drawn afresh shows the date as its text again; a press on it focuses the date field in its place.
  await rowOf('kim@example.com').getByRole('button', { name: 'Expiry date (optional)', exact: true }).click();
  await until(() => page.evaluate(() => document.activeElement?.matches('input[type="date"]') === true), 'the date field focused by the press');

  // Revoked: the operation is pending, and settles as the fake walks it.
  await fakes.script('cloud', 'PATCH', '/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}', json(operation('op-revoke', 'grant', 'pending')));
  await walk('op-revoke', 'grant', 'running', 'succeeded');
  await rowOf('kim@example.com').getByRole('button', { name: 'Revoke', exact: true }).click();
  const revoke = page.getByRole('dialog', { name: "Revoke this recipient's access", exact: true });
  await revoke.getByText('Revoking a grant revokes its tokens in the same transaction.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'revoke-confirmation');
  await revoke.getByRole('button', { name: 'Revoke', exact: true }).click();
  await revoke.waitFor({ state: 'detached' });
  assert.equal((await previewAndApply(`${BASE}/grants/g-kim/preview`, `${BASE}/grants/g-kim`, 'PATCH')).action, 'revoke');
  await serveShare({ grants: [ALEX, LEE, { ...added, status: 'revoked' }] });
  const tracked = (id) => page.evaluate((operationId) => {
    const stored = JSON.parse(localStorage.getItem('vantorel.share-operations.v1') ?? '{}');
    return Object.values(stored.state?.byContext ?? {}).flat().find((entry) => entry.operation.id === operationId) ?? null;
  }, id);
  await until(async () => (await tracked('op-revoke'))?.operation.state === 'succeeded', 'the revocation settled', 30_000);
  await rowOf('kim@example.com').getByText('Revoked', { exact: true }).waitFor();
  assert.equal(await rowOf('kim@example.com').getByRole('button', { name: /^(Pause|Resume|Revoke)$/ }).count(), 0, 'a revoked grant has no actions');

  // An invitation resent.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}/resend-invite/preview', preview('pv-resend', 'invite-resend'));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/grants/{grantId}/resend-invite', json(operation('op-resend', 'invite-resend', 'succeeded')));
  await rowOf('lee@example.com').getByRole('button', { name: 'Resend invite', exact: true }).click();
  const resend = page.getByRole('dialog', { name: 'Resend this invitation', exact: true });
  await resend.getByText('The earlier invitation link stops working when the new one is issued.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'resend-confirmation');
  await resend.getByRole('button', { name: 'Resend invite', exact: true }).click();
  await resend.waitFor({ state: 'detached' });
  assert.deepEqual(Object.keys(await previewAndApply(`${BASE}/grants/g-lee/resend-invite/preview`, `${BASE}/grants/g-lee/resend-invite`, 'POST')).sort(),
    ['mutationPreviewId', 'requestId']);

  // Quick share from the tab, closed by Escape.
  await detail.getByRole('button', { name: 'Quick share…', exact: true }).click();
  await quick.waitFor();
  await page.keyboard.press('Escape');
  await quick.waitFor({ state: 'detached' });

  // --- Branches ---

  await detail.getByRole('tab', { name: 'Branches', exact: true }).click();
  const branches = detail.getByRole('list', { name: 'Branches', exact: true });
  const branchItem = (name) => branches.getByRole('listitem').filter({ has: page.getByText(name, { exact: true }) });
  await branchItem('main').getByText('Default', { exact: true }).waitFor();
  await branchItem('main').getByText('Shared', { exact: true }).waitFor();
  assert.equal(await branchItem('main').getByRole('button', { name: 'Remove main' }).count(), 0, 'the default branch has no removal');
  await screenshot(page, SCENARIO, 'branches');

  // New branches on the bare remote, among them names a share cannot serve.
  for (const name of ['feature/x', 'vantorel/tmp', 'topic/_draft']) {
    git(seed, 'checkout', '-q', '-B', name, 'main');
    writeFile(seed, 'docs/guide.md', `# Guide on ${name}\n`);
    git(seed, 'commit', '-q', '-am', `Guide for ${name}`);
    git(seed, 'push', '-q', bare, `${name}:${name}`);
  }
  const featureOid = git(bare, 'rev-parse', 'refs/heads/feature/x');
  const receipt = (id) => ({ id, orgId: 'org-1', provider: 'github', instanceOrigin: 'https://github.com', providerRepositoryId: '101',
    providerResolvedAt: T, expiresAt: '2099-01-01T00:00:00Z', remoteName: 'origin', sourceBranch: 'refs/heads/feature/x', sourceOid: featureOid,
    treeOid: git(bare, 'rev-parse', 'refs/heads/feature/x^{tree}'), fetchedAt: T });
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/source-authority-attempts/{provider}', json({ attempt: {
    attemptId: 'at-branch', orgId: 'org-1', provider: 'github', instanceOrigin: 'https://github.com', providerRepositoryId: '101', state: 'completed',
    usable: true, createdAt: T, expiresAt: '2099-01-01T00:00:00Z', completedAt: T } }));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/source-reviews', { answers: ['rc-1', 'rc-2', 'rc-3'].map((id) =>
    ({ status: 200, body: JSON.stringify({ receipt: receipt(id) }), contentType: 'application/json' })) });

  await detail.getByRole('button', { name: 'Add branch', exact: true }).click();
  const add = page.getByRole('dialog', { name: 'Add a branch to Docs for partners', exact: true });
  await add.waitFor();
  const pick = add.getByRole('button', { name: 'Branch', exact: true });
  await until(async () => !(await pick.isDisabled()), 'the candidates listed after the fetch');
  assert.equal(git(repo, 'rev-parse', 'refs/remotes/origin/feature/x'), featureOid, 'the fetch of the link remote brought feature/x');
  await pick.focus();
  await page.keyboard.press('Enter');
  const options = page.getByRole('listbox', { name: 'Branch', exact: true });
  await options.getByRole('option', { name: 'vantorel/tmp (this name cannot be shared)', exact: true }).waitFor();
  assert.equal(await options.getByRole('option', { name: 'topic/_draft (this name cannot be shared)', exact: true }).getAttribute('aria-disabled'), 'true');
  assert.equal(await options.getByRole('option', { name: 'main', exact: true }).count(), 0, 'the shared branch is left out');
  await screenshot(page, SCENARIO, 'branch-add-candidates');
  // The filter takes the typing; a name that cannot be shared is reached but never chosen.
  const filter = page.getByRole('textbox', { name: 'Filter branches…', exact: true });
  await page.keyboard.type('vantorel/');
  await until(async () => (await options.getByRole('option').count()) === 1, 'the filter keeps vantorel/tmp');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await filter.count(), 1, 'Enter on a disabled name keeps the list open');
  assert.equal(await pick.textContent(), 'Choose a branch');
  await filter.fill('feature/x');
  await until(async () => (await options.getByRole('option').count()) === 1, 'the filter keeps feature/x');
  await filter.press('ArrowDown');
  await page.keyboard.press('Enter');
  await filter.waitFor({ state: 'detached' });
  assert.equal(await pick.textContent(), 'feature/x');
  await add.getByText('Review and confirm adding feature/x.', { exact: true }).waitFor({ timeout: 60_000 });
  await add.getByText(/^feature\/x: 1 files in this share's scope, about /).waitFor();
  await add.getByText(`Reviewed ${featureOid.slice(0, 12)}`, { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'branch-add');
  for (let i = 0; i < 10; i += 1) {
    await page.keyboard.press('Tab');
    assert.ok(await add.evaluate((dialog) => dialog.contains(document.activeElement)), 'the focus is trapped in the branch-add dialog');
  }

  // The first confirmation cancelled: its receipt is spent, and the dialog reviews again.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/preview/branches', preview('pv-branch', 'branch-add'));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/branches', json(operation('op-branch', 'branch-add', 'pending')));
  await add.getByRole('button', { name: 'Review and add', exact: true }).click();
  const addBranch = page.getByRole('dialog', { name: 'Add feature/x to Docs for partners', exact: true });
  await addBranch.getByText(`Its shared history starts at the reviewed commit ${featureOid.slice(0, 12)} and has nothing in common with the other shared branches.`,
    { exact: true }).waitFor();
  assert.equal(await add.count(), 0, 'the branch-add dialog is closed under its confirmation');
  await screenshot(page, SCENARIO, 'branch-add-confirmation');
  await addBranch.getByRole('button', { name: 'Cancel', exact: true }).click();
  await add.waitFor();
  await until(async () => (await sentTo(fakes, 'cloud', '/v1/organizations/org-1/source-reviews', 'POST')).length >= 2, 'a new review after the cancel');
  await add.getByText('Review and confirm adding feature/x.', { exact: true }).waitFor();
  await add.getByRole('button', { name: 'Review and add', exact: true }).click();
  await addBranch.waitFor();
  await addBranch.getByRole('button', { name: 'Add branch', exact: true }).waitFor();
  await serveShare({ grants: [ALEX, LEE, { ...added, status: 'revoked' }], branches: [MAIN, branchDoc('b-x', 'feature/x', { state: 'adding', activatedAt: null })] });
  await addBranch.getByRole('button', { name: 'Add branch', exact: true }).click();
  await addBranch.waitFor({ state: 'detached' });
  await page.getByText('Adding feature/x. Recipients get it once it is installed.', { exact: true }).waitFor();
  const previews = await sentTo(fakes, 'cloud', `${BASE}/preview/branches`, 'POST');
  assert.deepEqual(previews.map((r) => bodyOf(r).sourceReviewReceiptId), ['rc-1', 'rc-2'], 'the second preparation carries a new receipt');
  const branchBody = await previewAndApply(`${BASE}/preview/branches`, `${BASE}/branches`, 'POST');
  assert.deepEqual([branchBody.sourceBranch, branchBody.observedSourceOid, branchBody.sourceAuthorityEvidenceId, branchBody.snapshotMessage],
    ['refs/heads/feature/x', featureOid, 'at-branch', undefined]);
  await branchItem('feature/x').getByText('Being added', { exact: true }).waitFor();

  // Removed while it is being added: withdrawn, nothing rebuilt.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/branches/{branchId}/preview', preview('pv-remove', 'branch-remove'));
  await branchItem('feature/x').getByRole('button', { name: 'Remove feature/x', exact: true }).click();
  const withdraw = page.getByRole('dialog', { name: 'Stop sharing feature/x', exact: true });
  await withdraw.getByText('feature/x has not reached recipients yet, so it is withdrawn.', { exact: true }).waitFor();
  await withdraw.getByText('Nothing is rebuilt, and recipient access is not paused.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'branch-withdraw-confirmation');
  await withdraw.getByRole('button', { name: 'Cancel', exact: true }).click();
  await withdraw.waitFor({ state: 'detached' });

  // The fake settles the addition: the tab lists it as served.
  await serveShare({ grants: [ALEX, LEE, { ...added, status: 'revoked' }], branches: [MAIN, branchDoc('b-x', 'feature/x')] });
  await walk('op-branch', 'branch-add', 'succeeded');
  await until(async () => (await tracked('op-branch'))?.operation.state === 'succeeded', 'the addition settled', 30_000);
  await branchItem('feature/x').getByText('Shared', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'branches-served');

  // Removed once served: the rebuild from the default branch.
  await fakes.script('cloud', 'DELETE', '/v1/organizations/{orgId}/shares/{shareId}/branches/{branchId}', json(operation('op-remove', 'branch-remove', 'pending')));
  await branchItem('feature/x').getByRole('button', { name: 'Remove feature/x', exact: true }).click();
  const rebuild = page.getByRole('dialog', { name: 'Stop sharing feature/x', exact: true });
  await rebuild.getByText('Recipients lose feature/x, and the repository is rebuilt without it.', { exact: true }).waitFor();
  await rebuild.getByText('Recipients briefly lose access to every shared branch while the repository is rebuilt from main.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'branch-rebuild-confirmation');
  await rebuild.getByRole('button', { name: 'Remove branch', exact: true }).click();
  await rebuild.waitFor({ state: 'detached' });
  await page.getByText('Removing feature/x. Recipients briefly lose access while the repository is rebuilt.', { exact: true }).waitFor();
  assert.deepEqual(Object.keys(await previewAndApply(`${BASE}/branches/b-x/preview`, `${BASE}/branches/b-x`, 'DELETE')).sort(),
    ['mutationPreviewId', 'requestId']);

  // The branch-add dialog closes by Escape.
  await detail.getByRole('button', { name: 'Add branch', exact: true }).click();
  await add.waitFor();
  await page.keyboard.press('Escape');
  await add.waitFor({ state: 'detached' });

  assert.deepEqual(errors, []);
} finally {
  await host?.stop();
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
