// A share's Activity and Settings tabs against the real back end, with the cloud (and its
// sharing routes) and GitHub being the fakes of vnt_fake_services and the session kept in a
// keyring of the run's own. The share is served by the fake as the service would after the
// wizard: one writer, three contributions (one whose pull-request address is a `javascript:`
// URL, one on a foreign host, one on GitHub), two findings (one no longer holding its path).
// Activity: "Update shared files" is confirmed and its tracked operation settles; three audit
// pages are read with "Load older records", after which the button is gone; the two bad
// addresses show the open-failed text and nothing is opened, the good one opens; a finding is
// acknowledged through its confirmation. Settings: the share is renamed (the list shows the new
// name after the refresh), pushes are allowed after the provider confirms authority and CI is
// acknowledged, and sharing is stopped by typing the name by keys, after which retirement is
// the one control left and retires it. The list's "Revoke share…" opens the detail on Settings.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { APP_WITH_NAVIGATION, command, fixtureRepo, focusMenuItem, git, openComponent, screenshot, until } from '../harness.mjs';
import {
  json, scriptGithubRepository, scriptGithubUser, sentTo, signInThroughCloud, startProviderWorld,
} from '../provider_world.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'share_activity_settings';
const T = '2026-01-01T00:00:00Z';
const SHARES = '/v1/organizations/{orgId}/shares';
const SHARE = `${SHARES}/{shareId}`;
const BASE = '/v1/organizations/org-1/shares/sh-notes';
const BAD_SCRIPT = 'javascript:alert(document.domain)';
const FOREIGN = 'https://evil.example.test/octo/proj/pull/2';
const GOOD = 'https://github.com/octo/proj/pull/3';

const { browser, fakes, bridge } = await startProviderWorld(bridgeProgram);

const grant = (id, email, role, status) => ({ id, shareId: 'sh-notes', recipient: { userId: null, email, displayName: null }, role, status,
  expiresAt: null, createdBy: 'u1', createdAt: T, revokedAt: null, lastAccessAt: null, tokens: [] });
const contribution = (branch, state, providerPrUrl, reasonCode = null) => ({ grantId: 'g-ada', branch, state, pushedAt: T, updatedAt: T,
  reasonCode, providerPrUrl });
const finding = (id, path, more = {}) => ({ id, shareId: 'sh-notes', rulesGeneration: 2, sourceOid: 'a'.repeat(40), path, category: 'high-entropy',
  scannerRule: 'entropy', subjectDigest: `subject-${id}`, disposition: 'advisory', acknowledgeable: true, state: 'open', observedAt: T,
  resolvedAt: null, pathRedactedAt: null, acknowledgementId: null, ...more });

