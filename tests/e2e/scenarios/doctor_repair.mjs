// A repair through its plan against the real back end: a branch deleted outside the application
// is recorded by the next status read, found by a scan and brought back by the plan chosen by
// keys; the palette's "Run health scan" then scans it healthy and the graph's Health overlay
// shows it on the HEAD row. Every answer the page reads is read here too.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { checkReport, fieldChecker, findingTitled, openDoctorPage, overviewScanner } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, playwrightOrSkip, screenshot, selectPaletteItem, until, writeFile } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_repair';

// The fields the repair plans read of a recipe and its steps, and the history of a run.
const hasFields = fieldChecker({
  recipe: ['id', 'version', 'title', 'summary', 'requiredConfidence', 'preconditions', 'requiredRecoverySources', 'checkpointPolicy',
    'simulationStrategy', 'steps', 'postconditions', 'rollbackSteps', 'knownLimitations'],
  step: ['sequence', 'stepType', 'status'],
  run: ['id', 'findingGroupId', 'recipeId', 'operationId', 'result', 'remainingFindingIds'],
});

const OUTCOME_TITLES = {
  'verified-healthy': 'Repair verified: repository is healthy',
  partial: 'Repair partially complete: some findings remain',
  'rolled-back': 'Rolled back',
  failed: 'Repair did not complete',
};

