// The share wizard and a share's detail against the real back end, the cloud (with the sharing
// service's routes) and GitHub being the fakes of vnt_fake_services. The repository's "origin"
// names the fake's project, whose Git service is a bare repository made with real Git served
// over smart HTTP on 127.0.0.1, so that the wizard's fetch of the branch really runs. A share is created end to end: the provider
// confirms the source authority after one pending answer, the branch is fetched and reviewed,
// a folder is chosen, one member added, consent given, the creation prepared and sent; the list
// selects the new share and the draft is gone. A creation whose answer is a 503 is resent
// byte for byte; one whose answer is lost on its way back is resent again and settles. A push
// to the bare remote after the review makes the service answer that the source changed, which
// returns the wizard to its first step; closing and reopening it keeps what was typed. In the
// detail, the Files tab narrows the scope and saves it through the confirmation with the rules
// generation it started from. Both steps and the detail's tabs are walked by keys.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  APP_WITH_NAVIGATION, command, fixtureRepo, git, loseNextAnswer, openComponent, screenshot, until, writeFile,
} from '../harness.mjs';
import { serveGitOverHttps } from '../git_http.mjs';
import {
  answer, json, scriptGithubRepository, scriptGithubUser, sentTo, signInThroughCloud, startProviderWorld,
} from '../provider_world.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'share_wizard';
const T = '2026-01-01T00:00:00Z';
const LATER = '2099-01-01T00:00:00Z';

const { browser, fakes, bridge } = await startProviderWorld(bridgeProgram);

const ORIGIN_URL = 'https://github.com/octo/proj.git';
const attempt = (attemptId, usable) => ({ attemptId, orgId: 'org-1', provider: 'github', instanceOrigin: 'https://github.com',
  providerRepositoryId: '101', state: usable ? 'completed' : 'pending', usable, createdAt: T, expiresAt: LATER, completedAt: usable ? T : null });
const receipt = (id, sourceOid, treeOid) => ({ receipt: { id, orgId: 'org-1', provider: 'github', instanceOrigin: 'https://github.com',
  providerRepositoryId: '101', providerResolvedAt: T, expiresAt: LATER, remoteName: 'origin', sourceBranch: 'refs/heads/main', sourceOid,
  treeOid, fetchedAt: T } });
const preview = (id, action, shareId = null) => json({ preview: { id, orgId: 'org-1', shareId, action, risk: 'caution', requestDigest: 'rd',
  impactDigest: `impact-${id}`, expectedRulesGeneration: action === 'rules' ? 2 : null, issuedAt: T, expiresAt: LATER } });
const operation = (id, shareId, kind, state) => ({ id, orgId: 'org-1', shareId, kind, state, resultCode: null, errorCode: null,
  createdAt: T, updatedAt: T, completedAt: state === 'succeeded' ? T : null });
const refusal = (status, code, summary) => ({ status, body: JSON.stringify({ code, summary }), contentType: 'application/json' });
const header = (request, name) => request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1];

