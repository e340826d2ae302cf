// The whole interface on a component page, for the doctor's scenarios: the navigation store
// reachable for steps another screen would take, the rail's doctor button and the doctor's tabs.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { APP_WITH_NAVIGATION, command, fixtureRepo, git, openComponent, until } from './harness.mjs';

export async function openDoctorPage(browser, bridge) {
  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
  // Scans and first reads share the machine with other work: the bound of every wait.
  page.setDefaultTimeout(60_000);
  const nav = (script, arg) => page.evaluate(script, arg);
  const rail = page.getByRole('navigation', { name: 'Primary modes' });
  const doctorButton = rail.getByRole('button', { name: /^Doctor/ });
  const tabs = page.getByRole('tablist', { name: 'Doctor' });
  const tab = (name) => tabs.getByRole('tab', { name: new RegExp(`^${name}`) });
  const selected = async (name) => (await tab(name).getAttribute('aria-selected')) === 'true';
  await rail.waitFor();
  await until(async () => (await doctorButton.getAttribute('aria-disabled')) !== 'true', 'the doctor available');
  // Opens a tab for a repository as the doors do, and waits for the page to show it.
  const openTab = async (repoId, doctorTab, name) => {
    await nav(([id, to]) => window.__navigation.getState().navigate({ mode: 'doctor', repoId: id, doctorTab: to }), [repoId, doctorTab]);
    await until(() => selected(name), `the ${name} tab`);
  };
  return { page, errors, nav, rail, doctorButton, tab, selected, openTab };
}

// A check that each answer the page reads has the fields its screens read, so that a field
// cannot go missing from the back end's forms unnoticed: `fields` maps a kind to its names.
export const fieldChecker = (fields) => (value, kind, where) => {
  for (const field of fields[kind]) {
    if (!value || !(field in value)) throw new Error(`${where}: ${kind} lacks "${field}" in ${JSON.stringify(value)}`);
  }
  return value;
};

// The fields the doctor's screens read of a health report and its parts.
const REPORT_FIELDS = {
  report: ['repositoryId', 'status', 'confidence', 'lastScanAt', 'safeMode', 'criticalFindings', 'groups', 'atRiskWork',
    'recoverySources', 'capsuleStatus'],
  capsuleStatus: ['count', 'totalSizeBytes'],
  group: ['id', 'rootCause', 'severity', 'findings'],
  finding: ['id', 'category', 'severity', 'confidence', 'status', 'title', 'summary', 'evidence', 'likelyRootCause', 'impact',
    'atRiskData', 'recoverySources', 'supportedRepairRecipeIds', 'manualAlternatives'],
  evidence: ['id', 'label', 'value', 'rawAvailable'],
  source: ['source', 'available'],
};
const reportFields = fieldChecker(REPORT_FIELDS);

// A health report with every field the screens read, down to each finding's evidence.
export function checkReport(report, where) {
  reportFields(report, 'report', where);
  reportFields(report.capsuleStatus, 'capsuleStatus', where);
  report.recoverySources.forEach((s) => reportFields(s, 'source', where));
  for (const group of report.groups) {
    reportFields(group, 'group', where);
    for (const finding of group.findings) {
      reportFields(finding, 'finding', where);
      finding.evidence.forEach((e) => reportFields(e, 'evidence', where));
      finding.recoverySources.forEach((s) => reportFields(s, 'source', where));
    }
  }
  return report;
}

export const findingTitled = (report, title) => report.groups.flatMap((g) => g.findings).find((f) => f.title === title);

// "Run health scan" on the overview: a new scan stored, its report shown and the button idle.
export function overviewScanner(page, bridge) {
  const scanButton = page.getByRole('button', { name: /^(Run health scan|Scanning…)$/ });
  const hero = page.getByRole('region', { name: 'Repository health' });
  const lastScan = async (repoId) => (await command(bridge, 'health_last', { repoId }))?.lastScanAt ?? null;
  const scan = async (repoId) => {
    const before = await lastScan(repoId);
    // A scan's time is kept to the second: the next one is told apart only in a later second.
    if (before) await until(() => Date.now() >= Date.parse(before) + 1000, 'a second since the last scan');
    await scanButton.click();
    const failed = page.getByRole('alert').filter({ hasText: 'The health scan did not complete' });
    await until(async () => (await lastScan(repoId)) !== before || (await failed.count()) > 0, 'a new scan stored');
    if (await failed.count()) throw new Error(await failed.first().textContent());
    await until(async () => (await scanButton.textContent()) === 'Run health scan' && (await scanButton.getAttribute('aria-busy')) === null,
      'the scan and its reload ended');
    // Ended, it shows the newest report stored: the doctor's own read as it opened, which may
    // scan too and store its report beside this one, never has the last word.
    await hero.locator(`[data-last-scan="${await lastScan(repoId)}"]`).waitFor();
    // Busy, the button kept the focus the click gave it: a keyboard user goes on from there.
    assert.equal(await scanButton.evaluate((b) => b === document.activeElement), true, 'the focus kept on the scan button');
  };
  return { scan, scanButton, hero };
}

// The repository of the recovery tabs: three commits, the last of them ("Fix(parser): Handle
// empty input!") to be dropped by a reset; its commits' ids and its catalogue entry.
export async function rescueRepository(bridge) {
  const path = fixtureRepo(join(bridge.root, 'work'), 'rescue', { commits: [
    { path: 'README.md', text: 'hello\n', message: 'Initial commit' },
    { path: 'a.txt', text: 'a\n', message: 'Add a' },
    { path: 'parser.txt', text: 'parse\n', message: 'Fix(parser): Handle empty input!' }] });
  git(path, 'config', 'user.name', 'Ada Tester');
  git(path, 'config', 'user.email', 'ada@example.test');
  const initial = git(path, 'rev-parse', 'HEAD~2');
  const addA = git(path, 'rev-parse', 'HEAD~1');
  const dropped = git(path, 'rev-parse', 'HEAD');
  const repository = await command(bridge, 'catalogue_add', { path });
  // The state the flight recorder compares the next read with.
  await command(bridge, 'repository_status', { repoId: repository.id });
  // A reset made outside drops the last commit; the next status read records the outside change.
  const dropOutside = async () => {
    git(path, 'reset', '-q', '--hard', 'HEAD~1');
    await command(bridge, 'repository_status', { repoId: repository.id });
  };
  return { path, initial, addA, dropped, repository, dropOutside };
}