// The share as its owner opens it; `more` changes the share's own members.
const detailDoc = (more = {}) => ({
  id: 'sh-notes', orgId: 'org-1', slug: 'release-notes', name: 'release-notes', providerRepositoryId: '101', instanceOrigin: 'https://github.com',
  provider: 'github', sourceBranch: 'refs/heads/main', rootPath: null, mode: 'read-only', recipientPushTarget: 'pull-request', status: 'active',
  statusDetail: null, historyPolicy: 'snapshot', latestRulesGeneration: 2, activeRulesGeneration: 2, policyGeneration: 1, authorizationGeneration: 1,
  backendGeneration: 1, sourceAuthorityGeneration: 1,
  authorizationPropagation: { state: 'current', requiredGeneration: 1, nativeGeneration: 1, updatedAt: T, errorCode: null }, defaultBranch: 'main',
  cloneUrl: 'https://git.cloud.test/release-notes.git', createdBy: 'u1', createdAt: T, updatedAt: T, revokedAt: null,
  sync: { state: 'behind', lastSyncedAt: T, behindBy: 2, detail: null, lastCheckedAt: T, pausedReason: null },
  counts: { rules: 1, grants: 2, filesApprox: null },
  branches: [{ id: 'br-main', name: 'main', sourceBranch: 'refs/heads/main', primary: true, state: 'active', activatedAt: T,
    sync: { state: 'idle', lastSyncedAt: T, behindBy: null, detail: null, lastCheckedAt: null, pausedReason: null } }],
  integration: { truncated: false, branches: [
    contribution('refs/heads/ada/typo', 'pr-open', BAD_SCRIPT), contribution('refs/heads/ada/links', 'pr-open', FOREIGN),
    contribution('refs/heads/ada/intro', 'merged', GOOD),
    contribution('refs/heads/main', 'integration-failed', null, 'VNT-SHARE-INTEGRATION-CONFLICT')] },
  rules: [{ id: 'r1', path: 'docs', kind: 'include', isDir: true }],
  grants: [grant('g-ada', 'ada@example.com', 'write', 'active'), grant('g-bob', 'bob@example.com', 'write', 'revoked')],
  findings: [finding('f-notes', 'docs/notes.txt'), finding('f-gone', null)],
  blockedFindings: [],
  ...more,
});
const listDoc = (detail) => {
  const { integration, rules, grants, findings, blockedFindings, ...share } = detail;
  return share;
};
const preview = (id, action, risk = 'caution') => json({ preview: { id, orgId: 'org-1', shareId: 'sh-notes', action, risk, requestDigest: 'rd',
  impactDigest: `impact-${id}`, expectedAuthorizationGeneration: 1, issuedAt: T, expiresAt: '2099-01-01T00:10:00Z' } });
const operation = (id, kind, state) => ({ id, orgId: 'org-1', shareId: 'sh-notes', kind, state, resultCode: null, errorCode: null,
  createdAt: T, updatedAt: T, completedAt: state === 'succeeded' ? T : null });
const auditPage = (prefix, count, nextCursor) => json({ entries: Array.from({ length: count }, (_, i) => ({ id: `${prefix}-${i}`, orgId: 'org-1',
  userId: i % 2 ? 'u1' : null, deviceId: null, repoAlias: null, operationType: `${prefix}.event-${i}`, result: 'ok', createdAt: T })), nextCursor });
const cursor = (name) => `${name}.${'c'.repeat(43)}`;
const body = (request) => JSON.parse(request.body);
const header = (request, name) => request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1];

// The share as the list and the detail read it from now on.
async function serveShare(detail) {
  await fakes.script('cloud', 'GET', SHARES, json({ shares: [listDoc(detail)], opaqueShares: [] }));
  await fakes.script('cloud', 'GET', SHARE, json(detail));
}