const shareDoc = (id, name, slug) => ({
  id, orgId: 'org-1', slug, name, providerRepositoryId: '101', instanceOrigin: 'https://github.com', provider: 'github', sourceBranch: 'refs/heads/main',
  rootPath: null, mode: 'read-only', recipientPushTarget: 'pull-request', status: 'active', statusDetail: null, historyPolicy: 'snapshot',
  latestRulesGeneration: 2, activeRulesGeneration: 2, policyGeneration: 1, authorizationGeneration: 1, backendGeneration: 1,
  sourceAuthorityGeneration: 1, authorizationPropagation: { state: 'current', requiredGeneration: 1, nativeGeneration: 1, updatedAt: T, errorCode: null },
  defaultBranch: 'main', cloneUrl: `https://git.cloud.test/${slug}.git`, createdBy: 'u1', createdAt: T, updatedAt: T, revokedAt: null,
  sync: { state: 'idle', lastSyncedAt: T, behindBy: null, detail: null, lastCheckedAt: null, pausedReason: null },
  counts: { rules: 2, grants: 1, filesApprox: null },
  branches: [{ id: 'br-main', name: 'main', sourceBranch: 'refs/heads/main', state: 'active', primary: true, activatedAt: T,
    sync: { state: 'idle', lastSyncedAt: T, behindBy: null, detail: null, lastCheckedAt: null, pausedReason: null } },
  ...['a', 'b', 'c', 'd'].map((name) => ({ id: `br-${name}`, name, sourceBranch: `refs/heads/${name}`, state: 'active', primary: false,
    activatedAt: T, sync: { state: 'idle', lastSyncedAt: T, behindBy: null, detail: null, lastCheckedAt: null, pausedReason: null } }))],
});
const DOCS = shareDoc('sh-docs', 'Docs for partners', 'docs-for-partners');
const detailOf = (share) => ({ ...share, rules: [{ id: 'r1', path: 'docs', kind: 'include', isDir: true }, { id: 'r2', path: 'src', kind: 'include', isDir: true }],
  grants: [], findings: [], blockedFindings: [], integration: null });

