// Share mode against the real back end, the cloud (with the sharing service's routes) and GitHub
// being the fakes of vnt_fake_services and the session and provider token kept in a keyring of
// the run's own: reached by Ctrl+6, it says what is missing before anything can be shared
// (signed out, the organisations loading and failing, no provider account, no link it could
// offer, no organisation, the choice of one), then lists the repository's shares from the fake:
// a full, a retired and an opaque share. The retired share is hidden by its row menu (Shift+F10
// and arrows) and stays hidden after a reload; shown again, it is removed through the
// confirmation (the preview and the apply carry one request id) with its toast; the opaque share's
// source authority is rebound (the provider first, then the confirmation) and it is revoked
// through the typed confirmation, and its tracked operation settles as the fake walks
// it to "succeeded", which reads the list again. A second repository whose remote matches exactly
// one project of the connected account is linked from the offer and shows its empty list.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  APP_WITH_NAVIGATION, command, focusMenuItem, git, launchReady, openComponent, outsideThePage, screenshot, tabTo, until,
} from '../harness.mjs';
import {
  json, providerRepo, scriptGithubRepository, scriptGithubRepositoryPages, scriptGithubUser, sentTo, startProviderWorld,
} from '../provider_world.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'share_mode';
const EMAIL = 'una@example.com';

const { browser, fakes, bridge } = await startProviderWorld(bridgeProgram);

// A device sign-in the fake approves on its first poll.
async function scriptApprovedSignIn() {
  await fakes.script('cloud', 'POST', '/v1/device/code', json({ deviceCode: 'dc-1', userCode: 'WXYZ-2345',
    verificationUri: 'https://app.cloud.test/device/authorize#code=WXYZ-2345', expiresIn: 600, interval: 1 }));
  await fakes.script('cloud', 'POST', '/v1/device/token', json({ status: 'approved', user: { id: 'u1', email: EMAIL, displayName: 'Una' },
    sessionToken: 'st-1', refreshToken: 'rt-1', expiresAt: '2099-01-01T00:00:00Z', refreshExpiresAt: '2099-02-01T00:00:00Z', deviceId: 'd1' }));
  await fakes.script('cloud', 'GET', '/v1/session', json({ user: { id: 'u1', email: EMAIL }, deviceId: 'd1' }));
}

const NORTHWIND = { id: 'org-1', name: 'Northwind', slug: 'northwind', role: 'owner' };
const FABRIKAM = { id: 'org-2', name: 'Fabrikam', slug: 'fabrikam', role: 'admin' };
const organisations = (...list) => fakes.script('cloud', 'GET', '/v1/organizations', json({ organizations: list }));

const T = '2026-01-01T00:00:00Z';
const shareDoc = (id, { name, slug, status = 'active', statusDetail = null, grants = 0 }) => ({
  id, orgId: 'org-1', slug, name, providerRepositoryId: '101', instanceOrigin: 'https://github.com', provider: 'github', sourceBranch: 'refs/heads/main',
  rootPath: null, mode: 'read-only', recipientPushTarget: 'pull-request', status, statusDetail, historyPolicy: 'snapshot', latestRulesGeneration: 2,
  activeRulesGeneration: 2, policyGeneration: 1, authorizationGeneration: 1, backendGeneration: 1, sourceAuthorityGeneration: 1,
  authorizationPropagation: { state: 'current', requiredGeneration: 1, nativeGeneration: 1, updatedAt: T, errorCode: null }, defaultBranch: 'main',
  cloneUrl: `https://git.cloud.test/${slug}.git`, createdBy: 'u1', createdAt: T, updatedAt: T, revokedAt: null,
  sync: { state: 'idle', lastSyncedAt: null, behindBy: null, detail: null, lastCheckedAt: null, pausedReason: null },
  counts: { rules: 1, grants, filesApprox: null }, branches: [],
});
const opaqueDoc = (status, availableControls = ['revoke', 'rebind-authority']) => ({
  id: 'sh-opaque', orgId: 'org-1', status, mode: 'read-only', sourceAuthority: { state: 'lost' },
  authorizationPropagation: { state: 'pending', requiredGeneration: 3, nativeGeneration: 2, updatedAt: T }, availableControls,
  createdAt: T, updatedAt: T, revokedAt: null,
});
const DOCS = shareDoc('sh-docs', { name: 'Docs for partners', slug: 'docs-for-partners', grants: 2 });
const OLD = shareDoc('sh-old', { name: 'Old handout', slug: 'old-handout', status: 'revoked', statusDetail: 'retired' });
const shareList = (shares, opaqueShares = []) => fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares', json({ shares, opaqueShares }));
const preview = (id, shareId, action, risk) => json({ preview: { id, orgId: 'org-1', shareId, action, risk, requestDigest: 'rd', impactDigest: `impact-${id}`,
  expectedAuthorizationGeneration: 3, issuedAt: T, expiresAt: '2099-01-01T00:10:00Z' } });