try {
  const branchesPath = fixtureRepo(join(bridge.root, 'work'), 'branches');
  git(branchesPath, 'checkout', '-q', '-b', 'topic');
  writeFile(branchesPath, 'topic.txt', 'topic\n');
  git(branchesPath, 'add', 'topic.txt');
  git(branchesPath, 'commit', '-q', '-m', 'Topic work');
  const topicTip = git(branchesPath, 'rev-parse', 'topic');
  git(branchesPath, 'checkout', '-q', 'main');
  const branches = await command(bridge, 'catalogue_add', { path: branchesPath });
  await command(bridge, 'repository_status', { repoId: branches.id });
  await command(bridge, 'repository_open', { repoId: branches.id });

  // The deletion outside: the status read's reconciliation records it.
  git(branchesPath, 'branch', '-D', 'topic');
  await command(bridge, 'repository_status', { repoId: branches.id });
  await until(async () => (await command(bridge, 'flight_list', { repoId: branches.id, limit: 200 }))
    .some((e) => e.title === 'Branch deleted: topic'), 'the deletion recorded');

  const { page, errors, doctorButton, tab } = await openDoctorPage(browser, bridge);
  const { scan, scanButton, hero } = overviewScanner(page, bridge);
  await page.keyboard.press('Control+5');
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page', 'doctor is the mode');
  await hero.waitFor();
  await scan(branches.id);
  const report = checkReport(await command(bridge, 'health_get', { repoId: branches.id }), 'health_get branches');
  const deleted = findingTitled(report, 'Branch deleted: topic');
  assert.ok(deleted?.supportedRepairRecipeIds.includes('deleted-branch-recovery'), JSON.stringify(report));

  // The findings' groups by Enter; then the repair plans by an arrow.
  await tab('Findings').click();
  const deletedGroup = report.groups.find((g) => g.findings.some((f) => f.id === deleted.id));
  const groupTrigger = page.locator('.vnt-accordion-trigger').filter({ hasText: deletedGroup.rootCause }).first();
  await page.getByRole('article', { name: 'Branch deleted: topic' }).waitFor();
  await screenshot(page, SCENARIO, 'findings-deleted-branch');
  assert.equal(await page.locator('.vnt-accordion-trigger').first().getAttribute('aria-expanded'), 'true', 'the first group open');
  await groupTrigger.focus();
  const expanded = await groupTrigger.getAttribute('aria-expanded');
  await page.keyboard.press('Enter');
  await until(async () => (await groupTrigger.getAttribute('aria-expanded')) !== expanded, 'Enter toggles the group');
  await page.keyboard.press('Enter');
  await until(async () => (await groupTrigger.getAttribute('aria-expanded')) === expanded, 'Enter toggles it back');
  await tab('Findings').focus();
  await page.keyboard.press('ArrowRight');
  await until(async () => (await tab('Repair plans').getAttribute('aria-selected')) === 'true', 'Repair plans by an arrow');

  const recipes = [];
  for (const id of [report.recommendedAction?.recipeId, ...report.groups.flatMap((g) => g.findings)
    .filter((f) => f.category !== 'performance-maintenance').flatMap((f) => f.supportedRepairRecipeIds)]) {
    if (!id || recipes.some((r) => r.id === id)) continue;
    const recipe = await command(bridge, 'repair_recipe', { repoId: branches.id, recipeId: id });
    hasFields(recipe, 'recipe', `repair_recipe ${id}`);
    recipe.steps.forEach((s) => hasFields(s, 'step', `repair_recipe ${id}`));
    recipes.push(recipe);
  }
  // The recipe select by keys: opened by Enter, moved by arrows, chosen by Enter.
  const wanted = recipes.find((r) => r.id === 'deleted-branch-recovery');
  const select = page.getByRole('combobox', { name: 'Repair recipe' });
  await select.waitFor();
  if ((await select.textContent()) !== wanted.title) {
    await select.focus();
    await page.keyboard.press('Enter');
    const option = page.getByRole('option', { name: wanted.title });
    await option.waitFor();
    for (let i = 0; i < recipes.length && !(await option.evaluate((o) => o.hasAttribute('data-highlighted'))); i += 1) {
      await page.keyboard.press('ArrowDown');
    }
    await page.keyboard.press('Enter');
  } else {
    // Open and close it by keys all the same.
    await select.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('option', { name: wanted.title }).waitFor();
    await page.keyboard.press('Escape');
  }
  await until(async () => (await select.textContent()) === wanted.title, 'the recipe chosen');
  const plan = page.getByRole('article', { name: wanted.title });
  await plan.getByText('Preconditions', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'repair-plan');
  const start = plan.getByRole('button', { name: 'Start repair' });
  await start.focus();
  await page.keyboard.press('Enter');
  await until(async () => (await plan.getAttribute('data-phase')) === 'done' || (await plan.getAttribute('data-phase')) === 'failed', 'the repair ended');
  assert.equal(await plan.getAttribute('data-phase'), 'done', await plan.textContent());
  const run = (await command(bridge, 'repair_runs_list', { repoId: branches.id }))[0];
  hasFields(run, 'run', 'repair_runs_list');
  assert.equal(run.recipeId, 'deleted-branch-recovery');
  if (OUTCOME_TITLES[run.result]) await plan.getByText(OUTCOME_TITLES[run.result], { exact: true }).waitFor();
  assert.equal(git(branchesPath, 'rev-parse', 'refs/heads/topic'), topicTip);
  await screenshot(page, SCENARIO, 'repair-done');
  checkReport(await command(bridge, 'health_get', { repoId: branches.id }), 'health_get after the repair');
  await plan.getByRole('button', { name: 'Back to plan' }).click();
  await until(async () => (await page.getByRole('article', { name: wanted.title }).count()) === 0 ||
    (await page.getByRole('article', { name: wanted.title }).getAttribute('data-phase')) === 'plan', 'back to the plan');

  // The palette's "Run health scan" lands on the overview with a new scan: the repaired
  // repository scans healthy.
  const before = (await command(bridge, 'health_last', { repoId: branches.id })).lastScanAt;
  await until(() => Date.now() >= Date.parse(before) + 1000, 'a second since the last scan');
  await page.keyboard.press('Control+2');
  await page.keyboard.press('Control+k');
  const palette = page.getByRole('dialog', { name: 'Command palette' });
  await palette.waitFor();
  await page.keyboard.type('run health scan');
  await selectPaletteItem(page, palette, 'Run health scan');
  await page.keyboard.press('Enter');
  await palette.waitFor({ state: 'detached' });
  await until(async () => (await tab('Overview').getAttribute('aria-selected')) === 'true', 'the doctor on the overview');
  await until(async () => (await command(bridge, 'health_last', { repoId: branches.id })).lastScanAt !== before, 'a new scan stored');
  await until(async () => (await scanButton.textContent()) === 'Run health scan', 'the scan idle again');
  const after = (await command(bridge, 'health_last', { repoId: branches.id })).lastScanAt;
  await hero.locator(`[data-last-scan="${after}"]`).waitFor();
  assert.equal((await command(bridge, 'health_last', { repoId: branches.id })).status, 'healthy');
  await hero.getByText('Healthy', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'palette-scan');

  // The graph's Health overlay: off at first, then the health badge on the HEAD row.
  await page.keyboard.press('Control+3');
  const list = page.getByRole('list', { name: 'Commit graph' });
  await list.waitFor();
  const headRow = list.locator('[data-row-focus]').filter({ has: page.getByText('HEAD', { exact: true }) });
  await headRow.waitFor();
  assert.equal(await headRow.locator('.vnt-commit-health').count(), 0, 'the overlay is off at first');
  // The toolbar's "Overlays" (the graph's column header has the same menu behind its icon).
  await page.getByRole('button', { name: 'Toggle graph overlays' }).filter({ hasText: 'Overlays' }).click();
  await page.getByRole('menuitemcheckbox', { name: 'Health' }).click();
  await page.keyboard.press('Escape');
  await headRow.locator('.vnt-commit-health').getByText('Healthy', { exact: true }).waitFor();
  assert.equal(await list.locator('.vnt-commit-health').count(), 1, 'only the HEAD row');
  await screenshot(page, SCENARIO, 'graph-health');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
