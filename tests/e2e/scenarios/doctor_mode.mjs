// Doctor mode against the real back end on repositories damaged with real Git: a stale
// index.lock found by a scan and read with its evidence (the raw value only in expert mode); a
// branch deleted outside the application, offered and repaired through its plan; a truncated
// index in Safe Mode; the Git runtime card against `git --version`; and the doors: the activity
// centre's "Open in Doctor" and "View in Flight Recorder" after a refused push, the palette's
// scan, the rail's dot and the graph's Health overlay. Every answer the page reads is read here
// too, so that a field the screens read cannot go missing from the back end's forms unnoticed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fieldChecker, openDoctorPage } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, playwrightOrSkip, screenshot, selectPaletteItem, until, writeFile } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_mode';

// The fields the doctor's screens read of each answer.
const FIELDS = {
  report: ['repositoryId', 'status', 'confidence', 'lastScanAt', 'safeMode', 'criticalFindings', 'groups', 'atRiskWork',
    'recoverySources', 'capsuleStatus'],
  capsuleStatus: ['count', 'totalSizeBytes'],
  group: ['id', 'rootCause', 'severity', 'findings'],
  finding: ['id', 'category', 'severity', 'confidence', 'status', 'title', 'summary', 'evidence', 'likelyRootCause', 'impact',
    'atRiskData', 'recoverySources', 'supportedRepairRecipeIds', 'manualAlternatives'],
  evidence: ['id', 'label', 'value', 'rawAvailable'],
  source: ['source', 'available'],
  recipe: ['id', 'version', 'title', 'summary', 'requiredConfidence', 'preconditions', 'requiredRecoverySources', 'checkpointPolicy',
    'simulationStrategy', 'steps', 'postconditions', 'rollbackSteps', 'knownLimitations'],
  step: ['sequence', 'stepType', 'status'],
  run: ['id', 'findingGroupId', 'recipeId', 'operationId', 'result', 'remainingFindingIds'],
};
const hasFields = fieldChecker(FIELDS);
function checkReport(report, where) {
  hasFields(report, 'report', where);
  hasFields(report.capsuleStatus, 'capsuleStatus', where);
  report.recoverySources.forEach((s) => hasFields(s, 'source', where));
  for (const group of report.groups) {
    hasFields(group, 'group', where);
    for (const finding of group.findings) {
      hasFields(finding, 'finding', where);
      finding.evidence.forEach((e) => hasFields(e, 'evidence', where));
      finding.recoverySources.forEach((s) => hasFields(s, 'source', where));
    }
  }
  return report;
}
const findingTitled = (report, title) => report.groups.flatMap((g) => g.findings).find((f) => f.title === title);

const OUTCOME_TITLES = {
  'verified-healthy': 'Repair verified: repository is healthy',
  partial: 'Repair partially complete: some findings remain',
  'rolled-back': 'Rolled back',
  failed: 'Repair did not complete',
};

