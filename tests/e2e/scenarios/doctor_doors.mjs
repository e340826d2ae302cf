// The doors into the doctor against the real back end: a truncated index opens in Safe Mode with
// the back end's reason and puts the critical dot on the rail, home's attention item opens its
// overview, and the activity centre's "Open in Doctor" and "View in Flight Recorder" after a
// fetch that Git refused over a lock land on their tabs and close it; a push the remote refused
// for being behind offers no doctor, only its advice.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkReport, openDoctorPage } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, fixtureRepo, git, playwrightOrSkip, recentActivity, screenshot, until, writeFile } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_doors';

try {
  const work = join(bridge.root, 'work');
  // A repository whose push the remote refuses later and whose fetch meets a lock, and one with
  // a truncated index.
  const remote = fixtureRepo(work, 'remote.git', { bare: true });
  const pushingPath = fixtureRepo(work, 'pushing');
  git(pushingPath, 'remote', 'add', 'origin', remote);
  git(pushingPath, 'push', '-q', '-u', 'origin', 'main');
  const brokenPath = fixtureRepo(work, 'broken');
  const pushing = await command(bridge, 'catalogue_add', { path: pushingPath });
  const broken = await command(bridge, 'catalogue_add', { path: brokenPath });
  const index = readFileSync(join(brokenPath, '.git', 'index'));
  writeFileSync(join(brokenPath, '.git', 'index'), index.subarray(0, Math.floor(index.length / 2)));
  await command(bridge, 'repository_open', { repoId: pushing.id });

  const { page, errors, nav, doctorButton, tab } = await openDoctorPage(browser, bridge);

  // A truncated index: Safe Mode with the back end's reason; "Overview" in the banner selects
  // the overview. Its critical finding puts the dot on the rail outside the doctor.
  const brokenReport = checkReport(await command(bridge, 'health_get', { repoId: broken.id }), 'health_get broken');
  assert.ok(brokenReport.safeMode && brokenReport.criticalFindings > 0, JSON.stringify(brokenReport));
  await nav((id) => window.__navigation.getState().navigate({ mode: 'doctor', repoId: id, doctorTab: 'findings' }), broken.id);
  const banner = page.getByRole('status').filter({ hasText: 'Repository is open in Safe Mode' });
  await banner.waitFor();
  assert.ok((await banner.textContent()).includes(brokenReport.safeModeReason), await banner.textContent());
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

  // The activity centre: a push refused for being behind is no damage: its advice, no doctor.
  const other = join(work, 'other');
  git(work, 'clone', '-q', remote, other);
  writeFile(other, 'x.txt', 'x\n');
  git(other, 'add', 'x.txt');
  git(other, 'commit', '-q', '-m', 'Add x elsewhere');
  git(other, 'push', '-q', 'origin', 'main');
  writeFile(pushingPath, 'f.txt', 'f\n');
  git(pushingPath, 'add', 'f.txt');
  git(pushingPath, 'commit', '-q', '-m', 'Add f');
  const run = async (requestId, type, intent, parameters) => {
    const preview = await command(bridge, 'operation_plan', { request: { requestId, repositoryId: pushing.id, type, intent, parameters } });
    await command(bridge, 'operation_execute', { request: { operationId: preview.operationId, confirmedAt: new Date().toISOString() } })
      .catch(() => undefined);
    return command(bridge, 'operation_get', { operationId: preview.operationId });
  };
  assert.equal((await run('doctor-push-1', 'push', 'Push main to origin', { remote: 'origin', ref: 'main' })).status, 'failed');
  // A fetch whose remote-tracking ref another process holds locked: Git names the lock.
  const lock = join(pushingPath, '.git', 'refs', 'remotes', 'origin', 'main.lock');
  writeFileSync(lock, '');
  const fetched = await run('doctor-fetch-1', 'fetch', 'Fetch origin', { remote: 'origin' });
  assert.equal(fetched.status, 'failed', JSON.stringify(fetched));
  assert.match(fetched.redactedError, /main\.lock': File exists/, fetched.redactedError);
  await nav((id) => window.__navigation.getState().setActiveRepo(id), pushing.id);
  await page.keyboard.press('Control+2');
  await nav(() => window.__navigation.getState().setActivityOpen(true));
  const sheet = page.getByRole('dialog', { name: 'Activity' });
  await sheet.waitFor();
  const recent = await recentActivity(sheet);
  const refusedPush = recent.getByRole('article', { name: 'Push main to origin' }).first();
  await refusedPush.getByRole('button', { name: 'Show details: Push main to origin' }).click();
  await refusedPush.getByText(/^Fetch the remote, then rebase your branch onto it/).waitFor();
  assert.equal(await refusedPush.getByRole('button', { name: 'Open in Doctor' }).count(), 0, 'a refused push is no damage');
  const locked = recent.getByRole('article', { name: 'Fetch origin' }).first();
  await locked.getByRole('button', { name: 'Show details: Fetch origin' }).click();
  await locked.getByText(/^Another Git process may still be working in this repository/).waitFor();
  await locked.getByRole('button', { name: 'Open in Doctor' }).click();
  await sheet.waitFor({ state: 'detached' });
  await until(async () => (await doctorButton.getAttribute('aria-current')) === 'page' &&
    (await tab('Findings').getAttribute('aria-selected')) === 'true', 'the doctor on Findings');
  await screenshot(page, SCENARIO, 'from-activity');
  // Its "View in Flight Recorder" lands on the flight recorder and closes it too.
  await nav(() => window.__navigation.getState().setActivityOpen(true));
  await sheet.waitFor();
  const lockedAgain = (await recentActivity(sheet)).getByRole('article', { name: 'Fetch origin' }).first();
  if (!(await lockedAgain.getByRole('button', { name: 'View in Flight Recorder' }).count())) {
    await lockedAgain.getByRole('button', { name: 'Show details: Fetch origin' }).click();
  }
  await lockedAgain.getByRole('button', { name: 'View in Flight Recorder' }).click();
  await sheet.waitFor({ state: 'detached' });
  await until(async () => (await tab('Flight Recorder').getAttribute('aria-selected')) === 'true', 'the doctor on the flight recorder');
  await page.getByRole('list', { name: 'Timeline' }).waitFor();
  await screenshot(page, SCENARIO, 'from-activity-flight');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