let gitHost = null;
try {
  // The bare remote and the clone whose origin names the fake's project.
  const work = join(bridge.root, 'work');
  const seed = fixtureRepo(work, 'seed', { commits: [
    { path: 'README.md', text: 'Project\n', message: 'Initial commit' },
    { path: 'docs/guide.md', text: '# Guide\n', message: 'Guide' },
    { path: 'docs/api.md', text: '# API\n', message: 'API' },
    { path: 'src/app.js', text: 'console.log(1);\n', message: 'Share the docs\n\nWith the guide and the API.' },
  ] });
  const remote = join(work, 'remote.git');
  git(work, 'clone', '-q', '--bare', seed, remote);
  const repo = join(work, 'proj');
  git(work, 'clone', '-q', remote, repo);
  git(repo, 'remote', 'set-url', 'origin', ORIGIN_URL);
  // Fetched from the bare repository, served as the project's own host through the proxy.
  gitHost = await serveGitOverHttps(remote, work);
  git(repo, 'config', 'http.proxy', gitHost.proxy);
  git(repo, 'config', 'http.sslCAInfo', gitHost.caFile);
  const proj = await command(bridge, 'catalogue_add', { path: repo });

  await signInThroughCloud(bridge, fakes);
  await scriptGithubUser(fakes);
  const connection = await command(bridge, 'provider_connect_token', { request: { kind: 'github', token: 'ghp_Wizard_1' } });
  await scriptGithubRepository(fakes, { id: 101, name: 'proj' });
  await command(bridge, 'provider_repository_link', { request: { repositoryId: proj.id, remoteName: 'origin', connectionId: connection.id,
    providerRepositoryId: '101', namespace: 'octo', name: 'proj' } });

  await fakes.script('cloud', 'GET', '/v1/organizations', json({ organizations: [{ id: 'org-1', name: 'Northwind', slug: 'northwind', role: 'owner' }] }));
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}', json({ id: 'org-1', name: 'Northwind', slug: 'northwind', role: 'owner',
    members: [{ userId: 'u-2', email: 'bo@example.com', displayName: 'Bo Lind', role: 'member' }] }));
  const shareList = (shares) => fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares', json({ shares, opaqueShares: [] }));
  await shareList([]);
  // The provider confirms on the first status read.
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/source-authority-attempts/{provider}', { answers: [
    answer({ attempt: attempt('at-1', false) }), answer({ attempt: attempt('at-2', true) }), answer({ attempt: attempt('at-3', true) }),
    answer({ attempt: attempt('at-4', true) }), answer({ attempt: attempt('at-5', true) }), answer({ attempt: attempt('at-6', true) })] });
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/source-authority-attempts/{attemptId}', json({ attempt: attempt('at-1', true) }));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/source-authority-attempts/{attemptId}/cancel', json({ attempt: attempt('at-1', false) }));
  const tip = () => git(remote, 'rev-parse', 'main');
  const tree = () => git(remote, 'rev-parse', 'main^{tree}');
  const scriptReviews = (...ids) => fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/source-reviews',
    { answers: ids.map((id) => answer(receipt(id, tip(), tree()))) });
  await scriptReviews('rc-1', 'rc-2', 'rc-3', 'rc-4');

  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
  page.setDefaultTimeout(30_000);
  const area = page.getByRole('region', { name: 'Share', exact: true });
  await page.evaluate((id) => window.__navigation.getState().setActiveRepo(id), proj.id);
  await page.locator('body').focus();
  await page.keyboard.press('Control+6');
  await area.getByText('No shares yet.', { exact: true }).waitFor();
  const draftKey = JSON.stringify(['u1', 'org-1', proj.id]);
  const storedDraft = () => page.evaluate((key) => localStorage.getItem(`vantorel.share-draft.v1:${key}`), draftKey);

  const wizard = page.getByRole('dialog', { name: 'Create a share', exact: true });
  const steps = wizard.getByRole('list', { name: 'Steps', exact: true });
  const footerButton = (name) => wizard.getByRole('button', { name, exact: true });
  const scopeTree = wizard.getByRole('tree', { name: 'Files on the reviewed branch' });
  const item = (name) => scopeTree.getByRole('treeitem', { name: new RegExp(`^${name}(\\s|$)`) });
  const reviewedBadge = () => wizard.getByText(`Reviewed ${tip().slice(0, 12)}`, { exact: true });
  const openWizard = async () => {
    await area.getByRole('button', { name: 'Create share', exact: true }).first().click();
    await wizard.waitFor();
  };
  // The first step done: the branch reviewed, the docs folder chosen.
  const chooseDocs = async () => {
    await reviewedBadge().waitFor();
    await item('docs').click({ position: { x: 60, y: 12 } });
    await item('docs').getByText('Shared', { exact: true }).waitFor();
    await wizard.getByText(/^Files: 2 · About /).waitFor();
  };

  // The wizard: the authority is pending at first, then the branch is fetched and pinned.
  await openWizard();
  await steps.getByText('1. Files', { exact: true }).waitFor();
  assert.equal(await steps.getByText('1. Files', { exact: true }).getAttribute('aria-current'), 'step');
  await wizard.getByText('Northwind', { exact: true }).waitFor();
  await wizard.getByRole('status').getByText('Checking this repository with the provider…', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'authority-pending');
  await chooseDocs();
  assert.equal(await wizard.getByRole('combobox', { name: 'Branch', exact: true }).textContent(), 'main');
  await wizard.getByRole('textbox', { name: 'First commit message', exact: true }).waitFor();
  assert.equal(await wizard.getByRole('textbox', { name: 'First commit message', exact: true }).inputValue(), 'Share the docs\n\nWith the guide and the API.');
  // The name follows the one chosen folder until one is typed; the address follows the name.
  assert.equal(await wizard.getByRole('textbox', { name: 'Name', exact: true }).inputValue(), '');
  await wizard.getByRole('textbox', { name: 'Name', exact: true }).fill('Docs & Guides (v2)');
  await wizard.getByRole('button', { name: 'Advanced source options', exact: true }).click();
  assert.equal(await wizard.getByRole('textbox', { name: 'Address', exact: true }).inputValue(), 'docs-guides-v2');
  await screenshot(page, SCENARIO, 'scope-step');
  const [authorityStart] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/source-authority-attempts/github', 'POST');
  assert.equal(JSON.parse(authorityStart.body).mode, 'read-only');
  const [review] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/source-reviews', 'POST');
  assert.deepEqual([JSON.parse(review.body).sourceOid, JSON.parse(review.body).sourceAuthorityEvidenceId], [tip(), 'at-1']);

  // By keys: "Next", the e-mail added with Enter, the consent ticked with Space.
  await footerButton('Next').focus();
  await page.keyboard.press('Enter');
  await steps.getByText('2. People and share', { exact: true }).waitFor();
  const email = wizard.getByRole('combobox', { name: 'Person or email', exact: true });
  await email.focus();
  await page.keyboard.type('Bo@Example.com');
  await wizard.getByText('Add Bo@Example.com, or clear the field.', { exact: true }).waitFor();
  await page.keyboard.press('Enter');
  const people = wizard.getByRole('list', { name: 'People', exact: true });
  await people.getByRole('listitem').filter({ hasText: 'Bo Lind' }).getByText('bo@example.com', { exact: true }).waitFor();
  assert.equal(await people.getByText('Invitation', { exact: true }).count(), 0);
  await wizard.getByText('Server-side use of this source has to be agreed to before a share can be created.', { exact: true }).waitFor();
  // "Back" and "Next" again by keys: nothing typed is lost between the steps.
  await footerButton('Back').focus();
  await page.keyboard.press('Enter');
  await reviewedBadge().waitFor();
  assert.equal(await wizard.getByRole('textbox', { name: 'Name', exact: true }).inputValue(), 'Docs & Guides (v2)');
  await footerButton('Next').focus();
  await page.keyboard.press('Enter');
  await people.getByRole('listitem').filter({ hasText: 'Bo Lind' }).waitFor();
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/preview', { answers: [preview('pv-1', 'create').answer,
    preview('pv-2', 'create').answer, preview('pv-3', 'create').answer, preview('pv-4', 'create').answer] });
  await wizard.getByRole('checkbox', { name: /^I agree that Vantorel servers/ }).focus();
  await page.keyboard.press('Space');
  await wizard.getByText('Ready to share.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'share-step');

  // Created: the list selects the new share and the draft is removed.
  const created = shareDoc('sh-new', 'Docs & Guides (v2)', 'docs-guides-v2');
  await shareList([created]);
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}', json(detailOf(created)));
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}/operations/{operationId}',
    json(operation('op-create', 'sh-new', 'create', 'succeeded')));
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares', json(operation('op-create', 'sh-new', 'create', 'pending')));
  await footerButton('Create share').click();
  await wizard.waitFor({ state: 'detached' });
  const detail = area.getByRole('region', { name: 'Docs & Guides (v2)', exact: true });
  await detail.getByRole('heading', { name: 'Docs & Guides (v2)', exact: true }).waitFor();
  assert.equal(await storedDraft(), null);
  const [prepared] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/preview', 'POST');
  const [sent] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares', 'POST');
  const request = JSON.parse(prepared.body);
  assert.deepEqual(JSON.parse(sent.body), { ...request, mutationPreviewId: 'pv-1' });
  assert.equal(header(sent, 'Idempotency-Key'), header(prepared, 'Idempotency-Key'));
  assert.deepEqual([request.name, request.slug, request.mode, request.sourceReviewReceiptId, request.observedSourceOid, request.sourceAuthorityEvidenceId],
    ['Docs & Guides (v2)', 'docs-guides-v2', 'read-only', 'rc-1', tip(), 'at-1']);
  assert.deepEqual(request.rules, [{ isDir: true, kind: 'include', path: 'docs' }]);
  assert.deepEqual(request.recipients, [{ expiresAt: null, role: 'read', userId: 'u-2' }]);
  assert.equal(request.snapshotMessage, undefined);
  await page.evaluate(() => localStorage.getItem('vantorel.share-submissions.v1')).then((text) =>
    assert.deepEqual(JSON.parse(text).state.requests, {}));

  // A lost answer: the service answers 503 twice (the second time to the wizard's own resend),
  // then the answer to "Check again" is lost on its way back, and the next "Check again" settles.
  await openWizard();
  await chooseDocs();
  await wizard.getByRole('textbox', { name: 'Name', exact: true }).fill('Handbook');
  await footerButton('Next').click();
  await wizard.getByRole('checkbox', { name: /^I agree that Vantorel servers/ }).check();
  await wizard.getByText('Ready to share.', { exact: true }).waitFor();
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares', { answers: [
    refusal(503, 'VNT-CLOUD-0503', 'The sharing service is unavailable.'), refusal(503, 'VNT-CLOUD-0503', 'The sharing service is unavailable.'),
    answer(operation('op-handbook', 'sh-handbook', 'create', 'pending'))] });
  await footerButton('Create share').click();
  const notice = wizard.getByText('The outcome of sharing "Handbook" is still being checked. Recover that request before starting another share from this repository.', { exact: true });
  await notice.waitFor();
  await wizard.getByText(/The outcome could not be checked\. Reconnect, then check again to recover the original request\.$/).waitFor();
  // One "Check again", the stored request's: the footer offers no second one.
  assert.equal(await footerButton('Check again').count(), 1);
  await screenshot(page, SCENARIO, 'unknown-outcome');
  const creates = () => sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares', 'POST');
  await until(async () => (await creates()).length === 3, 'the creation and its resend');
  await loseNextAnswer(bridge, 'share_create');
  const handbook = shareDoc('sh-handbook', 'Handbook', 'handbook');
  await shareList([created, handbook]);
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}', json(detailOf(handbook)));
  const checkAgain = wizard.locator('.vnt-share-wizard-pending').getByRole('button', { name: 'Check again', exact: true });
  await checkAgain.click();
  await until(async () => (await creates()).length === 4, 'the first check');
  await until(async () => !(await checkAgain.isDisabled()), 'the check answered');
  assert.ok(await notice.isVisible(), 'the request is still stored');
  await checkAgain.click();
  await wizard.waitFor({ state: 'detached' });
  await area.getByRole('region', { name: 'Handbook', exact: true }).waitFor();
  const sends = (await creates()).slice(1);
  assert.equal(sends.length, 4);
  assert.equal(new Set(sends.map((s) => s.body)).size, 1, 'every send is the same JSON');
  assert.equal(new Set(sends.map((s) => header(s, 'Idempotency-Key'))).size, 1, 'one request id: one share');
  assert.equal(JSON.parse(sends[0].body).mutationPreviewId, 'pv-2');

  // The branch moves after the review: the service refuses and the wizard goes back to its
  // first step with the moved notice. Closing and reopening keeps what was typed.
  await openWizard();
  await chooseDocs();
  await wizard.getByRole('textbox', { name: 'Name', exact: true }).fill('Moving target');
  await footerButton('Next').click();
  await wizard.getByRole('combobox', { name: 'Person or email', exact: true }).fill('cy@outside.test');
  await footerButton('Add').click();
  await wizard.getByRole('list', { name: 'People', exact: true }).getByText('Invitation', { exact: true }).waitFor();
  await wizard.getByRole('checkbox', { name: /^I agree that Vantorel servers/ }).check();
  await wizard.getByText('Ready to share.', { exact: true }).waitFor();
  writeFile(seed, 'docs/guide.md', '# Guide, moved\n');
  git(seed, 'commit', '-q', '-am', 'Move the guide');
  git(seed, 'push', '-q', remote, 'main');
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares', { answers: [
    refusal(409, 'VNT-SHARE-SOURCE-CHANGED', 'The source branch moved since it was reviewed.')] });
  await footerButton('Create share').click();
  await wizard.getByText('The branch moved while you were reviewing it.', { exact: true }).waitFor();
  await steps.getByText('1. Files', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'source-moved');
  assert.equal(await page.evaluate(() => JSON.stringify(JSON.parse(localStorage.getItem('vantorel.share-submissions.v1')).state.requests)), '{}');
  await footerButton('Cancel').click();
  await wizard.waitFor({ state: 'detached' });
  const kept = JSON.parse(await storedDraft());
  assert.deepEqual([kept.name, kept.branch, kept.rules, kept.recipients], ['Moving target', 'main', [{ path: 'docs', kind: 'include', isDir: true }],
    [{ email: 'cy@outside.test', role: 'read', expiresAt: null }]]);
  await openWizard();
  assert.equal(await wizard.getByRole('textbox', { name: 'Name', exact: true }).inputValue(), 'Moving target');
  await footerButton('Cancel').click();
  await wizard.waitFor({ state: 'detached' });

  // The detail of the first share: its header and clone address, then the Files tab by keys.
  await shareList([DOCS, created, handbook]);
  await fakes.script('cloud', 'GET', '/v1/organizations/{orgId}/shares/{shareId}', json(detailOf(DOCS)));
  const list = area.getByRole('navigation', { name: 'Shares in this repository', exact: true });
  await area.getByRole('button', { name: 'Refresh list', exact: true }).click();
  await list.getByRole('button', { name: /^Docs for partners/ }).click();
  const docs = area.getByRole('region', { name: 'Docs for partners', exact: true });
  await docs.getByText('https://git.cloud.test/docs-for-partners.git', { exact: true }).waitFor();
  await docs.getByText('Also shared: a, b, c and 1 more. After cloning, recipients switch with git fetch, then git switch <branch>.', { exact: true }).waitFor();
  await docs.getByText('What this share contains', { exact: true }).waitFor();
  await docs.getByText(`Branch main · Commit ${git(repo, 'rev-parse', 'refs/remotes/origin/main').slice(0, 7)}`, { exact: true }).waitFor();
  const files = docs.getByRole('tab', { name: 'Files', exact: true });
  await files.focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await docs.getByRole('tab', { name: 'Branches', exact: true }).evaluate((el) => el === document.activeElement), true);
  await docs.getByRole('heading', { name: 'Branches', exact: true }).waitFor();
  await page.keyboard.press('ArrowLeft');
  await docs.getByText('What this share contains', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'detail');

  // Narrowed: "src" taken out of the scope and saved through the confirmation.
  await docs.getByRole('radio', { name: 'Edit files', exact: true }).click();
  const detailTree = docs.getByRole('tree', { name: 'Files on the reviewed branch' });
  const srcRow = detailTree.getByRole('treeitem', { name: /^src(\s|$)/ });
  await srcRow.click({ position: { x: 60, y: 12 } });
  await until(async () => (await srcRow.getAttribute('aria-checked')) === 'false', 'src taken out');
  await fakes.script('cloud', 'POST', '/v1/organizations/{orgId}/shares/{shareId}/preview/rules', preview('pv-rules', 'rules', 'sh-docs'));
  await fakes.script('cloud', 'PUT', '/v1/organizations/{orgId}/shares/{shareId}/rules', json(operation('op-rules', 'sh-docs', 'rules', 'pending')));
  await docs.getByRole('button', { name: 'Save', exact: true }).click();
  const confirmation = page.getByRole('dialog', { name: 'Remove paths from this share', exact: true });
  await confirmation.getByText('No longer shared: src', { exact: true }).waitFor();
  await confirmation.getByText('Newly shared: None', { exact: true }).waitFor();
  await confirmation.getByRole('heading', { name: 'Server confirmation', exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'files-confirmation');
  await confirmation.getByRole('button', { name: 'Save', exact: true }).click();
  await confirmation.waitFor({ state: 'detached' });
  const [rulesPreview] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/sh-docs/preview/rules', 'POST');
  const [rulesApply] = await sentTo(fakes, 'cloud', '/v1/organizations/org-1/shares/sh-docs/rules', 'PUT');
  const narrowed = JSON.parse(rulesPreview.body);
  assert.deepEqual([narrowed.rules, narrowed.expectedLatestGeneration], [[{ isDir: true, kind: 'include', path: 'docs' }], 2]);
  assert.deepEqual(JSON.parse(rulesApply.body), { ...narrowed, mutationPreviewId: 'pv-rules' });
  await docs.getByText('1 submitted change is still being checked.', { exact: true }).waitFor();

  assert.deepEqual(errors, []);
} finally {
  await gitHost?.stop();
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