const operation = (id, shareId, kind, state) => ({ id, orgId: 'org-1', shareId, kind, state, resultCode: null, errorCode: null,
  createdAt: T, updatedAt: T, completedAt: state === 'succeeded' ? T : null });
const header = (request, name) => request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1];

try {
  const work = join(bridge.root, 'work');
  const proj = await command(bridge, 'catalogue_add', { path: providerRepo(work, 'proj') });
  const toolsPath = providerRepo(work, 'tools');
  const tools = await command(bridge, 'catalogue_add', { path: toolsPath });
  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
  page.setDefaultTimeout(30_000);
  const area = page.getByRole('region', { name: 'Share', exact: true });
  const returnToWindow = () => page.evaluate(() => window.dispatchEvent(new Event('focus')));
  const openShareMode = async (repositoryId) => {
    await page.evaluate((id) => window.__navigation.getState().setActiveRepo(id), repositoryId);
    await page.locator('body').focus();
    await page.keyboard.press('Control+6');
    await area.waitFor();
  };

  // Signed out, the mode says why nothing is listed; "Sign in" opens the sign-in dialog, where
  // the fake approves at once. The repository's links held at the page's transport: the loading
  // placeholder; the organisations, which the cloud cannot give, held with them: then the
  // failed state.
  await openShareMode(proj.id);
  await area.getByText('Sign in to see shares.', { exact: true }).waitFor();
  await area.getByText("Shares live in your organization's account, not on this computer.", { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'signed-out');
  await scriptApprovedSignIn();
  await fakes.script('cloud', 'GET', '/v1/organizations', json({ code: 'VNT-CLOUD-0503', summary: 'The service is unavailable.' }, { status: 503 }));
  let releaseReads;
  const readsHeld = new Promise((resolve) => { releaseReads = resolve; });
  const holdRead = async (route) => {
    await readsHeld;
    await route.continue();
  };
  for (const name of ['provider_repository_links', 'share_organizations']) await page.route(`**/ipc/${name}`, holdRead);
  await area.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.getByRole('dialog', { name: 'Connect Vantorel cloud', exact: true }).getByRole('button', { name: 'Continue', exact: true }).click();
  const welcome = page.getByRole('dialog', { name: 'Signed in', exact: true });
  await welcome.getByRole('button', { name: 'Done', exact: true }).click();
  await welcome.waitFor({ state: 'detached' });
  await area.getByRole('status', { name: 'Loading shares', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'loading');
  releaseReads();
  for (const name of ['provider_repository_links', 'share_organizations']) await page.unroute(`**/ipc/${name}`, holdRead);
  await area.getByText('Shares could not be loaded.', { exact: true }).waitFor();
  await area.getByText('Check your connection and try again. Existing access is unaffected.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'organizations-failed');

  // One organisation, no provider account connected: connect one.
  await organisations(NORTHWIND);
  await area.getByRole('button', { name: 'Retry', exact: true }).click();
  await area.getByText('Connect the account this repository lives in.', { exact: true }).waitFor();
  await area.getByRole('button', { name: 'Connect an account', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'no-connection');

  // Connected, but none of the account's projects is this repository: the choice.
  await scriptGithubUser(fakes);
  const connection = await command(bridge, 'provider_connect_token', { request: { kind: 'github', token: 'ghp_Share_1' } });
  await scriptGithubRepositoryPages(fakes, [[{ id: 103, name: 'other' }]]);
  await returnToWindow();
  await area.getByText('This repository is not linked to a provider repository yet.', { exact: true }).waitFor();
  await area.getByRole('button', { name: 'Open Repository Settings, Remotes', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'link-choice');

  // Linked, the account has no organisation: the set-up link, which a test build cannot open.
  await scriptGithubRepository(fakes, { id: 101, name: 'proj' });
  await command(bridge, 'provider_repository_link', { request: { repositoryId: proj.id, remoteName: 'origin', connectionId: connection.id,
    providerRepositoryId: '101', namespace: 'octo', name: 'proj' } });
  await organisations();
  await returnToWindow();
  await area.getByText('Create an organization to share from.', { exact: true }).waitFor();
  await area.getByRole('button', { name: 'Set up account', exact: true }).click();
  await area.getByText('the web cloud endpoint was not included in this build', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'no-organization');

  // Two organisations: the choice, by keys; the header then offers to switch.
  await organisations(NORTHWIND, FABRIKAM);
  await shareList([DOCS, OLD], [opaqueDoc('active')]);
  // The selected share's detail, whose Files tab cannot read the branch this clone never fetched.
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}', json({ ...DOCS,
    rules: [{ id: 'rule-1', path: 'docs', kind: 'include', isDir: true }], grants: [], findings: [], blockedFindings: [], integration: null }));
  await returnToWindow();
  await area.getByText('Choose an organization', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'choose-organization');
  await area.getByRole('combobox', { name: 'Organization', exact: true }).focus();
  await page.keyboard.press('Enter');
  const options = page.getByRole('listbox');
  await focusMenuItem(page, options, 'Northwind');
  await page.keyboard.press('Enter');
  const list = area.getByRole('navigation', { name: 'Shares in this repository', exact: true });
  await list.getByRole('heading', { name: 'Shares (3)', exact: true }).waitFor();
  await area.getByRole('combobox', { name: 'Organization', exact: true }).waitFor();

  // One organisation again: no select; the list of a full, a retired and an opaque share.
  await organisations(NORTHWIND);
  await returnToWindow();
  await until(async () => (await area.getByRole('combobox', { name: 'Organization', exact: true }).count()) === 0, 'the select gone');
  const row = (name) => list.getByRole('listitem').filter({ has: page.getByRole('button', { name: new RegExp(`^${name}`) }) });
  await row('Docs for partners').getByText('Active', { exact: true }).waitFor();
  await row('Docs for partners').getByText(/^main · 2 recipients · /).waitFor();
  await row('Old handout').getByText('Retired', { exact: true }).waitFor();
  const opaque = list.getByRole('listitem', { name: 'Share you can no longer view', exact: true });
  await opaque.getByText(/ · Enforcement update pending: generation 3 required, 2 installed\.$/).waitFor();
  assert.equal(await row('Docs for partners').getByRole('button', { name: /^Docs for partners/ }).getAttribute('aria-current'), 'true');
  const detail = area.getByRole('region', { name: 'Docs for partners', exact: true });
  await detail.getByRole('heading', { name: 'Docs for partners', exact: true }).waitFor();
  await detail.getByText('https://git.cloud.test/docs-for-partners.git', { exact: true }).waitFor();
  await detail.getByText('The reviewed commit could not be read.', { exact: true }).waitFor();
  const listRequest = (await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares')).at(-1);
  assert.equal(new URL(listRequest.target, 'https://x').searchParams.get('providerRepositoryId'), '101');
  await screenshot(page, SCENARIO, 'list');
  await opaque.scrollIntoViewIfNeeded();
  await screenshot(page, SCENARIO, 'opaque-row');

  // The retired share hidden by its row menu, by keys: Shift+F10, then arrows.
  await row('Old handout').getByRole('button', { name: /^Old handout/ }).focus();
  await page.keyboard.press('Shift+F10');
  const rowMenu = page.getByRole('menu', { name: 'Actions for Old handout', exact: true });
  await focusMenuItem(page, rowMenu, 'Hide on this device');
  await page.keyboard.press('Enter');
  await list.getByRole('heading', { name: 'Shares (2)', exact: true }).waitFor();
  await list.getByRole('button', { name: 'Show hidden shares (1)', exact: true }).waitFor();
  assert.equal(await row('Old handout').count(), 0);

  // Still hidden after a reload.
  await page.reload();
  await until(() => page.evaluate(() => window.__componentMounted === true), 'the page mounted again');
  // The shortcuts are heard from the launch mark on; a key pressed before it is no one's.
  await launchReady(page);
  await openShareMode(proj.id);
  await list.getByRole('heading', { name: 'Shares (2)', exact: true }).waitFor();
  await list.getByRole('button', { name: 'Show hidden shares (1)', exact: true }).click();
  await list.getByText('Hidden shares are hidden on this device only. You can restore them at any time.', { exact: true }).waitFor();

  // Removed through the confirmation, from its "…" button.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/preview/delete', preview('pv-remove', 'sh-old', 'delete', 'caution'));
  await fakes.script('cloud', 'DELETE', '/v1/organizations/{orgId}/shares/{shareId}', json(operation('op-remove', 'sh-old', 'delete', 'succeeded')));
  await row('Old handout').getByRole('button', { name: 'Actions for Old handout', exact: true }).click();
  await rowMenu.getByRole('menuitem', { name: 'Remove share…', exact: true }).click();
  const remove = page.getByRole('dialog', { name: 'Remove Old handout', exact: true });
  await remove.getByText('A new share can use the address old-handout straight away.', { exact: true }).waitFor();
  await remove.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'remove-confirmation');
  await shareList([DOCS], [opaqueDoc('active')]);
  await remove.getByRole('button', { name: 'Remove share', exact: true }).click();
  await page.getByText('Removed Old handout. The address old-handout is available again.', { exact: true }).waitFor();
  await remove.waitFor({ state: 'detached' });
  const [removePreview] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/sh-old/preview/delete', 'POST');
  const [removeApply] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/sh-old', 'DELETE');
  assert.equal(JSON.parse(removePreview.body).removeRetired, true);
  assert.deepEqual(JSON.parse(removeApply.body), { ...JSON.parse(removePreview.body), mutationPreviewId: 'pv-remove' });
  assert.equal(header(removeApply, 'Idempotency-Key'), header(removePreview, 'Idempotency-Key'));
  await list.getByRole('heading', { name: 'Shares (2)', exact: true }).waitFor();
  await until(async () => (await row('Old handout').count()) === 0, 'the removed share gone');

  // The opaque share's source authority rebound: the provider confirms first, then the change
  // is confirmed like any other.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/source-authority-attempts/{provider}', json({ attempt: {
    attemptId: 'at-rebind', orgId: 'org-1', provider: 'github', instanceOrigin: 'https://github.com', providerRepositoryId: '101', state: 'completed',
    usable: true, createdAt: T, expiresAt: '2099-01-01T00:00:00Z', completedAt: T } }));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/preview/settings', preview('pv-rebind', 'sh-opaque', 'settings', 'caution'));
  await fakes.script('cloud', 'PATCH', '/v1/organizations/{orgId}/shares/{shareId}', json(operation('op-rebind', 'sh-opaque', 'settings', 'succeeded')));
  await opaque.getByRole('button', { name: 'Rebind source authority…', exact: true }).click();
  const rebind = page.getByRole('dialog', { name: "Rebind this share's source authority", exact: true });
  await rebind.getByText("Nothing about the share's scope, recipients, or mode changes.", { exact: true }).waitFor();
  await rebind.getByRole('button', { name: 'Rebind', exact: true }).click();
  await rebind.waitFor({ state: 'detached' });
  const [authority] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/source-authority-attempts/github', 'POST');
  const started = JSON.parse(authority.body);
  assert.equal(started.mode, 'read-only');
  assert.match(started.repositoryLinkEvidenceDigest, /^[0-9a-f]{64}$/);
  assert.deepEqual([started.accountId, started.providerConnectionId, started.providerRepositoryId, started.instanceOrigin],
    ['u1', connection.id, '101', 'https://github.com']);
  const [rebound] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/sh-opaque', 'PATCH');
  assert.deepEqual(JSON.parse(rebound.body), { requestId: JSON.parse(rebound.body).requestId, action: 'rebind-authority',
    sourceAuthorityEvidenceId: 'at-rebind', mutationPreviewId: 'pv-rebind' });

  // The opaque share revoked through the typed confirmation, by keys.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/preview/revoke', preview('pv-revoke', 'sh-opaque', 'revoke', 'destructive'));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/revoke', json(operation('op-revoke', 'sh-opaque', 'revoke', 'pending')));
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}/operations/{operationId}', { answers: [
    { status: 200, body: JSON.stringify(operation('op-revoke', 'sh-opaque', 'revoke', 'running')), contentType: 'application/json' },
    { status: 200, body: JSON.stringify(operation('op-revoke', 'sh-opaque', 'revoke', 'succeeded')), contentType: 'application/json' },
  ] });
  await opaque.getByRole('button', { name: 'Revoke share…', exact: true }).click();
  const revoke = page.getByRole('dialog', { name: 'Revoke this share', exact: true });
  const typed = revoke.getByRole('textbox', { name: 'Type REVOKE to confirm', exact: true });
  await typed.waitFor();
  const stop = revoke.getByRole('button', { name: 'Stop sharing', exact: true });
  await typed.focus();
  await page.keyboard.type('revoke');
  assert.equal(await stop.isDisabled(), true, 'the lower-case word does not confirm');
  await page.keyboard.press('Enter');
  assert.equal((await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/sh-opaque/revoke', 'POST')).length, 0);
  await typed.fill('');
  await page.keyboard.type('  REVOKE  ');
  assert.equal(await stop.isDisabled(), false);
  await screenshot(page, SCENARIO, 'revoke-confirmation');
  const listReads = (await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares')).length;
  await shareList([DOCS], [opaqueDoc('revoked', [])]);
  await page.keyboard.press('Enter');
  await revoke.waitFor({ state: 'detached' });
  const tracked = () => page.evaluate(() => {
    const stored = JSON.parse(localStorage.getItem('vantorel.share-operations.v1') ?? '{}');
    return Object.values(stored.state?.byContext ?? {}).flat().find((entry) => entry.operation.id === 'op-revoke') ?? null;
  });
  await until(async () => (await tracked())?.operation.state === 'succeeded', 'the revocation settled', 30_000);
  await opaque.getByText('Revoked', { exact: true }).waitFor();
  assert.equal(await opaque.getByRole('button', { name: 'Revoke share…' }).count(), 0);
  // The read that the settling starts is on its way once the tracker has stored the outcome.
  await until(async () => (await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares')).length >= listReads + 2,
    'read after the apply and after it settled');
  const reads = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/sh-opaque/operations/op-revoke');
  assert.equal(reads.length, 2);
  assert.equal((await tracked()).polls, 2);

  // A second repository, not linked, whose remote matches exactly one project: linked from
  // the offer, its list appears.
  await scriptGithubRepositoryPages(fakes, [[{ id: 101, name: 'proj' }, { id: 102, name: 'tools' }]]);
  await scriptGithubRepository(fakes, { id: 102, name: 'tools' });
  await shareList([]);
  await openShareMode(tools.id);
  await area.getByRole('heading', { name: 'Share from octo/tools', exact: true }).waitFor();
  await area.getByText('Your connected account octo can reach octo/tools, and this repository\'s “origin” remote points at it. Linking records that once. Your Git remotes are not changed.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'link-offer');
  // A change from outside reads the catalogue again. The remotes are as they were, so the offer
  // stays as it is: a button drawn again could lose the press that was landing on it, and the
  // projects would be listed again for nothing.
  const offerButton = area.getByRole('button', { name: 'Link and continue', exact: true });
  await offerButton.evaluate((button) => { button.dataset.seen = 'yes'; });
  const listings = (await sentTo(fakes, 'provider', '/user/repos')).length;
  await page.evaluate(() => { window.__catalogueBefore = window.__pageData.store.getState().repositories; });
  await outsideThePage(page, tools.id, () => writeFileSync(join(toolsPath, 'outside.txt'), 'outside\n'));
  await until(() => page.evaluate(() => window.__pageData.store.getState().repositories !== window.__catalogueBefore),
    'the catalogue read again');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await offerButton.evaluate((button) => button.dataset.seen), 'yes', 'the offer is not drawn again');
  assert.equal((await sentTo(fakes, 'provider', '/user/repos')).length, listings, 'the projects are not listed again');
  // Linked by the keyboard, as a person reaches the offer: Tab to it, Enter.
  await tabTo(page, 'Link and continue');
  await page.keyboard.press('Enter');
  await area.getByText('No shares yet.', { exact: true }).waitFor();
  await area.getByRole('button', { name: 'Refresh list', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'no-shares');
  const links = await command(bridge, 'provider_repository_links', { repoId: tools.id });
  assert.deepEqual(links.map((l) => [l.remoteName, l.providerRepositoryId, l.connectionId]), [['origin', '102', connection.id]]);

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
