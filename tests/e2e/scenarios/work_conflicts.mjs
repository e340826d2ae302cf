// Work mode's conflicts against the real back end on repositories made with real Git: a merge
// conflict resolved block by block and continued through the preview, "Stage all
// non-conflicted" beside a stopped merge, a file both sides deleted (a rename/rename merge)
// that only its deletion resolves, and a file whose name is not UTF-8 resolved by its bytes
// beside one whose name displays alike.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, conflictedMerge, fixtureRepo, git, playwrightOrSkip, screenshot, until, writeFile,
} from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';
import { fileRow, openWork } from '../work_page.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'work_conflicts';
// The unmerged paths as the index lists them. Read from the index alone: a worktree `git diff`
// may rewrite the index and so hold its lock while the program stages a resolution.
const unmerged = (repo) => [...new Set(git(repo, 'ls-files', '-u', '-z').split('\0').filter(Boolean)
  .map((line) => line.slice(line.indexOf('\t') + 1)))].join('\n');

try {
  const work = join(bridge.root, 'work');

  // A merge stopped on conflicts: two blocks, ours for the first and theirs for the second,
  // written and the merge continued through the preview. The merge began in Git itself, so
  // no checkpoint is claimed.
  const merging = fixtureRepo(work, 'merging', { commits: [{ path: 'c.txt', text: '1\n2\n3\n4\n5\n6\n7\n', message: 'Add c' }] });
  git(merging, 'config', 'user.name', 'Ada Tester');
  git(merging, 'config', 'user.email', 'ada@example.test');
  conflictedMerge(merging, 'c.txt', { ours: '1 ours\n2\n3\n4\n5\n6\n7 ours\n', theirs: '1 theirs\n2\n3\n4\n5\n6\n7 theirs\n' });
  {
    const { page: p, context: c, errors: e } = await openWork(browser, bridge, merging);
    const resolver = p.getByRole('region', { name: 'Conflicted files' });
    await resolver.waitFor();
    await resolver.getByRole('region', { name: 'Conflict 2' }).waitFor();
    assert.equal(await resolver.getByText('The original tip is preserved in checkpoint').count(), 0);
    // While marker lines remain the write is a plain button that only asks first.
    const writeAnyway = resolver.getByRole('button', { name: 'Write anyway & stage' });
    await writeAnyway.waitFor();
    assert.ok(!(await writeAnyway.getAttribute('class')).includes('vnt-button-primary'), 'no write is the primary action over markers');
    await screenshot(p, SCENARIO, 'resolver-markers');
    await resolver.getByRole('region', { name: 'Conflict 1' }).getByRole('button', { name: 'Use ours in result' }).click();
    await resolver.getByRole('region', { name: 'Conflict 2' }).getByRole('button', { name: 'Use theirs in result' }).click();
    await screenshot(p, SCENARIO, 'resolver');
    await resolver.getByRole('button', { name: 'Write resolved file & stage' }).click();
    await until(() => unmerged(merging) === '', 'the conflict resolved');
    assert.equal(readFileSync(join(merging, 'c.txt'), 'utf8'), '1 ours\n2\n3\n4\n5\n6\n7 theirs\n');
    const continueButton = p.getByRole('button', { name: 'Continue merge' });
    await until(async () => !(await continueButton.isDisabled()), 'continue enabled');
    await continueButton.click();
    await confirmUntil(p, async () => git(merging, 'rev-list', '--parents', '-n', '1', 'HEAD').split(' ').length === 3, 'the merge continued');
    assert.deepEqual(e, []);
    await c.close();
  }

  // A merge stopped on one file with two others modified: "Stage all non-conflicted" stages
  // the two, and the conflicted file stays unmerged.
  const beside = fixtureRepo(work, 'beside', { commits: [
    { path: 'c.txt', text: 'c\n', message: 'Add c' }, { path: 'm1.txt', text: 'm1\n', message: 'Add m1' },
    { path: 'm2.txt', text: 'm2\n', message: 'Add m2' }] });
  conflictedMerge(beside, 'c.txt', { ours: 'c ours\n', theirs: 'c theirs\n' });
  writeFile(beside, 'm1.txt', 'm1 changed\n');
  writeFile(beside, 'm2.txt', 'm2 changed\n');
  {
    const { page: p, context: c, errors: e } = await openWork(browser, bridge, beside);
    const stageAll = p.getByRole('button', { name: 'Stage all non-conflicted' });
    await stageAll.waitFor();
    await until(async () => stageAll.isEnabled(), 'stage all non-conflicted enabled');
    await screenshot(p, SCENARIO, 'stopped-merge-stage-all');
    await stageAll.click();
    // The unmerged path is listed by `diff --cached` too; the staged ones are the modified.
    await until(() => git(beside, 'diff', '--cached', '--name-only', '--diff-filter=M') === 'm1.txt\nm2.txt', 'the two modified files staged');
    assert.equal(unmerged(beside), 'c.txt');
    await fileRow(p, 'm1.txt (staged)').waitFor();
    await screenshot(p, SCENARIO, 'stopped-merge-staged');
    assert.deepEqual(e, []);
    await c.close();
  }

  // A rename/rename merge leaves x.txt at the base stage only: deleted on both sides, so the
  // resolver offers only "Stage the deletion", and no write over an empty result.
  const renames = fixtureRepo(work, 'renames', { commits: [{ path: 'x.txt', text: 'x\n', message: 'Add x' }] });
  git(renames, 'checkout', '-q', '-b', 'topic');
  git(renames, 'mv', 'x.txt', 'y.txt');
  git(renames, 'commit', '-q', '-m', 'Rename to y');
  git(renames, 'checkout', '-q', 'main');
  git(renames, 'mv', 'x.txt', 'z.txt');
  git(renames, 'commit', '-q', '-m', 'Rename to z');
  try { git(renames, 'merge', '-q', 'topic'); } catch { /* stops on the rename/rename conflict */ }
  assert.ok(git(renames, 'ls-files', '-u', '--', 'x.txt').includes('\tx.txt'), 'x.txt left at the base stage');
  {
    const { page: p, context: c, errors: e } = await openWork(browser, bridge, renames);
    const resolver = p.getByRole('region', { name: 'Conflicted files' });
    await resolver.waitFor();
    await resolver.getByRole('navigation', { name: 'Conflicted files' }).getByRole('button', { name: /^x\.txt/ }).click();
    const result = resolver.getByRole('region', { name: 'Result' });
    await result.getByText('Both sides of this conflict deleted this file', { exact: false }).waitFor();
    const offered = await result.getByRole('button').allTextContents();
    assert.ok(offered.includes('Stage the deletion'), offered.join(', '));
    assert.ok(!offered.some((text) => /^Use (ours|theirs) & stage$/.test(text)), offered.join(', '));
    assert.equal(await result.getByRole('button', { name: /Write (resolved file|anyway) & stage/ }).count(), 0,
      'no write offered over a file no side has: staging the deletion is its one resolution');
    await screenshot(p, SCENARIO, 'rename-rename-both-deleted');
    await result.getByRole('button', { name: 'Stage the deletion' }).click();
    await until(() => !unmerged(renames).split('\n').includes('x.txt'), 'x.txt resolved');
    assert.equal(git(renames, 'ls-files', '--', 'x.txt'), '', 'x.txt not brought back');
    assert.deepEqual(e, []);
    await c.close();
  }

  // x-\xFF.txt (not UTF-8) and x-\uFFFD.txt display alike; both conflict. The first is shown
  // by its byte form, opened and resolved by its own bytes, and the other stays in conflict.
  // Git quotes both names apart in its plain listing, which the checks read.
  const names = fixtureRepo(work, 'names');
  const invalid = Buffer.concat([Buffer.from('x-'), Buffer.from([0xff]), Buffer.from('.txt')]);
  const lookalike = Buffer.from('x-\uFFFD.txt');
  const inNames = (name) => Buffer.concat([Buffer.from(`${names}/`), name]);
  const writeBoth = (side) => {
    writeFileSync(inNames(invalid), `${side} invalid\n`);
    writeFileSync(inNames(lookalike), `${side} lookalike\n`);
  };
  writeBoth('base');
  git(names, 'add', '-A');
  git(names, 'commit', '-q', '-m', 'Add both');
  git(names, 'checkout', '-q', '-b', 'topic');
  writeBoth('theirs');
  git(names, 'commit', '-q', '-am', 'Theirs');
  git(names, 'checkout', '-q', 'main');
  writeBoth('ours');
  git(names, 'commit', '-q', '-am', 'Ours');
  try { git(names, 'merge', '-q', 'topic'); } catch { /* stops on both conflicts */ }
  const quotedUnmerged = () => [...new Set(git(names, 'ls-files', '-u').split('\n').filter(Boolean)
    .map((line) => line.slice(line.indexOf('\t') + 1)))].join('\n');
  assert.equal(quotedUnmerged(), '"x-\\357\\277\\275.txt"\n"x-\\377.txt"');
  {
    const { page: p, context: c, errors: e } = await openWork(browser, bridge, names);
    const resolver = p.getByRole('region', { name: 'Conflicted files' });
    await resolver.waitFor();
    await resolver.getByRole('navigation', { name: 'Conflicted files' }).getByRole('button', { name: /^x-\\xFF\.txt/ }).click();
    const result = resolver.getByRole('region', { name: 'Result' });
    await until(async () => (await result.getByRole('textbox').inputValue()).includes('ours invalid\n=======\ntheirs invalid'),
      'the file not UTF-8 with its own markers');
    await screenshot(p, SCENARIO, 'name-not-utf8');
    await result.getByRole('button', { name: 'Use theirs & stage' }).click();
    await until(() => quotedUnmerged() === '"x-\\357\\277\\275.txt"', 'only the name not UTF-8 resolved');
    assert.equal(readFileSync(inNames(invalid), 'utf8'), 'theirs invalid\n');
    assert.ok(git(names, 'ls-files', '-s').includes('0\t"x-\\377.txt"'), 'staged at stage 0');
    assert.match(readFileSync(inNames(lookalike), 'utf8'), /^<<<<<<< /);
    await screenshot(p, SCENARIO, 'name-not-utf8-resolved');
    assert.deepEqual(e, []);
    await c.close();
  }
} finally {
  await browser.close();
  await bridge.stop();
}
