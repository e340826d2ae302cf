// Commit details and the file inspector against the real back end on a history made with real
// Git: a commit's details show its files, parents and references; "Copy patch" of a
// commit that modifies, renames and adds files gives a patch `git apply --check` accepts on its
// parent; the inspector shows a diff in the three layouts, keeps the chosen layout in the
// settings and in step with another viewer, follows the file's history to an older commit, keeps
// Blame disabled while the back end does not serve it, leaves on Escape except while typing, and
// shows markup in a file as text, never as elements.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, openApp, playwrightOrSkip, screenshot, until, writeFile } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'commit_details';

const APP_V1 = ['export function greet(name: string) {', '  const prefix = "Hello";', '  return `${prefix}, ${name}`;', '}', ''].join('\n');
const APP_V2 = APP_V1.replace('const prefix = "Hello";', 'const greeting = "Hello";').replace('${prefix}', '${greeting}');
const APP_V3 = `${APP_V2}export const version = 3;\n`;
const HOSTILE = ['<img src=x onerror="window.__xss=1">', '</span><script>window.__xss=2</script>',
  `<p>${'x'.repeat(16_400)}<img src=y onerror="window.__xss=3"></p>`, ''].join('\n');

function commitAll(repo, message) {
  git(repo, 'add', '-A');
  git(repo, 'commit', '-q', '-m', message);
  return git(repo, 'rev-parse', 'HEAD');
}

function buildFixture(parent) {
  const repo = fixtureRepo(parent, 'details', { commits: [] });
  writeFile(repo, 'src/app.ts', APP_V1);
  writeFile(repo, 'old-name.txt', 'kept as it is\n');
  const first = commitAll(repo, 'Add app');
  writeFile(repo, 'src/app.ts', APP_V2);
  git(repo, 'mv', 'old-name.txt', 'new-name.txt');
  writeFile(repo, 'added.txt', 'a new file\n');
  const second = commitAll(repo, 'Rework app');
  git(repo, 'tag', 'v2.0');
  writeFile(repo, 'page.html', HOSTILE);
  const third = commitAll(repo, 'Add page');
  writeFile(repo, 'src/app.ts', APP_V3);
  const fourth = commitAll(repo, 'Export version');
  return { repo, first, second, third, fourth };
}

const launched = (page) => until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
const commitRow = (page, subject) => page.getByRole('list', { name: 'Commit graph' }).locator('[data-row-focus]')
  .filter({ has: page.locator('.vnt-commit-subject', { hasText: subject }) });

async function openHistory(page, subject) {
  await launched(page);
  await page.keyboard.press('Control+3');
  await commitRow(page, subject).click();
  const panel = page.getByRole('complementary', { name: 'Commit details' });
  await panel.getByRole('heading', { name: subject }).waitFor();
  return panel;
}

