// The scope tree and the manifest review on a page of their own against the real back end, on a
// commit made with real Git: a folder of 450 files paged by 200 through the show-more row, one
// of exactly 200, a folder closed while its first page is on its way (the answer held back at
// the transport) that drops it and reads afresh when opened again, the filter, a folder shared
// with one file carved out of it, the submodule pointer and the names that cannot be shared, the
// measurement of the selection against `git ls-tree -r`, the stored folders, and the keys.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, git, loseNextAnswer, openComponent, playwrightOrSkip, screenshot, until,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'share_tree';
const ORG = 'org-1';

// One commit holding every kind of entry, written by fast-import so that a name may hold a byte
// that is not UTF-8 and a submodule pointer needs no submodule.
function sharedCommit(repo) {
  const chunks = ['commit refs/heads/main\ncommitter Ada Tester <ada@example.test> 1767225600 +0000\ndata 12\nShare draft\n',
    'from refs/heads/main^0\n'];
  const file = (path, text) => chunks.push(`M 100644 inline ${path}\ndata ${Buffer.byteLength(text)}\n${text}\n`);
  for (let i = 0; i < 450; i += 1) file(`big/f${String(i).padStart(3, '0')}.txt`, `big ${i}\n`);
  for (let i = 0; i < 200; i += 1) file(`exact/e${String(i).padStart(3, '0')}.txt`, `exact ${i}\n`);
  file('docs/guide.md', '# Guide\n');
  file('docs/api/index.md', '# API\n');
  file('docs/secret.txt', 'not for sharing\n');
  file('.github/workflows/ci.yml', 'on: push\n');
  file('odd/aux.txt', 'a device name on Windows\n');
  file('"odd/bad\\377.txt"', 'not UTF-8\n');
  chunks.push('M 120000 inline link\ndata 9\nREADME.md\n');
  chunks.push(`M 160000 ${'1'.repeat(40)} vendor\n`);
  execFileSync('git', ['fast-import', '--quiet'], { cwd: repo, input: chunks.join('') });
  git(repo, 'reset', '-q', '--hard', 'main');
}

const entry = (repositoryId, sourceOid, snapshot) => `
import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import { StartGate } from './kit/StartGate';
import { TooltipProvider } from './kit/primitives/Tooltip';
import { EMPTY_DRAFT, ShareReviewPanel, ShareScopeTree, scopeTreeStorageKey, useShareManifestMeasure } from './screens/share';
const REPO = ${JSON.stringify(repositoryId)};
const OID = ${JSON.stringify(sourceOid)};
function Host() {
  const [draft, setDraft] = useState(EMPTY_DRAFT);
  const measure = useShareManifestMeasure(${JSON.stringify(ORG)}, REPO, OID, draft);
  window.__draft = draft;
  return (
    <div style={{ display: 'grid', gridTemplateColumns: '640px 1fr', gap: 16, padding: 12 }}>
      <ShareScopeTree orgId=${JSON.stringify(ORG)} repositoryId={REPO} sourceOid={OID} draft={draft} onDraftChange={setDraft}
        storageKey={scopeTreeStorageKey('account-1', ${JSON.stringify(ORG)}, REPO)} maxHeight={520} />
      <ShareReviewPanel shareName="Docs for partners" slug="docs-for-partners" organizationName="Example Org" sourceRepositoryLabel="proj"
        snapshot={${JSON.stringify(snapshot)}} mode="pr-bridge" access={measure.access} preview={measure.previewValue}
        previewFailed={measure.preview?.status === 'failed'} blockers={measure.contentBlockers} acknowledged={measure.acknowledged}
        onAcknowledge={measure.acknowledge} onExclude={() => {}} maxHeight={820} />
    </div>);
}
createRoot(document.getElementById('component')).render(<TooltipProvider><StartGate><Host /></StartGate></TooltipProvider>);
`;

