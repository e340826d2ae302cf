// A linked worktree moved outside Git: the scan finds its registration dangling, and its repair
// plan takes the folder the user chooses for it, by keys, and registers the worktree there.
import assert from 'node:assert/strict';
import { renameSync } from 'node:fs';
import { join } from 'node:path';
import { findingTitled, openDoctorPage, overviewScanner } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, playwrightOrSkip, queueDialog, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_moved_worktree';

try {
  const work = join(bridge.root, 'work');
  const repoPath = fixtureRepo(work, 'moved');
  const before = join(work, 'feature');
  const after = join(work, 'feature-moved');
  git(repoPath, 'worktree', 'add', '-q', '-b', 'feature', before);
  renameSync(before, after);
  const repo = await command(bridge, 'catalogue_add', { path: repoPath });
  await command(bridge, 'repository_open', { repoId: repo.id });

  const { page, errors, doctorButton, tab } = await openDoctorPage(browser, bridge);
  const { scan, hero } = overviewScanner(page, bridge);
  await page.keyboard.press('Control+5');
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page', 'doctor is the mode');
  await hero.waitFor();
  await scan(repo.id);
  const report = await command(bridge, 'health_get', { repoId: repo.id });
  const moved = findingTitled(report, `Worktree moved or deleted: ${before}`);
  assert.ok(moved?.supportedRepairRecipeIds.includes('moved-worktree-repair'), JSON.stringify(report));

  await tab('Repair plans').click();
  const recipe = await command(bridge, 'repair_recipe', { repoId: repo.id, recipeId: 'moved-worktree-repair' });
  const select = page.getByRole('combobox', { name: 'Repair recipe' });
  await select.waitFor();
  if ((await select.textContent()) !== recipe.title) {
    await select.click();
    await page.getByRole('option', { name: recipe.title }).click();
  }
  const plan = page.getByRole('article', { name: recipe.title });
  const where = plan.getByRole('region', { name: 'Where the worktree is now' });
  await where.getByText('Not chosen: the repair looks for the worktree where Git recorded it.').waitFor();
  await screenshot(page, SCENARIO, 'plan-no-folder');

  // The folder dialog answers with the folder the worktree is in now.
  await queueDialog(bridge, after);
  await where.getByRole('button', { name: 'Choose folder…' }).focus();
  await page.keyboard.press('Enter');
  await where.getByText(after, { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'plan-folder-chosen');

  await plan.getByRole('button', { name: 'Start repair' }).click();
  await until(async () => ['done', 'failed'].includes(await plan.getAttribute('data-phase')), 'the repair ended');
  assert.equal(await plan.getAttribute('data-phase'), 'done', await plan.textContent());
  await plan.getByText('Repair verified: repository is healthy', { exact: true }).waitFor();
  assert.ok(git(repoPath, 'worktree', 'list', '--porcelain').includes(`worktree ${after}\n`));
  assert.equal(git(after, 'rev-parse', '--abbrev-ref', 'HEAD'), 'feature');
  const [run] = await command(bridge, 'repair_runs_list', { repoId: repo.id });
  assert.equal(run.recipeId, 'moved-worktree-repair');
  await screenshot(page, SCENARIO, 'repaired');
  assert.deepEqual(errors, []);
  console.log('PASS doctor_moved_worktree');
} finally {
  await browser.close();
  await bridge.stop();
}
