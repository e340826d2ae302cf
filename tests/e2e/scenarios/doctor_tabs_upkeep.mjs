// The doctor's upkeep tabs against the real back end on a repository made with real Git: a
// maintenance task run on the healthy repository, the repair history after a repair of a branch
// deleted outside, and the plain and technical reports and the support bundle written with path
// redaction.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { basename, join, relative } from 'node:path';
import { fieldChecker, openDoctorPage } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, playwrightOrSkip, queueDialog, screenshot, until, writeFile } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_tabs';

const hasFields = fieldChecker({
  task: ['id', 'title', 'description', 'requiresHealthyRepo', 'destructivePotential', 'requiresCheckpoint'],
  run: ['id', 'recipeId', 'recipeVersion', 'result', 'startedAt', 'remainingFindingIds'],
});

try {
  const work = join(bridge.root, 'work');
  // A repository whose branch was deleted outside and repaired by its recipe, healthy after.
  const path = fixtureRepo(work, 'upkeep');
  git(path, 'config', 'user.name', 'Ada Tester');
  git(path, 'config', 'user.email', 'ada@example.test');
  git(path, 'checkout', '-q', '-b', 'topic');
  writeFile(path, 'topic.txt', 'topic\n');
  git(path, 'add', 'topic.txt');
  git(path, 'commit', '-q', '-m', 'Topic work');
  git(path, 'checkout', '-q', 'main');
  const repository = await command(bridge, 'catalogue_add', { path });
  await command(bridge, 'repository_status', { repoId: repository.id });
  git(path, 'branch', '-D', 'topic');
  await command(bridge, 'repository_status', { repoId: repository.id });
  const damaged = await command(bridge, 'doctor_scan', { repoId: repository.id, deep: false });
  const group = damaged.groups.find((g) => g.findings.some((f) => f.supportedRepairRecipeIds.includes('deleted-branch-recovery')));
  assert.ok(group, JSON.stringify(damaged));
  const run = hasFields(await command(bridge, 'repair_run', { repoId: repository.id, findingGroupId: group.id, recipeId: 'deleted-branch-recovery' }),
    'run', 'repair_run');
  const healthy = await command(bridge, 'doctor_scan', { repoId: repository.id, deep: false });
  assert.equal(healthy.status, 'healthy', JSON.stringify(healthy));

  const { page, errors, tab, openTab } = await openDoctorPage(browser, bridge);
  await openTab(repository.id, 'performance', 'Performance & maintenance');

  // Maintenance on the healthy repository: a listed task runs, shows its outcome, and the list
  // is read again.
  const maintenance = page.getByRole('region', { name: 'Performance & maintenance' });
  await maintenance.getByText('Maintenance is separate from repair', { exact: true }).waitFor();
  const tasks = await command(bridge, 'maintenance_list', { repoId: repository.id });
  tasks.forEach((task) => hasFields(task, 'task', 'maintenance_list'));
  assert.ok(tasks.length > 0, 'a fresh repository has maintenance to do');
  const chosen = tasks.find((task) => task.id === 'maint-commit-graph') ?? tasks[0];
  const taskCard = maintenance.getByRole('listitem', { name: chosen.title });
  await taskCard.waitFor();
  await screenshot(page, SCENARIO, 'maintenance');
  const runButton = taskCard.getByRole('button', { name: 'Run maintenance…' });
  assert.equal(await runButton.getAttribute('aria-disabled'), null, 'runs on a healthy repository');
  const before = (await command(bridge, 'operation_list', { repoId: repository.id })).length;
  await runButton.click();
  await taskCard.getByText(/^Completed and verified( in .+)?\. A checkpoint was captured first\.$/).waitFor();
  const operations = await command(bridge, 'operation_list', { repoId: repository.id });
  assert.ok(operations.length > before && operations[0].status === 'succeeded', JSON.stringify(operations[0]));
  assert.equal(await taskCard.getByRole('button', { name: 'Run maintenance…' }).isDisabled(), true, 'a succeeded task stays disabled');
  await until(async () => (await maintenance.locator('.vnt-doctor-skeleton').count()) === 0, 'the task list read again');
  await screenshot(page, SCENARIO, 'maintenance-done');

  // Repair history: the run with its recipe's title and result.
  await tab('Repair history').click();
  const history = page.getByRole('region', { name: 'Repair history' });
  const runs = await command(bridge, 'repair_runs_list', { repoId: repository.id });
  runs.forEach((r) => hasFields(r, 'run', 'repair_runs_list'));
  assert.ok(runs.some((r) => r.id === run.id));
  const recipe = await command(bridge, 'repair_recipe', { recipeId: 'deleted-branch-recovery' });
  const RESULTS = { 'verified-healthy': 'Verified healthy', partial: 'Partial', failed: 'Failed', 'rolled-back': 'Rolled back', 'in-progress': 'In progress' };
  const runCard = history.locator(`[data-run-id="${run.id}"]`);
  await runCard.getByText(recipe.title, { exact: true }).waitFor();
  await runCard.getByText(RESULTS[run.result], { exact: true }).waitFor();
  await runCard.getByText('deleted-branch-recovery', { exact: true }).waitFor();
  assert.equal(await runCard.getByText('Undone', { exact: true }).count(), 0, 'a repair not undone reads as its result alone');
  await screenshot(page, SCENARIO, 'repair-history');

  // The repair undone through its checkpoint: its run keeps the result it verified and says the
  // repository no longer has it.
  const repairOperation = (await command(bridge, 'operation_list', { repoId: repository.id })).find((op) => op.id === run.operationId);
  assert.ok(repairOperation?.checkpointId, JSON.stringify(repairOperation));
  await command(bridge, 'operation_restore', {
    request: { repositoryId: repository.id, checkpointId: repairOperation.checkpointId, domains: ['complete'] } });
  const [undone] = (await command(bridge, 'repair_runs_list', { repoId: repository.id })).filter((r) => r.id === run.id);
  assert.equal(undone.undone?.checkpointId, repairOperation.checkpointId, JSON.stringify(undone));
  await tab('Overview').click();
  await tab('Repair history').click();
  await runCard.getByText('Undone', { exact: true }).waitFor();
  await runCard.getByText(RESULTS[run.result], { exact: true }).waitFor();
  await runCard.getByText(new RegExp(`^Undone at .+: restored from its checkpoint ${repairOperation.checkpointId}\\.$`)).waitFor();
  await screenshot(page, SCENARIO, 'repair-history-undone');

  // Export with path redaction: both reports and the support bundle written where the answers
  // say, without the repository's absolute path.
  await tab('Export report').click();
  const exporter = page.getByRole('region', { name: 'Export report' });
  const redact = exporter.getByRole('switch', { name: 'Also redact path components (reports and support bundle)' });
  assert.equal(await redact.getAttribute('aria-checked'), 'false');
  await redact.focus();
  await page.keyboard.press('Space');
  await until(async () => (await redact.getAttribute('aria-checked')) === 'true', 'redaction on');
  const shown = exporter.locator('[data-export-path]');
  let previous = null;
  for (const [name, shot] of [['Export plain report', 'export-plain'], ['Export technical report', 'export-technical']]) {
    await exporter.getByRole('button', { name }).click();
    await until(async () => (await shown.count()) === 1 && (await shown.textContent()) !== previous
      && (await exporter.getByRole('button', { name }).getAttribute('aria-busy')) === null, `${name} written`);
    const written = await shown.textContent();
    // The sentence names the file; its whole path stands once, beneath it.
    await exporter.getByText(`Exported ${basename(written)}`, { exact: true }).waitFor();
    assert.equal(await exporter.getByText(written, { exact: true }).count(), 1, 'the path is shown once');
    assert.ok(existsSync(written), written);
    const text = readFileSync(written, 'utf8');
    assert.ok(text.length > 0, written);
    assert.ok(!text.includes(path), `${name}: the repository's path is redacted`);
    previous = written;
    await screenshot(page, SCENARIO, shot);
  }

  // A folder the person chooses: the report is written there, and the page says where.
  const reports = join(bridge.root, 'reports');
  mkdirSync(reports);
  await queueDialog(bridge, reports);
  await exporter.getByRole('button', { name: 'Choose folder…' }).click();
  await exporter.getByText(reports, { exact: true }).waitFor();
  // The sentence and its folder stand apart, as the switch and its label do: set side by side
  // with no space they read "written to/tmp/…".
  const apart = async (first, second) => (await first.boundingBox()).x + (await first.boundingBox()).width + 4 <= (await second.boundingBox()).x;
  assert.ok(await apart(exporter.getByText('Reports are written to', { exact: true }), exporter.getByText(reports, { exact: true })),
    'the destination apart from its sentence');
  assert.ok(await apart(redact, exporter.getByText('Also redact path components (reports and support bundle)', { exact: true })),
    'the switch apart from its label');
  await exporter.getByRole('button', { name: 'Export plain report' }).click();
  await until(async () => ((await shown.textContent()) ?? '').startsWith(`${reports}/`), 'the report written in the chosen folder');
  const there = await shown.textContent();
  assert.ok(existsSync(there) && !readFileSync(there, 'utf8').includes(path), there);
  await screenshot(page, SCENARIO, 'export-chosen-folder');
  await assert.rejects(command(bridge, 'doctor_export', { repoId: repository.id, kind: 'plain', redactPaths: false, folder: 'reports' }),
    /absolute path/, 'a folder not given by its absolute path is refused');
  await exporter.getByRole('button', { name: "Use Vantorel's folder" }).click();
  previous = there;

  // The support bundle by keys: its folder holds exactly the manifest's files, as many as the
  // page says, with the redaction count the page shows, and none names the repository's folder.
  const bundleButton = exporter.getByRole('button', { name: 'Export support bundle' });
  assert.equal(await bundleButton.getAttribute('aria-disabled'), null, 'the bundle is served');
  await bundleButton.focus();
  await page.keyboard.press('Enter');
  await until(async () => (await shown.count()) === 1 && (await shown.textContent()) !== previous
    && (await bundleButton.getAttribute('aria-busy')) === null, 'support bundle written');
  const folder = await shown.textContent();
  const manifest = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8'));
  const written = readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile()).map((entry) => relative(folder, join(entry.parentPath ?? entry.path, entry.name))).sort();
  assert.deepEqual(written, [...manifest.files, 'manifest.json'].sort());
  assert.equal(manifest.pathsRedacted, true);
  await exporter.getByText(`Support bundle exported with ${written.length} files; ${manifest.redactions} secret-shaped values were redacted.`,
    { exact: true }).waitFor();
  for (const name of written) {
    assert.ok(!readFileSync(join(folder, name), 'utf8').includes(path), `${name}: the repository's path is redacted`);
  }
  assert.ok(written.includes('doctor-report.json') && written.some((name) => name.startsWith('logs/vantorel-')), written.join(', '));
  await screenshot(page, SCENARIO, 'export-bundle');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