try {
  const work = join(bridge.root, 'work');
  const repo = fixtureRepo(work, 'proj');
  sharedCommit(repo);
  const origin = join(work, 'origin.git');
  git(work, 'clone', '-q', '--bare', repo, origin);
  git(repo, 'remote', 'add', 'origin', origin);
  git(repo, 'fetch', '-q', 'origin');
  const sourceOid = git(repo, 'rev-parse', 'main');
  const repository = await command(bridge, 'catalogue_add', { path: repo });
  const snapshot = await command(bridge, 'share_source_review_snapshot', { orgId: ORG, repoId: repository.id, remoteName: 'origin', sourceBranch: 'main' });
  assert.equal(snapshot.sourceOid, sourceOid);

  const { page, context, errors } = await openComponent(browser, bridge, entry(repository.id, sourceOid, snapshot), { width: 1500, height: 960 });
  page.setDefaultTimeout(60_000);
  const sent = [];
  page.on('request', (request) => {
    const match = request.url().match(/\/ipc\/(share_[a-z_]+)$/);
    if (match) sent.push({ command: match[1], args: JSON.parse(request.postData() ?? '{}') });
  });
  const tree = page.getByRole('tree', { name: 'Files on the reviewed branch' });
  const item = (name) => tree.getByRole('treeitem', { name: new RegExp(`^${name}(\\s|$)`) });
  const draft = () => page.evaluate(() => window.__draft.rules);
  // Scrolls the list until the row is drawn, with the focus outside it (the list brings a
  // focused row that scrolled away back into view).
  const filter = page.getByRole('searchbox', { name: 'Filter files' });
  const reveal = async (row) => {
    await filter.focus();
    await tree.evaluate((list) => { list.scrollTop = 0; });
    for (let step = 0; (await row.count()) === 0; step += 1) {
      if (step > 80) throw new Error('the row was never drawn');
      await tree.evaluate((list) => { list.scrollTop += 400; });
    }
    return row;
  };
  const sizeUnder = async (folder) => Number(await tree.getByRole('treeitem').filter({ has: page.locator('[title^="' + folder + '/"]') }).first()
    .getAttribute('aria-setsize'));

  // The top folder: every kind of entry, the submodule and the names that cannot be shared.
  await item('docs').waitFor();
  assert.equal(await item('vendor').getAttribute('aria-disabled'), 'true');
  await item('vendor').getByText('Not projectable', { exact: true }).waitFor();
  assert.equal(await item('link').getByText('link', { exact: true }).getAttribute('title'),
    "Only the link's target path text is shared, not the file it points to.");
  assert.deepEqual(await tree.getByRole('treeitem').evaluateAll((rows) => rows.map((r) => [r.getAttribute('aria-level'), r.getAttribute('aria-posinset'), r.getAttribute('aria-setsize')])),
    Array.from({ length: 8 }, (_, i) => ['1', String(i + 1), '8']));
  await screenshot(page, SCENARIO, 'top-folder');

  // A folder closed while its first page is on its way: the real answer is held at the
  // transport until the folder is closed, is dropped, and the folder reads afresh when opened.
  let hold = true;
  let release;
  let delivered;
  const held = new Promise((resolve) => { release = resolve; });
  const answered = new Promise((resolve) => { delivered = resolve; });
  await page.route('**/ipc/share_tree_children', async (route) => {
    const body = JSON.parse(route.request().postData());
    if (!hold || body.request.dir !== 'big') return route.continue();
    hold = false;
    const response = await route.fetch();
    await held;
    await route.fulfill({ response });
    delivered();
  });
  const big = item('big');
  await big.locator('[data-disclosure]').click();
  await tree.getByRole('treeitem', { name: 'Loading folder' }).waitFor();
  assert.equal(await big.getAttribute('aria-expanded'), 'true');
  await big.locator('[data-disclosure]').click();
  const treeKey = `${ORG} ${repository.id} ${sourceOid}`;
  await until(() => sent.some((s) => s.command === 'share_tree_cancel' && s.args.requestId.startsWith(`share-tree:${treeKey}:`)
    && !s.args.requestId.endsWith(':')), 'the cancel of the closed folder');
  release();
  await answered;
  // A frame and a task later the page has taken the answer in.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
  assert.equal(await tree.getByRole('treeitem').count(), 8);
  assert.equal(await tree.getByText('f000.txt').count(), 0, 'the dropped page was applied');
  await page.unroute('**/ipc/share_tree_children');

  // Opened again: a first page of its own, then 200 more and the last 50 through the show-more row.
  const firstPages = () => sent.filter((s) => s.command === 'share_tree_children' && s.args.request.dir === 'big' && s.args.request.cursor === null).length;
  await big.locator('[data-disclosure]').click();
  await tree.getByText('f000.txt', { exact: true }).waitFor();
  assert.equal(firstPages(), 2);
  assert.equal(await sizeUnder('big'), 201);
  const more = tree.getByRole('treeitem', { name: 'Show more items in this folder' });
  await (await reveal(more)).focus();
  assert.equal(await more.getAttribute('aria-posinset'), '201');
  await screenshot(page, SCENARIO, 'big-first-page');
  await page.keyboard.press('Enter');
  await until(async () => (await sizeUnder('big')) === 401, 'the second page');
  await (await reveal(more)).click();
  await until(async () => (await sizeUnder('big')) === 450, 'the last page');
  await reveal(tree.getByText('f449.txt', { exact: true }));
  assert.equal(await more.count(), 0);
  const pages = sent.filter((s) => s.command === 'share_tree_children' && s.args.request.dir === 'big').map((s) => s.args.request);
  assert.deepEqual(pages.map((p) => [p.limit, p.cursor === null]), [[200, true], [200, true], [200, false], [200, false]]);
  await screenshot(page, SCENARIO, 'big-all-pages');
  await tree.evaluate((list) => { list.scrollTop = 0; });
  await big.focus();
  await page.keyboard.press('ArrowLeft');
  await until(async () => (await big.getAttribute('aria-expanded')) === 'false', 'big closed by Left');

  // Exactly 200 entries: one page, no show-more row; its first answer lost, then read again.
  await loseNextAnswer(bridge, 'share_tree_children');
  await item('exact').locator('[data-disclosure]').click();
  const failed = tree.getByRole('treeitem').filter({ has: page.getByRole('button', { name: 'Try again' }) });
  await failed.waitFor();
  assert.equal(await failed.getAttribute('aria-level'), '2');
  await screenshot(page, SCENARIO, 'folder-failed');
  await failed.focus();
  await page.keyboard.press('Enter');
  await tree.getByText('e000.txt', { exact: true }).waitFor();
  assert.equal(await sizeUnder('exact'), 200);
  await item('exact').locator('[data-disclosure]').click();

  // The filter searches the whole commit.
  await filter.fill('f44');
  await tree.getByRole('treeitem', { name: /^big\/\s?f449\.txt/ }).waitFor();
  assert.equal(await tree.getByRole('treeitem').count(), 10);
  const searches = sent.filter((s) => s.command === 'share_tree_search');
  assert.deepEqual(searches.map((s) => s.args.request.query), ['f44']);
  await screenshot(page, SCENARIO, 'filtered');
  await filter.fill('no such name');
  await page.getByText('No file matches this filter.').waitFor();
  await filter.fill('');
  await item('docs').waitFor();

  // A folder shared, one file carved out of it.
  await item('docs').click({ position: { x: 60, y: 12 } });
  await item('docs').getByText('Shared', { exact: true }).waitFor();
  assert.deepEqual(await draft(), [{ path: 'docs', kind: 'include', isDir: true }]);
  await item('docs').locator('[data-disclosure]').click();
  const secret = tree.getByRole('treeitem', { name: /^secret\.txt/ });
  await secret.getByText('Inherited', { exact: true }).waitFor();
  assert.equal(await secret.getByText('Inherited', { exact: true }).getAttribute('title'), 'via docs');
  await secret.click();
  await secret.getByText('Excluded', { exact: true }).waitFor();
  assert.equal(await secret.getAttribute('aria-checked'), 'false');
  await item('docs').getByText('Partial', { exact: true }).waitFor();
  await item('docs').getByText('2 of 3 items', { exact: true }).waitFor();
  assert.equal(await item('docs').getAttribute('aria-checked'), 'mixed');
  assert.deepEqual(await draft(), [{ path: 'docs', kind: 'include', isDir: true }, { path: 'docs/secret.txt', kind: 'exclude', isDir: false }]);

  // The submodule pointer cannot be toggled; the refusal says so and the draft stays.
  await item('vendor').click({ force: true });
  await page.getByRole('alert').getByText('This row cannot be shared.').waitFor();
  assert.equal((await draft()).length, 2);

  // The link joins the selection, and the measurement counts what Git lists for it.
  await item('link').click();
  await page.getByRole('alert').filter({ hasText: 'This row cannot be shared.' }).waitFor({ state: 'detached' });
  const listed = git(repo, 'ls-tree', '-r', '--name-only', 'main', '--', 'docs', 'link').split('\n').filter((p) => p !== 'docs/secret.txt');
  const review = page.getByRole('region', { name: 'Share review' });
  await review.getByText(`${listed.length} files`, { exact: true }).waitFor();
  await review.getByText('1 symbolic links are in scope. Only the link\'s target path text is shared, never the file it points at.').waitFor();
  await review.getByText('No CI configuration was seen in the sampled paths.').waitFor();
  await screenshot(page, SCENARIO, 'carved-out');

  // Names that cannot be shared: "odd" holds one that is not UTF-8 and a Windows device name.
  await item('odd').locator('[data-disclosure]').click();
  const invalid = tree.getByRole('treeitem').filter({ hasText: 'Name cannot be shared' });
  await until(async () => (await invalid.count()) === 2, 'the two unshareable names');
  const reasons = await invalid.locator('.vnt-badge').evaluateAll((badges) => badges.map((b) => b.getAttribute('aria-description')));
  assert.deepEqual(reasons.sort(), ['This name cannot exist on Windows, so a recipient could not check it out.',
    'This name is not valid UTF-8, so it cannot become a rule.']);
  assert.deepEqual(await invalid.evaluateAll((rows) => rows.map((r) => r.getAttribute('aria-disabled'))), ['true', 'true']);
  await item('odd').click({ position: { x: 60, y: 12 } });
  await item('.github').click({ position: { x: 60, y: 12 } });
  await review.getByText('Names that cannot be shared').waitFor();
  await review.getByText('2 names in scope cannot be represented in a shared repository. Take their folder out of the scope.').waitFor();
  await review.getByRole('listitem').filter({ hasText: 'Writes refused' }).getByText('.github/workflows/ci.yml', { exact: true }).waitFor();
  await review.getByText('Writes refused').first().waitFor();
  const manifests = sent.filter((s) => s.command === 'share_preview_manifest').map((s) => s.args.request);
  assert.ok(manifests.every((m) => m.sampleLimit === 50 && m.sourceOid === sourceOid), JSON.stringify(manifests));
  await screenshot(page, SCENARIO, 'review-blocked');
  // The region's end is below: its button scrolls there, and goes once the end is in view.
  const moreBelow = page.getByRole('button', { name: 'More below' });
  await moreBelow.click();
  await moreBelow.waitFor({ state: 'detached' });
  await review.getByText(/^Creating a share reserves it/).waitFor();
  await screenshot(page, SCENARIO, 'review-end');

  // Keys: Up and Down move, Right opens and then enters, Left goes up and closes, Space and Enter toggle.
  await item('odd').click({ position: { x: 60, y: 12 } });
  await item('.github').click({ position: { x: 60, y: 12 } });
  await item('.github').focus();
  const focused = () => page.evaluate(() => document.activeElement?.querySelector('.vnt-scope-name')?.textContent ?? null);
  await page.keyboard.press('ArrowRight');
  await until(async () => (await item('.github').getAttribute('aria-expanded')) === 'true', '.github opened by Right');
  await page.keyboard.press('ArrowRight');
  await until(async () => (await focused()) === 'workflows', 'Right into the first child');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await until(async () => (await focused()) === 'ci.yml', 'Right twice into the file');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), 'ci.yml', 'Right on a file does nothing');
  await page.keyboard.press('Space');
  await until(async () => (await draft()).some((r) => r.path === '.github/workflows/ci.yml'), 'Space includes the file');
  await page.keyboard.press('Enter');
  await until(async () => !(await draft()).some((r) => r.path.startsWith('.github')), 'Enter clears it');
  await page.keyboard.press('ArrowLeft');
  await until(async () => (await focused()) === 'workflows', 'Left up to the folder');
  await page.keyboard.press('ArrowLeft');
  await until(async () => (await page.getByText('ci.yml', { exact: true }).count()) === 0, 'Left closes the folder');
  await page.keyboard.press('ArrowLeft');
  await until(async () => (await focused()) === '.github', 'Left up to the top');
  await page.keyboard.press('ArrowDown');
  await until(async () => (await focused()) === 'workflows', 'Down to the next row');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowLeft');
  await until(async () => (await item('.github').getAttribute('aria-expanded')) === 'false', 'Left closes the top folder');
  await page.keyboard.press('ArrowDown');
  await until(async () => (await focused()) === 'README.md', 'Down past the closed folder');
  await screenshot(page, SCENARIO, 'keyboard');

  // The selected-paths view lists the draft's rules, filtered by the same field without a search.
  await page.getByRole('radio', { name: 'Selected paths (3)' }).click();
  const selected = page.getByRole('list', { name: 'Selected paths (3)' });
  assert.deepEqual(await selected.getByRole('listitem').allInnerTexts(), ['Included\ndocs/', 'Included\nlink', 'Excluded\ndocs/secret.txt']);
  const searchesBefore = sent.filter((s) => s.command === 'share_tree_search').length;
  await filter.fill('SEC');
  await until(async () => (await selected.getByRole('listitem').count()) === 1, 'the rules filtered');
  await screenshot(page, SCENARIO, 'selected-paths');
  await filter.fill('');
  assert.equal(sent.filter((s) => s.command === 'share_tree_search').length, searchesBefore);
  await page.getByRole('radio', { name: 'Edit files' }).click();

  // The open folders are stored, and a reload opens them again.
  const stored = await page.evaluate((key) => localStorage.getItem(key), `vantorel.shareTree.account-1.${ORG}.${encodeURIComponent(repository.id)}`);
  assert.deepEqual(JSON.parse(stored), ['docs', 'odd']);
  await page.reload();
  await until(() => page.evaluate(() => window.__componentMounted === true), 'the page again');
  await tree.getByRole('treeitem', { name: /^guide\.md/ }).waitFor();
  await tree.getByRole('treeitem', { name: /^aux\.txt/ }).waitFor();
  assert.equal(await page.getByText('ci.yml', { exact: true }).count(), 0);

  // The selected-paths view lists the rules of the draft.
  await page.getByRole('radio', { name: /^Selected paths/ }).click();
  await page.getByText('No paths selected yet. Choose files or folders in Edit files.').waitFor();
  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