try {
  const work = join(bridge.root, 'work');
  const { repo, first, second, third } = buildFixture(work);
  const added = await command(bridge, 'catalogue_add', { path: repo });
  const stored = { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) };
  const { page, context, errors } = await openApp(browser, bridge, { stored });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: bridge.url });
  const panel = await openHistory(page, 'Rework app');

  // The details: files, parents and references (the back end lists no children yet).
  const files = panel.getByRole('list', { name: 'Changed files' });
  await files.getByRole('button', { name: 'View changes in src/app.ts' }).waitFor();
  assert.equal(await files.getByRole('listitem').count(), 3);
  assert.ok((await files.getByRole('button', { name: 'View changes in new-name.txt' }).textContent()).includes('old-name.txt → new-name.txt'));
  assert.equal(await panel.getByRole('button', { name: `Select commit ${first.slice(0, 7)}` }).count(), 1);
  assert.equal(await panel.locator('[data-ref="refs/tags/v2.0"]').count(), 1);
  assert.equal(await panel.getByText(second).count(), 1);
  await screenshot(page, SCENARIO, 'details');

  // The AI explanation: no report is saved for this commit, and nothing is sent until asked.
  const aiToggle = panel.getByRole('button', { name: 'Toggle AI explanation' });
  assert.equal(await aiToggle.getAttribute('aria-disabled'), null);
  await aiToggle.click();
  const whyHere = panel.getByRole('region', { name: 'Why is this commit here?' });
  await whyHere.getByRole('button', { name: 'Generate AI Report' }).waitFor();
  assert.equal(await command(bridge, 'ai_load_saved_commit_report', { repoId: added.id, oid: second }), null);
  await screenshot(page, SCENARIO, 'ai-card');
  await aiToggle.click();
  await whyHere.waitFor({ state: 'detached' });

  // "Copy patch": the page's clipboard holds a patch that applies on the parent.
  await panel.getByRole('button', { name: 'Copy', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Copy patch' }).click();
  await page.getByText('Copied patch (3 files)').waitFor();
  const patch = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(patch, /^rename from old-name\.txt$/m);
  assert.match(patch, /^new file mode 100644\n--- \/dev\/null\n\+\+\+ b\/added\.txt$/m);
  const checkout = join(work, 'parent');
  git(repo, 'worktree', 'add', '-q', '--detach', checkout, first);
  writeFileSync(join(work, 'commit.patch'), patch);
  git(checkout, 'apply', '--check', join(work, 'commit.patch'));

  // The file's context menu offers Blame, which the back end serves.
  await files.getByRole('button', { name: 'View changes in src/app.ts' }).click({ button: 'right' });
  assert.equal(await page.getByRole('menuitem', { name: 'Blame' }).getAttribute('aria-disabled'), null);
  await page.keyboard.press('Escape');

  // The inspector's diff in the three layouts; the changed identifier alone is marked.
  await files.getByRole('button', { name: 'View changes in src/app.ts' }).click();
  const inspector = page.getByRole('region', { name: 'File inspector' });
  await inspector.getByText(`Changes introduced by ${second.slice(0, 7)}`).waitFor();
  const layouts = inspector.getByRole('radiogroup', { name: 'Diff layout' });
  await inspector.getByRole('grid', { name: 'New lines' }).locator('.vnt-diff-word').first().waitFor();
  assert.deepEqual(await inspector.getByRole('grid', { name: 'New lines' }).locator('.vnt-diff-word').allTextContents(), ['greeting', 'greeting']);
  assert.deepEqual(await inspector.getByRole('grid', { name: 'Old lines' }).locator('.vnt-diff-word').allTextContents(), ['prefix', 'prefix']);
  assert.match(await inspector.getByRole('slider', { name: 'Change overview' }).getAttribute('aria-valuetext'), /^File position 1 of \d+$/);
  await screenshot(page, SCENARIO, 'diff-side-by-side');

  // A second page's viewer follows the stored layout when told that it changed.
  const other = await openApp(browser, bridge, { stored });
  const otherPanel = await openHistory(other.page, 'Rework app');
  await otherPanel.getByRole('button', { name: 'View changes in src/app.ts' }).click();
  await other.page.getByRole('grid', { name: 'Old lines' }).waitFor();

  await layouts.getByRole('radio', { name: 'Inline' }).click();
  const unified = inspector.getByRole('grid', { name: 'Diff lines' });
  await unified.waitFor();
  assert.equal(await unified.locator('.vnt-diff-glyph', { hasText: '+' }).count(), 2);
  await screenshot(page, SCENARIO, 'diff-unified');
  await layouts.getByRole('radio', { name: 'Changes only' }).click();
  await until(async () => (await layouts.getByRole('radio', { name: 'Changes only' }).getAttribute('aria-checked')) === 'true', 'changes only chosen');
  await screenshot(page, SCENARIO, 'diff-compact');
  await until(async () => {
    const groups = await command(bridge, 'settings_get');
    return groups.find((g) => g.id === 'diff-tools')?.entries.find((e) => e.key === 'viewMode')?.value === 'compact';
  }, 'the stored layout is "compact"');
  await other.page.evaluate(() => window.dispatchEvent(new Event('vantorel:diff-preferences-changed')));
  await until(async () => (await other.page.getByRole('radiogroup', { name: 'Diff layout' }).getByRole('radio', { name: 'Changes only' })
    .getAttribute('aria-checked')) === 'true', 'the other viewer follows');
  await other.page.getByRole('grid', { name: 'Diff lines' }).waitFor();
  assert.deepEqual(other.errors, []);
  await other.context.close();

  // Blame, which the back end serves: the file's lines at the commit, numbered from 1.
  const blame = inspector.getByRole('radiogroup', { name: 'File inspector' }).getByRole('radio', { name: 'Blame' });
  assert.equal(await blame.getAttribute('aria-disabled'), null);
  await blame.click();
  const blamed = inspector.getByRole('table', { name: 'Blame' });
  await blamed.getByRole('row').first().waitFor();
  assert.equal(await blamed.getByRole('row').first().getByRole('cell').first().textContent(), '1');
  assert.equal(await blame.getAttribute('aria-checked'), 'true');

  // The file's history: choosing the older commit changes the diff and the commit badge.
  await inspector.getByRole('radio', { name: 'File History' }).click();
  const history = inspector.getByRole('list', { name: 'Commits that changed src/app.ts' });
  await history.getByRole('listitem').first().waitFor();
  assert.equal(await history.getByRole('listitem').count(), 3);
  await screenshot(page, SCENARIO, 'file-history');
  await history.getByRole('button').filter({ hasText: 'Add app' }).click();
  await inspector.getByText(`Changes introduced by ${first.slice(0, 7)}`).waitFor();
  assert.equal(await inspector.locator('.vnt-inspector-commit').textContent(), first.slice(0, 7));
  await until(async () => (await inspector.getByRole('grid', { name: 'Diff lines' }).locator('.vnt-diff-glyph', { hasText: '+' }).count()) === 4,
    'the first commit adds four lines');
  await screenshot(page, SCENARIO, 'file-history-older');

  // Escape while typing in the search box stays; elsewhere it goes back to the commit.
  const search = page.getByRole('searchbox', { name: 'Filter commits by subject, author or hash' });
  await search.focus();
  await page.keyboard.press('Escape');
  assert.equal(await inspector.count(), 1);
  await inspector.getByRole('radio', { name: 'Diff', exact: true }).focus();
  await page.keyboard.press('Escape');
  await until(async () => (await inspector.count()) === 0, 'the inspector closed');
  await page.getByRole('list', { name: 'Commit graph' }).waitFor();
  // By keys: Enter on a file of the commit opens the inspector with the focus on "Back to commit",
  // its panes and diff next by Tab; Escape gives the focus back to that file.
  const appFile = files.getByRole('button', { name: 'View changes in src/app.ts' });
  await appFile.focus();
  await page.keyboard.press('Enter');
  await inspector.waitFor();
  await until(() => inspector.getByRole('button', { name: 'Back to commit' }).evaluate((b) => b === document.activeElement),
    'the focus on "Back to commit"');
  await page.keyboard.press('Escape');
  await until(async () => (await inspector.count()) === 0, 'the inspector closed by Escape from its own button');
  await until(() => appFile.evaluate((b) => b === document.activeElement), 'the focus back on the file');

  // Markup in a file stays text in every layout, highlighted and beyond the highlighter's limit.
  await commitRow(page, 'Add page').click();
  const pagePanel = page.getByRole('complementary', { name: 'Commit details' });
  await pagePanel.getByRole('heading', { name: 'Add page' }).waitFor();
  await pagePanel.getByRole('button', { name: 'View changes in page.html' }).click();
  for (const layout of ['Side by side', 'Inline', 'Changes only']) {
    await inspector.getByRole('radiogroup', { name: 'Diff layout' }).getByRole('radio', { name: layout }).click();
    await inspector.getByText('</span><script>window.__xss=2</script>').first().waitFor();
    assert.equal(await inspector.locator('img, script').count(), 0, layout);
    assert.ok((await inspector.getByText('<img src=x onerror="window.__xss=1">').count()) >= 1, layout);
    assert.equal(await page.evaluate(() => window.__xss), undefined, layout);
  }
  await screenshot(page, SCENARIO, 'escaped-markup');
  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
