// Work mode against the real back end on repositories made with real Git: a file written from
// outside right after the repository opened appears at once, whole files staged
// with S and unstaged with U, a discard through the preview, one of two changed lines staged from
// the reader through the preview, a commit verified against the repository, a commit whose
// answer is lost reconciled under the same request id (one commit only), and the smallest window.
// Conflicts are work_conflicts.mjs's.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, git, importInterfaceModule, launchReady, loseNextAnswer, playwrightOrSkip, screenshot, until, writeFile,
} from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';
import { fileRow, openWork } from '../work_page.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'work_mode';

const cached = (repo) => git(repo, 'diff', '--cached', '--name-only');

try {
  const work = join(bridge.root, 'work');
  const repo = fixtureRepo(work, 'daily', { commits: [
    { path: 'a.txt', text: 'one\ntwo\nthree\nfour\nfive\nsix\nseven\n', message: 'Add a' },
    { path: 'b.txt', text: 'b\n', message: 'Add b' }] });
  git(repo, 'config', 'user.name', 'Ada Tester');
  git(repo, 'config', 'user.email', 'ada@example.test');
  // Two changed lines far enough apart to be two hunks of one file.
  writeFile(repo, 'a.txt', 'one changed\ntwo\nthree\nfour\nfive\nsix\nseven changed\n');
  writeFile(repo, 'b.txt', 'b changed\n');
  writeFile(repo, 'new.txt', 'new\n');

  const { page, context, errors, added } = await openWork(browser, bridge, repo);
  await page.getByRole('heading', { name: /3 changed files on/ }).waitFor();
  // The first change after opening, made at once from outside, is shown like every later one.
  writeFile(repo, 'late.txt', 'late\n');
  await page.getByRole('heading', { name: /4 changed files on/ }).waitFor();
  git(repo, 'clean', '-q', '-f', '--', 'late.txt');
  await page.getByRole('heading', { name: /3 changed files on/ }).waitFor();
  await fileRow(page, 'b.txt (changes)').waitFor();
  await page.getByTestId('uncommitted-row').waitFor();
  await screenshot(page, SCENARIO, 'panel');

  // S stages the row's file, U unstages it again.
  await fileRow(page, 'b.txt (changes)').focus();
  await page.keyboard.press('s');
  await until(() => cached(repo) === 'b.txt', 'b.txt staged');
  // The focus stays on the list, on the row that took b.txt's place, so the next key acts.
  const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? '');
  await until(async () => (await focused()) === 'new.txt (changes)', 'the focus on the next row after S');
  await screenshot(page, SCENARIO, 'focus-after-stage');
  // Space selects the row and keeps the focus in the list (on the next row, here the last one).
  await page.keyboard.press(' ');
  await until(async () => (await focused()) === 'new.txt (changes)', 'Space keeps the focus in the list');
  await page.keyboard.press('Escape');
  await fileRow(page, 'b.txt (staged)').focus();
  await page.keyboard.press('u');
  await until(() => cached(repo) === '', 'b.txt unstaged');
  await fileRow(page, 'b.txt (changes)').waitFor();

  // Discard goes through the preview and puts the committed text back.
  await fileRow(page, 'b.txt (changes)').focus();
  await page.keyboard.press('m');
  await page.getByRole('menuitem', { name: 'Discard…' }).click();
  // Git's checkout removes the file before it writes the committed text: absent is not yet done.
  const discarded = () => {
    try {
      return readFileSync(join(repo, 'b.txt'), 'utf8') === 'b\n';
    } catch (error) {
      if (error.code === 'ENOENT') return false;
      throw error;
    }
  };
  await confirmUntil(page, async () => discarded(), 'b.txt discarded',
    () => screenshot(page, SCENARIO, 'discard-preview'));
  await until(async () => (await fileRow(page, 'b.txt (changes)').count()) === 0, 'b.txt gone from the panel');

  // The reader in "Changes only": one changed line of two staged through the preview. Opened
  // from the row, it takes the focus on "Back to graph": its actions and diff come next by Tab.
  await fileRow(page, 'a.txt (changes)').click();
  const reader = page.getByRole('region', { name: 'a.txt' });
  await reader.waitFor();
  await until(() => reader.getByRole('button', { name: 'Back to graph' }).evaluate((b) => b === document.activeElement),
    'the focus on "Back to graph"');
  await reader.getByRole('radio', { name: 'Changes only' }).click();
  const grid = reader.getByRole('grid', { name: 'Diff lines' });
  await grid.waitFor();
  await grid.getByRole('checkbox', { name: '+ one changed' }).click();
  await reader.getByText('1 lines selected').waitFor();
  await screenshot(page, SCENARIO, 'reader-selection');
  await reader.getByRole('button', { name: 'Stage selected lines' }).click();
  await confirmUntil(page, async () => git(repo, 'diff', '--cached').includes('+one changed'), 'the line staged');
  const stagedDiff = git(repo, 'diff', '--cached');
  assert.match(stagedDiff, /^\+one changed$/m);
  assert.doesNotMatch(stagedDiff, /seven changed/);
  assert.match(git(repo, 'diff'), /^\+seven changed$/m);
  // The reader's "Copy patch" text of the unstaged side, from the back end's own diff, is a
  // patch Git applies.
  const { readerPatch } = await importInterfaceModule('screens/work/readerModel');
  const unstaged = (await command(bridge, 'repository_status', { repoId: added.id })).unstaged.find((e) => e.path === 'a.txt');
  const diff = await command(bridge, 'repository_diff', { repoId: added.id, fileId: unstaged.id, staged: false });
  writeFileSync(join(work, 'copied.patch'), readerPatch(unstaged, diff));
  git(repo, 'apply', '--cached', '--check', join(work, 'copied.patch'));
  await page.keyboard.press('Escape');

  // A commit of what is staged, verified: the success line names the commit `git log` shows.
  await page.getByRole('button', { name: 'Back to graph' }).click().catch(() => undefined);
  const message = page.getByLabel('Commit message (required)');
  await message.fill('feat: first line');
  await screenshot(page, SCENARIO, 'composer-ready');
  // With no author known, the commit is refused as one the user can fix and retry: the refusal
  // alone, never an outcome to review, and the same draft commits once the author is set.
  git(repo, 'config', '--unset', 'user.name');
  git(repo, 'config', '--unset', 'user.email');
  git(repo, 'config', 'user.useConfigOnly', 'true');
  await message.press('Control+Enter');
  const refusal = page.locator('.vnt-composer-error');
  await refusal.waitFor();
  assert.match(await refusal.textContent(), /^Commit failed: VNT-IDENTITY-0001: Git does not know who is committing\./);
  assert.equal(await page.locator('.vnt-composer-review').count(), 0);
  assert.equal(git(repo, 'log', '-1', '--format=%s'), 'Add b');
  await screenshot(page, SCENARIO, 'composer-no-author');
  git(repo, 'config', 'user.name', 'Ada Tester');
  git(repo, 'config', 'user.email', 'ada@example.test');
  await until(() => page.getByRole('button', { name: /^Commit \d+ files?$/ }).isEnabled(), 'the composer ready again');
  await message.press('Control+Enter');
  const success = page.locator('.vnt-composer-success');
  await success.waitFor();
  const head = git(repo, 'rev-parse', '--short=7', 'HEAD');
  assert.equal(await success.textContent(), `Committed ${head} on main. The verified operation is recorded in the Activity center.`);
  assert.equal(git(repo, 'log', '-1', '--format=%s'), 'feat: first line');
  assert.equal(await message.inputValue(), '');
  await screenshot(page, SCENARIO, 'composer-committed');

  // The answer of the next commit is lost: the composer reconciles under the same request id,
  // and only one commit is made.
  await fileRow(page, 'a.txt (changes)').focus();
  await page.keyboard.press('s');
  await until(() => cached(repo) === 'a.txt', 'a.txt staged');
  // Git holds the change before the page has read it back; the composer commits once it has.
  await fileRow(page, 'a.txt (staged)').waitFor();
  const before = Number(git(repo, 'rev-list', '--count', 'HEAD'));
  await loseNextAnswer(bridge, 'repository_commit');
  await message.fill('fix: last line');
  await until(() => page.getByRole('button', { name: 'Commit 1 file' }).isEnabled(), 'the composer ready');
  await message.press('Control+Enter');
  // The lost answer leaves the outcome unknown (shown while the re-send runs); the one
  // automatic re-send of the same request id gets the recorded outcome back, which the checks
  // then prove.
  await until(async () => (await page.locator('.vnt-composer-success').count()) === 1, 'the lost answer reconciled');
  await screenshot(page, SCENARIO, 'composer-reconciled');
  assert.equal(await page.locator('.vnt-composer-review').textContent().catch(() => null), null);
  assert.match(await page.locator('.vnt-composer-success').textContent(), new RegExp(`^Committed ${git(repo, 'rev-parse', '--short=7', 'HEAD')} on main`));
  assert.equal(Number(git(repo, 'rev-list', '--count', 'HEAD')), before + 1);
  assert.equal(git(repo, 'log', '-1', '--format=%s'), 'fix: last line');
  // The field was held read-only while the commit ran, so the focus Ctrl+Enter left in it stayed;
  // a mode switched from there drops it with the Work screen, and the History screen takes it.
  assert.equal(await message.evaluate((field) => field === document.activeElement), true, 'the focus kept in the message');
  await page.keyboard.press('Control+3');
  await until(() => page.evaluate(() => document.activeElement?.matches('section[aria-label="History"]')
    && getComputedStyle(document.activeElement).outlineStyle !== 'none'), 'the focus on the History screen, its ring shown');
  await page.reload();
  await launchReady(page);
  await page.keyboard.press('Control+2');
  await page.getByRole('heading', { name: /Uncommitted changes|changed file/ }).first().waitFor();
  assert.equal(Number(git(repo, 'rev-list', '--count', 'HEAD')), before + 1);

  // A name that is not UTF-8 beside one that displays alike (it holds U+FFFD itself): the page
  // shows the first by its byte form and sends that back, so S stages that file and only it.
  const lookalike = 'x-\uFFFD.txt';
  writeFile(repo, lookalike, 'lookalike\n');
  writeFileSync(Buffer.concat([Buffer.from(join(repo, 'x-')), Buffer.from([0xff]), Buffer.from('.txt')]), 'invalid\n');
  await fileRow(page, 'x-\\xFF.txt (changes)').waitFor();
  await fileRow(page, `${lookalike} (changes)`).waitFor();
  await screenshot(page, SCENARIO, 'byte-named-files');
  await fileRow(page, 'x-\\xFF.txt (changes)').focus();
  await page.keyboard.press('s');
  await until(() => cached(repo) === '"x-\\377.txt"', 'x-\\xFF.txt staged, and only it');
  await fileRow(page, 'x-\\xFF.txt (staged)').waitFor();
  assert.equal(git(repo, 'status', '--porcelain', '--', lookalike).trim(), `?? "x-\\357\\277\\275.txt"`);
  // Committed as it was reviewed, by its byte form: the commit holds that file only, and the
  // composer proves it.
  await message.fill('feat: a name that is not UTF-8');
  await until(() => page.getByRole('button', { name: 'Commit 1 file' }).isEnabled(), 'the composer ready for x-\\xFF.txt');
  await message.press('Control+Enter');
  await until(() => git(repo, 'log', '-1', '--format=%s') === 'feat: a name that is not UTF-8', 'x-\\xFF.txt committed');
  const proven = new RegExp(`^Committed ${git(repo, 'rev-parse', '--short=7', 'HEAD')} on main`);
  await until(async () => proven.test((await page.locator('.vnt-composer-success').textContent().catch(() => null)) ?? ''), 'the commit proven');
  assert.equal(git(repo, 'show', '--format=', '--name-only', 'HEAD').trim(), '"x-\\377.txt"');
  assert.equal(git(repo, 'status', '--porcelain', '--', lookalike).trim(), `?? "x-\\357\\277\\275.txt"`);
  await screenshot(page, SCENARIO, 'byte-named-committed');
  // The smallest window: the commit subjects keep their room, the toolbar stays in view and
  // nothing in the right pane is cut mid-word.
  await page.setViewportSize({ width: 760, height: 560 });
  await page.locator('.vnt-commit-row').first().waitFor();
  const subjectWidth = () => page.evaluate(() => Math.min(...[...document.querySelectorAll('.vnt-commit-row .vnt-commit-message')]
    .map((e) => e.getBoundingClientRect().width)));
  await until(async () => (await subjectWidth()) >= 120, 'at least 120 px for the commit subjects at 760 × 560');
  const toolbar = await page.getByRole('toolbar', { name: 'Repository toolbar' }).boundingBox();
  assert.ok(toolbar && toolbar.y >= 0 && toolbar.y + toolbar.height <= 560, `the toolbar in view: ${JSON.stringify(toolbar)}`);
  const clipped = await page.evaluate(() => [...document.querySelectorAll('.vnt-work-context h2, .vnt-work-context h3')]
    .filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
  assert.deepEqual(clipped, [], 'no heading of the right pane clipped');
  await screenshot(page, SCENARIO, 'work-760x560');
  await page.keyboard.press('Control+3');
  await page.locator('.vnt-commit-row').first().waitFor();
  await until(async () => (await subjectWidth()) >= 120, 'history keeps its subjects at 760 × 560');
  await screenshot(page, SCENARIO, 'history-760x560');
  await page.setViewportSize({ width: 1440, height: 900 });
  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