try {
  const work = join(bridge.root, 'work');
  const repo = fixtureRepo(work, 'proj');
  git(repo, 'remote', 'add', 'origin', 'https://github.com/octo/proj.git');
  git(repo, 'config', 'http.proxy', 'http://127.0.0.1:9');
  const proj = await command(bridge, 'catalogue_add', { path: repo });
  await signInThroughCloud(bridge, fakes, { email: 'una@example.com' });
  await scriptGithubUser(fakes);
  const connection = await command(bridge, 'provider_connect_token', { request: { kind: 'github', token: 'ghp_Share_2' } });
  await scriptGithubRepository(fakes, { id: 101, name: 'proj' });
  await command(bridge, 'provider_repository_link', { request: { repositoryId: proj.id, remoteName: 'origin', connectionId: connection.id,
    providerRepositoryId: '101', namespace: 'octo', name: 'proj' } });
  await fakes.script('cloud', 'GET', '/v1/organizations', json({ organizations: [{ id: 'org-1', name: 'Northwind', slug: 'northwind', role: 'owner' }] }));
  let detail = detailDoc();
  await serveShare(detail);
  await fakes.script('cloud', 'GET', `${SHARE}/audit`, { answers: [
    auditPage('first', 30, cursor('p2')), auditPage('second', 30, cursor('p3')), auditPage('third', 5, null)].map((a) => a.answer) });

  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 1000 });
  page.setDefaultTimeout(30_000);
  await page.evaluate((id) => window.__navigation.getState().setActiveRepo(id), proj.id);
  await page.locator('body').focus();
  await page.keyboard.press('Control+6');
  const area = page.getByRole('region', { name: 'Share', exact: true });
  const list = area.getByRole('navigation', { name: 'Shares in this repository', exact: true });
  await list.getByRole('heading', { name: 'Shares (1)', exact: true }).waitFor();
  const shareDetail = area.getByRole('region', { name: 'release-notes', exact: true });
  const tab = (name) => shareDetail.getByRole('tab', { name, exact: true });

  // --- Activity ---
  await tab('Activity').click();
  const sync = shareDetail.getByRole('region', { name: 'Sync', exact: true });
  await sync.getByText('2 commits behind', { exact: true }).waitFor();
  await sync.getByText(/^Updates automatically when main changes\. Last checked /).waitFor();
  const audit = shareDetail.getByRole('table', { name: 'Lifecycle audit for release-notes', exact: true });
  await audit.getByRole('cell', { name: 'first.event-0', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'activity');

  // Sync now: confirmed, then tracked until the fake walks it to "succeeded".
  await fakes.script('cloud', 'POST', `${SHARE}/preview/sync`, preview('pv-sync', 'sync', 'safe'));
  await fakes.script('cloud', 'POST', `${SHARE}/sync`, json(operation('op-sync', 'sync', 'pending')));
  await fakes.script('cloud', 'GET', `${SHARE}/operations/{operationId}`, { answers: [
    { status: 200, body: JSON.stringify(operation('op-sync', 'sync', 'running')), contentType: 'application/json' },
    { status: 200, body: JSON.stringify(operation('op-sync', 'sync', 'succeeded')), contentType: 'application/json' },
  ] });
  await sync.getByRole('button', { name: 'Update shared files', exact: true }).click();
  const syncDialog = page.getByRole('dialog', { name: 'Sync now', exact: true });
  await syncDialog.getByText('It is rate limited, and pressing it twice joins the first request rather than starting a second.', { exact: true }).waitFor();
  await syncDialog.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'sync-confirmation');
  await syncDialog.getByRole('button', { name: 'Update shared files', exact: true }).click();
  await syncDialog.waitFor({ state: 'detached' });
  const tracked = (id) => page.evaluate((operationId) => {
    const stored = JSON.parse(localStorage.getItem('vantorel.share-operations.v1') ?? '{}');
    return Object.values(stored.state?.byContext ?? {}).flat().find((entry) => entry.operation.id === operationId) ?? null;
  }, id);
  await until(async () => (await tracked('op-sync'))?.operation.state === 'succeeded', 'the sync settled', 30_000);
  const [syncPreview] = await sentTo(fakes, 'cloud', `${BASE}/preview/sync`, 'POST');
  const [syncApply] = await sentTo(fakes, 'cloud', `${BASE}/sync`, 'POST');
  assert.deepEqual(body(syncApply), { ...body(syncPreview), mutationPreviewId: 'pv-sync' });
  assert.equal(header(syncApply, 'Idempotency-Key'), header(syncPreview, 'Idempotency-Key'));

  // Three audit pages: the second and third appended below, then no button.
  const older = shareDetail.getByRole('button', { name: 'Load older records', exact: true });
  const rows = async (count, last) => {
    await until(async () => (await audit.getAttribute('aria-rowcount')) === String(count), `${count} audit rows`);
    await audit.evaluate((list) => { list.scrollTop = list.scrollHeight; });
    await audit.getByRole('cell', { name: last, exact: true }).waitFor();
  };
  await older.focus();
  await page.keyboard.press('Enter');
  await rows(60, 'second.event-29');
  await older.focus();
  await page.keyboard.press('Enter');
  await rows(65, 'third.event-4');
  await older.waitFor({ state: 'detached' });
  const auditReads = (await sentTo(fakes, 'cloud', `${BASE}/audit`)).map((r) => new URL(r.target, 'https://x').searchParams.get('cursor'));
  assert.deepEqual(auditReads, [null, cursor('p2'), cursor('p3')]);
  // Later openings of the tab read the first page again.
  await fakes.script('cloud', 'GET', `${SHARE}/audit`, auditPage('again', 3, null));
  await screenshot(page, SCENARIO, 'audit-pages');

  // The pull-request addresses: a script URL and a foreign host are refused by the back end
  // and nothing is opened; GitHub's opens.
  const contributions = shareDetail.getByRole('list', { name: 'Branch integration', exact: true });
  const item = (branch) => contributions.getByRole('listitem').filter({ hasText: branch });
  await item('refs/heads/ada/typo').getByText('ada@example.com', { exact: false }).waitFor();
  await item('refs/heads/ada/typo').getByRole('button', { name: 'Open pull request', exact: true }).click();
  const failed = shareDetail.getByRole('alert').filter({ hasText: 'The pull request could not be opened.' });
  await failed.waitFor();
  await screenshot(page, SCENARIO, 'pull-request-refused');
  await item('refs/heads/ada/intro').getByRole('button', { name: 'Open pull request', exact: true }).click();
  await until(() => bridge.opened().includes(GOOD), 'the GitHub pull request opened');
  await failed.waitFor({ state: 'detached' });
  await item('refs/heads/ada/links').getByRole('button', { name: 'Open pull request', exact: true }).click();
  await failed.waitFor();
  assert.deepEqual(bridge.opened(), [GOOD], 'neither the script URL nor the foreign host was opened');

  // The failed delivery to a branch the share serves: retried through its confirmation.
  await fakes.script('cloud', 'POST', `${SHARE}/preview/delivery-retry`, preview('pv-retry', 'branch-retry'));
  await fakes.script('cloud', 'POST', `${SHARE}/delivery-retry`, json(operation('op-retry', 'branch-retry', 'succeeded')));
  const failedDelivery = item('refs/heads/main');
  await failedDelivery.getByText('Needs attention', { exact: true }).waitFor();
  await failedDelivery.getByText('Technical details', { exact: true }).click();
  await failedDelivery.getByText('VNT-SHARE-INTEGRATION-CONFLICT', { exact: true }).waitFor();
  await failedDelivery.getByRole('button', { name: 'Retry delivery', exact: true }).click();
  const retry = page.getByRole('dialog', { name: 'Retry delivery to main', exact: true });
  await retry.getByText('Pushes to this branch stay refused until the delivery lands.', { exact: true }).waitFor();
  await retry.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'retry-delivery-confirmation');
  await retry.getByRole('button', { name: 'Retry delivery', exact: true }).click();
  await retry.waitFor({ state: 'detached' });
  const [retried] = await sentTo(fakes, 'cloud', `${BASE}/delivery-retry`, 'POST');
  assert.deepEqual({ ...body(retried), requestId: 'r' }, { requestId: 'r', branch: 'refs/heads/main', mutationPreviewId: 'pv-retry' });

  // A finding acknowledged through its confirmation; the one without a path offers no way out of scope.
  await shareDetail.getByText('Findings (2)', { exact: true }).click();
  await shareDetail.getByText('High entropy string (2)', { exact: true }).click();
  const findingList = shareDetail.getByRole('list', { name: 'High entropy string (2)', exact: true });
  const gone = findingList.getByRole('listitem').filter({ hasText: 'Path no longer retained' });
  assert.equal(await gone.getByRole('button', { name: 'Take out of scope', exact: true }).isDisabled(), true);
  await screenshot(page, SCENARIO, 'findings');
  await fakes.script('cloud', 'POST', `${SHARE}/findings/{findingId}/acknowledge/preview`, preview('pv-ack', 'finding-acknowledge'));
  await fakes.script('cloud', 'POST', `${SHARE}/findings/{findingId}/acknowledge`, json(operation('op-ack', 'finding-acknowledge', 'succeeded')));
  await findingList.getByRole('listitem').filter({ hasText: 'docs/notes.txt' }).getByRole('button', { name: 'Acknowledge', exact: true }).click();
  const acknowledge = page.getByRole('dialog', { name: 'Acknowledge this finding', exact: true });
  await acknowledge.getByText('docs/notes.txt, reported as High entropy string.', { exact: true }).waitFor();
  await acknowledge.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'acknowledge-confirmation');
  await acknowledge.getByRole('button', { name: 'Acknowledge', exact: true }).click();
  await acknowledge.waitFor({ state: 'detached' });
  const [ackApply] = await sentTo(fakes, 'cloud', `${BASE}/findings/f-notes/acknowledge`, 'POST');
  assert.deepEqual({ ...body(ackApply), requestId: 'r' }, { requestId: 'r', findingId: 'f-notes', expectedSubjectDigest: 'subject-f-notes',
    riskPreviewDigest: 'subject-f-notes', mutationPreviewId: 'pv-ack' });

  // --- Settings ---
  // Renamed: the list shows the new name once read again.
  await tab('Activity').focus();
  await page.keyboard.press('ArrowRight');
  await until(async () => (await tab('Settings').getAttribute('aria-selected')) === 'true', 'the tabs moved by arrow keys');
  const nameField = shareDetail.getByRole('textbox', { name: 'Name', exact: true });
  await nameField.waitFor();
  await screenshot(page, SCENARIO, 'settings');
  // Each kind of settings confirmation is shown once; these are cancelled.
  const showAndCancel = async (button, title, state) => {
    await button.click();
    const dialog = page.getByRole('dialog', { name: title, exact: true });
    await dialog.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
    await screenshot(page, SCENARIO, state);
    await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
  };
  await fakes.script('cloud', 'POST', `${SHARE}/preview/settings`, preview('pv-look', 'settings'));
  await showAndCancel(shareDetail.getByRole('button', { name: 'Pause access', exact: true }), 'Pause this share', 'pause-confirmation');
  await nameField.fill('Release notes for partners');
  await fakes.script('cloud', 'POST', `${SHARE}/preview/settings`, preview('pv-rename', 'settings'));
  await fakes.script('cloud', 'PATCH', SHARE, json(operation('op-rename', 'settings', 'succeeded')));
  await shareDetail.getByRole('button', { name: 'Rename', exact: true }).click();
  const rename = page.getByRole('dialog', { name: 'Rename this share', exact: true });
  await rename.getByText('The share will be listed as Release notes for partners.', { exact: true }).waitFor();
  await rename.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'rename-confirmation');
  detail = detailDoc({ name: 'Release notes for partners', updatedAt: '2026-01-02T00:00:00Z' });
  await serveShare(detail);
  await rename.getByRole('button', { name: 'Rename', exact: true }).click();
  await rename.waitFor({ state: 'detached' });
  const [renamed] = await sentTo(fakes, 'cloud', BASE, 'PATCH');
  assert.deepEqual({ ...body(renamed), requestId: 'r' }, { requestId: 'r', name: 'Release notes for partners', mutationPreviewId: 'pv-rename' });
  await area.getByRole('button', { name: 'Refresh list', exact: true }).click();
  await list.getByRole('button', { name: /^Release notes for partners/ }).waitFor();
  const renamedDetail = area.getByRole('region', { name: 'Release notes for partners', exact: true });

  // Pushes allowed: the provider confirms authority first, then CI is acknowledged.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/source-authority-attempts/{provider}', json({ attempt: {
    attemptId: 'at-push', orgId: 'org-1', provider: 'github', instanceOrigin: 'https://github.com', providerRepositoryId: '101', state: 'completed',
    usable: true, createdAt: T, expiresAt: '2099-01-01T00:00:00Z', completedAt: T } }));
  const allow = renamedDetail.getByRole('button', { name: 'Allow recipient pushes', exact: true });
  assert.equal(await allow.isDisabled(), true, 'nothing to spend before the provider confirms');
  await renamedDetail.getByRole('button', { name: 'Confirm with provider', exact: true }).click();
  await renamedDetail.getByText('Authority confirmed', { exact: true }).waitFor();
  await renamedDetail.getByRole('button', { name: 'Confirm this again', exact: true }).waitFor();
  const [authority] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/source-authority-attempts/github', 'POST');
  assert.equal(body(authority).mode, 'pr-bridge');
  assert.match(body(authority).repositoryLinkEvidenceDigest, /^[0-9a-f]{64}$/);
  await fakes.script('cloud', 'POST', `${SHARE}/preview/settings`, preview('pv-push', 'settings'));
  await fakes.script('cloud', 'PATCH', SHARE, json(operation('op-push', 'settings', 'succeeded')));
  await allow.click();
  const pushes = page.getByRole('dialog', { name: 'Allow recipient pushes', exact: true });
  await pushes.getByText('People whose existing grants allow contributions once enabled: ada@example.com.', { exact: true }).waitFor();
  const confirmPushes = pushes.getByRole('button', { name: 'Allow recipient pushes', exact: true });
  await pushes.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  assert.equal(await confirmPushes.isDisabled(), true, 'not before CI is acknowledged');
  await pushes.getByRole('checkbox').click();
  await screenshot(page, SCENARIO, 'allow-pushes-confirmation');
  detail = detailDoc({ name: 'Release notes for partners', mode: 'pr-bridge', updatedAt: '2026-01-03T00:00:00Z' });
  await serveShare(detail);
  await confirmPushes.click();
  await pushes.waitFor({ state: 'detached' });
  const allowed = body((await sentTo(fakes, 'cloud', BASE, 'PATCH')).at(-1));
  assert.equal(allowed.mode, 'pr-bridge');
  assert.equal(allowed.sourceAuthorityEvidenceId, 'at-push');
  // A consent id of its own: the page's UUID, or the "share-ci-consent" form where it has none.
  assert.match(allowed.ciConsentId, /^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|share-ci-consent-[0-9a-z]+-[0-9a-z]+)$/);
  assert.notEqual(allowed.ciConsentId, allowed.requestId);
  await renamedDetail.getByRole('button', { name: 'Make read only', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'settings-pr-bridge');
  await showAndCancel(renamedDetail.getByRole('button', { name: 'Push straight to main', exact: true }), 'Let contributions go straight to main',
    'push-target-confirmation');
  await showAndCancel(renamedDetail.getByRole('button', { name: 'Make read only', exact: true }), 'Refuse recipient pushes', 'read-only-confirmation');
  // Reconnecting the source: the provider confirms first, then the rebind is confirmed.
  await showAndCancel(renamedDetail.getByRole('button', { name: 'Reconnect source', exact: true }), "Rebind this share's source authority",
    'reconnect-confirmation');
  const attempts = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/source-authority-attempts/github', 'POST');
  assert.equal(attempts.length, 2);
  assert.equal(body(attempts[1]).mode, 'pr-bridge');

  // Stopped by typing the name, by keys: a different case does not confirm, Enter does once it matches.
  await fakes.script('cloud', 'POST', `${SHARE}/preview/revoke`, preview('pv-revoke', 'revoke', 'destructive'));
  await fakes.script('cloud', 'POST', `${SHARE}/revoke`, json(operation('op-revoke', 'revoke', 'succeeded')));
  await renamedDetail.getByRole('button', { name: 'Stop sharing', exact: true }).click();
  const stop = page.getByRole('dialog', { name: 'Stop sharing', exact: true });
  await stop.getByText('Every recipient of Release notes for partners loses access.', { exact: true }).waitFor();
  const typed = stop.getByRole('textbox', { name: 'Type Release notes for partners to confirm', exact: true });
  await stop.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  await until(async () => (await page.evaluate(() => document.activeElement?.tagName)) !== 'BODY', 'the focus in the dialog');
  for (let i = 0; i < 12 && !(await typed.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press('Tab');
  await page.keyboard.type('release notes for partners');
  await page.keyboard.press('Enter');
  assert.equal((await sentTo(fakes, 'cloud', `${BASE}/revoke`, 'POST')).length, 0, 'another case does not confirm');
  await typed.fill('');
  await page.keyboard.type('Release notes for partners ');
  await screenshot(page, SCENARIO, 'revoke-confirmation');
  detail = detailDoc({ name: 'Release notes for partners', mode: 'pr-bridge', status: 'revoked', updatedAt: '2026-01-04T00:00:00Z' });
  await serveShare(detail);
  await page.keyboard.press('Enter');
  await stop.waitFor({ state: 'detached' });
  assert.equal((await sentTo(fakes, 'cloud', `${BASE}/revoke`, 'POST')).length, 1);

  // Revoked: retirement is the one control left.
  await renamedDetail.getByText('Access is permanently revoked. Once confirmed, recipients cannot start new Git operations. Existing local copies cannot be recalled.', { exact: true }).waitFor();
  await renamedDetail.getByText('Retire this share', { exact: true }).click();
  const enabledButtons = await renamedDetail.locator('.vnt-share-settings button:not([disabled])').allTextContents();
  assert.deepEqual(enabledButtons, ['Retire share']);
  await screenshot(page, SCENARIO, 'settings-revoked');
  await fakes.script('cloud', 'POST', `${SHARE}/preview/delete`, preview('pv-retire', 'delete', 'destructive'));
  await fakes.script('cloud', 'DELETE', SHARE, json(operation('op-retire', 'delete', 'succeeded')));
  await renamedDetail.getByRole('button', { name: 'Retire share', exact: true }).click();
  const retire = page.getByRole('dialog', { name: 'Retire this share', exact: true });
  await retire.getByText('Release notes for partners is retired and its shared repository removed.', { exact: true }).waitFor();
  await retire.getByRole('textbox', { name: 'Type Release notes for partners to confirm', exact: true }).fill('Release notes for partners');
  await screenshot(page, SCENARIO, 'retire-confirmation');
  detail = detailDoc({ name: 'Release notes for partners', mode: 'pr-bridge', status: 'revoked', statusDetail: 'retired', updatedAt: '2026-01-05T00:00:00Z' });
  await serveShare(detail);
  await retire.getByRole('button', { name: 'Retire share', exact: true }).click();
  await retire.waitFor({ state: 'detached' });
  const [retired] = await sentTo(fakes, 'cloud', BASE, 'DELETE');
  assert.deepEqual({ ...body(retired), requestId: 'r' }, { requestId: 'r', mutationPreviewId: 'pv-retire' });
  await renamedDetail.getByText(/^This share is retired\./).waitFor();

  // The list's "Revoke share…" on an active share opens its detail on Settings.
  await serveShare(detailDoc({ updatedAt: '2026-01-06T00:00:00Z' }));
  await area.getByRole('button', { name: 'Refresh list', exact: true }).click();
  const row = list.getByRole('listitem').filter({ has: page.getByRole('button', { name: /^release-notes/ }) });
  await row.getByRole('button', { name: 'Actions for release-notes', exact: true }).click();
  const menu = page.getByRole('menu', { name: 'Actions for release-notes', exact: true });
  await focusMenuItem(page, menu, 'Revoke share…');
  await page.keyboard.press('Enter');
  const reopened = area.getByRole('region', { name: 'release-notes', exact: true });
  await reopened.getByRole('button', { name: 'Stop sharing', exact: true }).waitFor();
  assert.equal(await reopened.getByRole('tab', { name: 'Settings', exact: true }).getAttribute('aria-selected'), 'true');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