try {
  const work = join(bridge.root, 'work');
  // A stale lock: an index.lock two minutes old.
  const lockedPath = fixtureRepo(work, 'locked');
  const lock = join(lockedPath, '.git', 'index.lock');
  writeFileSync(lock, '');
  const aged = new Date(Date.now() - 120_000);
  utimesSync(lock, aged, aged);
  // A branch deleted outside the application, with a remote the push is refused by later.
  const remote = fixtureRepo(work, 'remote.git', { bare: true });
  const branchesPath = fixtureRepo(work, 'branches');
  git(branchesPath, 'remote', 'add', 'origin', remote);
  git(branchesPath, 'push', '-q', '-u', 'origin', 'main');
  git(branchesPath, 'checkout', '-q', '-b', 'topic');
  writeFile(branchesPath, 'topic.txt', 'topic\n');
  git(branchesPath, 'add', 'topic.txt');
  git(branchesPath, 'commit', '-q', '-m', 'Topic work');
  const topicTip = git(branchesPath, 'rev-parse', 'topic');
  git(branchesPath, 'checkout', '-q', 'main');
  // A truncated index.
  const brokenPath = fixtureRepo(work, 'broken');

  const locked = await command(bridge, 'catalogue_add', { path: lockedPath });
  const branches = await command(bridge, 'catalogue_add', { path: branchesPath });
  const broken = await command(bridge, 'catalogue_add', { path: brokenPath });
  await command(bridge, 'repository_status', { repoId: branches.id });
  const index = readFileSync(join(brokenPath, '.git', 'index'));
  writeFileSync(join(brokenPath, '.git', 'index'), index.subarray(0, Math.floor(index.length / 2)));
  // Opened as the page opens a repository it adds, so each is watched from here on; the
  // locked one last, which makes it the one the page starts on.
  for (const added of [branches, locked]) await command(bridge, 'repository_open', { repoId: added.id });

  const { page, errors, nav, doctorButton, tab } = await openDoctorPage(browser, bridge);
  const scanButton = page.getByRole('button', { name: /^(Run health scan|Scanning…)$/ });
  const hero = page.getByRole('region', { name: 'Repository health' });
  const runtimeCard = page.getByRole('region', { name: 'Git runtime' });
  // "Run health scan" on the overview: a new scan stored, its report read and the button idle.
  const lastScan = async (repoId) => (await command(bridge, 'health_last', { repoId }))?.lastScanAt ?? null;
  const scan = async (repoId) => {
    const before = await lastScan(repoId);
    // A scan's time is kept to the second: the next one is told apart only in a later second.
    if (before) await until(() => Date.now() >= Date.parse(before) + 1000, 'a second since the last scan');
    await scanButton.click();
    const failed = page.getByRole('alert').filter({ hasText: 'The health scan did not complete' });
    await until(async () => (await lastScan(repoId)) !== before || (await failed.count()) > 0, 'a new scan stored');
    assert.equal(await failed.count(), 0, await failed.first().textContent().catch(() => ''));
    await hero.locator(`[data-last-scan="${await lastScan(repoId)}"]`).waitFor();
    await until(async () => (await scanButton.textContent()) === 'Run health scan' && (await scanButton.getAttribute('aria-busy')) === null,
      'the scan and its reload ended');
  };

  // Ctrl+5 opens the doctor on the overview of the active repository.
  await page.keyboard.press('Control+5');
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page', 'doctor is the mode');
  await hero.waitFor();
  assert.equal(await tab('Overview').getAttribute('aria-selected'), 'true');
  for (const name of ['Recovery Capsules', 'Lost Work', 'Flight Recorder', 'Performance & maintenance', 'Credentials & remotes',
    'Repair history', 'Export report']) {
    assert.equal(await tab(name).isDisabled(), false, name);
  }

  // The Git runtime card: the version `git --version` prints and the path the environment gives.
  const environment = await command(bridge, 'environment_get');
  const version = execFileSync('git', ['--version'], { encoding: 'utf8' }).trim().replace(/^git version /, '');
  assert.equal(environment.selectedGitRuntime.version, version);
  await runtimeCard.getByText(version, { exact: true }).waitFor();
  await runtimeCard.getByText(environment.selectedGitRuntime.path, { exact: true }).waitFor();
  await runtimeCard.getByText(environment.selectedGitRuntime.source === 'bundled' ? 'Bundled with Vantorel' : 'Installed on this computer', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'overview');

  // The scan finds the lock. It counts as stale only while no git process runs anywhere on the
  // machine, which other work on a shared machine keeps breaking; then the back end reports it
  // as present and held. Either form is read the same way below.
  const STALE = 'Stale lock file: index.lock';
  const HELD = 'Lock file present: index.lock';
  await scan(locked.id);
  let report = checkReport(await command(bridge, 'health_get', { repoId: locked.id }), 'health_get locked');
  const stale = findingTitled(report, STALE) ?? findingTitled(report, HELD);
  assert.ok(stale, JSON.stringify(report));
  await tab('Findings').click();
  const staleCard = page.getByRole('article', { name: stale.title });
  await staleCard.waitFor();
  for (const item of stale.evidence) await staleCard.getByText(item.value, { exact: true }).first().waitFor();
  const raw = staleCard.getByRole('group', { name: 'Raw value (expert layer, local only)' });
  assert.equal(await raw.count(), 0, 'no raw box outside expert mode');
  await screenshot(page, SCENARIO, 'findings');
  const rawItems = stale.evidence.filter((e) => e.rawAvailable).length;
  await nav(() => window.__navigation.getState().toggleExpertMode());
  await until(async () => (await raw.count()) === rawItems, 'the raw boxes in expert mode');
  assert.ok(rawItems > 0, 'the lock has raw evidence');
  await screenshot(page, SCENARIO, 'findings-expert');
  await nav(() => window.__navigation.getState().toggleExpertMode());
  await until(async () => (await raw.count()) === 0, 'the raw boxes gone again');

  // The deleted branch: the status read's reconciliation records it, the scan finds it and the
  // repair plan brings it back.
  git(branchesPath, 'branch', '-D', 'topic');
  await command(bridge, 'repository_status', { repoId: branches.id });
  await until(async () => (await command(bridge, 'flight_list', { repoId: branches.id, limit: 200 }))
    .some((e) => e.title === 'Branch deleted: topic'), 'the deletion recorded');
  await nav((id) => window.__navigation.getState().setActiveRepo(id), branches.id);
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page', 'still the doctor');
  await tab('Overview').click();
  await scan(branches.id);
  report = checkReport(await command(bridge, 'health_get', { repoId: branches.id }), 'health_get branches');
  const deleted = findingTitled(report, 'Branch deleted: topic');
  assert.ok(deleted?.supportedRepairRecipeIds.includes('deleted-branch-recovery'), JSON.stringify(report));

  // Keyboard: the tab row by arrows, Home and End; the group by Enter; the recipe select by keys.
  await tab('Overview').focus();
  await page.keyboard.press('ArrowRight');
  await until(async () => (await tab('Findings').getAttribute('aria-selected')) === 'true', 'Findings by ArrowRight');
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
  await page.keyboard.press('End');
  await until(async () => (await tab('Export report').getAttribute('aria-selected')) === 'true', 'End reaches the last tab');
  await page.keyboard.press('Home');
  await until(async () => (await tab('Overview').getAttribute('aria-selected')) === 'true', 'Home reaches the overview');
  await page.keyboard.press('ArrowRight');
  await until(async () => (await tab('Findings').getAttribute('aria-selected')) === 'true', 'Findings by an arrow');
  await page.keyboard.press('ArrowRight');
  await until(async () => (await tab('Repair plans').getAttribute('aria-selected')) === 'true', 'Repair plans by arrows');

  const recipes = [];
  for (const id of [report.recommendedAction?.recipeId, ...report.groups.flatMap((g) => g.findings)
    .filter((f) => f.category !== 'performance-maintenance').flatMap((f) => f.supportedRepairRecipeIds)]) {
    if (!id || recipes.some((r) => r.id === id)) continue;
    const recipe = await command(bridge, 'repair_recipe', { repoId: branches.id, recipeId: id });
    hasFields(recipe, 'recipe', `repair_recipe ${id}`);
    recipe.steps.forEach((s) => hasFields(s, 'step', `repair_recipe ${id}`));
    recipes.push(recipe);
  }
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

  // A truncated index: Safe Mode with the back end's reason; "Overview" in the banner selects
  // the overview. Its critical finding puts the dot on the rail outside the doctor.
  const brokenReport = checkReport(await command(bridge, 'health_get', { repoId: broken.id }), 'health_get broken');
  assert.ok(brokenReport.safeMode && brokenReport.criticalFindings > 0, JSON.stringify(brokenReport));
  await nav((id) => window.__navigation.getState().setActiveRepo(id), broken.id);
  const banner = page.getByRole('status').filter({ hasText: 'Repository is open in Safe Mode' });
  await banner.waitFor();
  assert.ok((await banner.textContent()).includes(brokenReport.safeModeReason), await banner.textContent());
  await tab('Findings').click();
  await banner.getByRole('button', { name: 'Overview' }).click();
  await until(async () => (await tab('Overview').getAttribute('aria-selected')) === 'true', 'the banner selects the overview');
  await screenshot(page, SCENARIO, 'safe-mode');
  const dot = doctorButton.getByRole('img', { name: 'Critical finding' });
  assert.equal(await dot.count(), 0, 'no dot while the doctor is the mode');
  await page.keyboard.press('Control+1');
  await dot.waitFor();
  await screenshot(page, SCENARIO, 'rail-dot');
  // Home's attention item of that repository opens its overview.
  await nav(() => window.__navigation.getState().setDoctorTab('findings'));
  await page.locator('.vnt-home-attention-item').filter({ hasText: 'broken' }).getByRole('button', { name: 'Open Doctor' }).first().click();
  await dot.waitFor({ state: 'detached' });
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page' &&
    (await tab('Overview').getAttribute('aria-selected')) === 'true', 'home opens the overview');
  assert.equal(await nav(() => window.__navigation.getState().activeRepoId), broken.id);

  // The activity centre: a refused push's "Open in Doctor" lands on Findings and closes it.
  const other = join(work, 'other');
  git(work, 'clone', '-q', remote, other);
  writeFile(other, 'x.txt', 'x\n');
  git(other, 'add', 'x.txt');
  git(other, 'commit', '-q', '-m', 'Add x elsewhere');
  git(other, 'push', '-q', 'origin', 'main');
  writeFile(branchesPath, 'f.txt', 'f\n');
  git(branchesPath, 'add', 'f.txt');
  git(branchesPath, 'commit', '-q', '-m', 'Add f');
  const preview = await command(bridge, 'operation_plan', { request: { requestId: 'doctor-push-1', repositoryId: branches.id, type: 'push',
    intent: 'Push main to origin', parameters: { remote: 'origin', ref: 'main' } } });
  await command(bridge, 'operation_execute', { request: { operationId: preview.operationId, confirmedAt: new Date().toISOString() } })
    .catch(() => undefined);
  assert.equal((await command(bridge, 'operation_get', { operationId: preview.operationId })).status, 'failed');
  await nav((id) => window.__navigation.getState().setActiveRepo(id), branches.id);
  await page.keyboard.press('Control+2');
  await nav(() => window.__navigation.getState().setActivityOpen(true));
  const sheet = page.getByRole('dialog', { name: 'Activity' });
  await sheet.waitFor();
  const refused = sheet.getByRole('region', { name: 'Recent' }).getByRole('article', { name: 'Push main to origin' }).first();
  await refused.getByRole('button', { name: 'Show details: Push main to origin' }).click();
  await refused.getByRole('button', { name: 'Open in Doctor' }).click();
  await sheet.waitFor({ state: 'detached' });
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page' &&
    (await tab('Findings').getAttribute('aria-selected')) === 'true', 'the doctor on Findings');
  await screenshot(page, SCENARIO, 'from-activity');
  // Its "View in Flight Recorder" lands on the flight recorder and closes it too.
  await nav(() => window.__navigation.getState().setActivityOpen(true));
  await sheet.waitFor();
  const refusedAgain = sheet.getByRole('region', { name: 'Recent' }).getByRole('article', { name: 'Push main to origin' }).first();
  if (!(await refusedAgain.getByRole('button', { name: 'View in Flight Recorder' }).count())) {
    await refusedAgain.getByRole('button', { name: 'Show details: Push main to origin' }).click();
  }
  await refusedAgain.getByRole('button', { name: 'View in Flight Recorder' }).click();
  await sheet.waitFor({ state: 'detached' });
  await until(async () => (await tab('Flight Recorder').getAttribute('aria-selected')) === 'true', 'the doctor on the flight recorder');
  await page.getByRole('list', { name: 'Timeline' }).waitFor();
  await screenshot(page, SCENARIO, 'from-activity-flight');

  // The palette's "Run health scan" lands on the overview with a new scan.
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
  const after = (await command(bridge, 'health_last', { repoId: branches.id })).lastScanAt;
  await hero.locator(`[data-last-scan="${after}"]`).waitFor();
  await until(async () => (await scanButton.textContent()) === 'Run health scan', 'the scan idle again');
  // The repaired repository scans healthy.
  assert.equal((await command(bridge, 'health_last', { repoId: branches.id })).status, 'healthy');
  await hero.getByText('Healthy', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'palette-scan');

  // The graph's Health overlay: off at first, then the health badge on the HEAD row.
  const healthText = { healthy: 'Healthy', attention: 'Attention', damaged: 'Damaged', 'recovery-required': 'Recovery required', unknown: 'Unknown' };
  const status = (await command(bridge, 'health_last', { repoId: branches.id })).status;
  await page.keyboard.press('Control+3');
  const list = page.getByRole('list', { name: 'Commit graph' });
  await list.waitFor();
  const headRow = list.locator('[data-row-focus]').filter({ has: page.getByText('HEAD', { exact: true }) });
  await headRow.waitFor();
  assert.equal(await headRow.locator('.vnt-commit-health').count(), 0, 'the overlay is off at first');
  await page.getByRole('button', { name: 'Toggle graph overlays' }).click();
  await page.getByRole('menuitemcheckbox', { name: 'Health' }).click();
  await page.keyboard.press('Escape');
  await headRow.locator('.vnt-commit-health').getByText(healthText[status], { exact: true }).waitFor();
  assert.equal(await list.locator('.vnt-commit-health').count(), 1, 'only the HEAD row');
  await screenshot(page, SCENARIO, 'graph-health');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
