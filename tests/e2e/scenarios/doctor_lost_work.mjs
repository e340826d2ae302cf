// Lost work against the real back end on a repository made with real Git: a commit dropped by
// a reset made outside is listed with its subject and rank, the deep scan walks the object
// database, and the commit is recovered to a new branch through the preview.
import assert from 'node:assert/strict';
import { fieldChecker, openDoctorPage, rescueRepository } from '../doctor_page.mjs';
import { CHROMIUM, bridgeForTest, command, git, playwrightOrSkip, screenshot, until } from '../harness.mjs';
import { confirmUntil } from '../preview_steps.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'doctor_tabs';

const hasFields = fieldChecker({
  candidate: ['id', 'oid', 'subject', 'author', 'committedAt', 'lostAt', 'sources', 'changedFiles', 'additions', 'deletions', 'rankReasons',
    'reachableFrom'],
});

try {
  const { path, dropped, repository, dropOutside } = await rescueRepository(bridge);
  await dropOutside();
  const { page, errors, openTab } = await openDoctorPage(browser, bridge);

  // The dropped commit is listed with its subject and rank.
  await openTab(repository.id, 'lost-work', 'Lost Work');
  const lostWork = page.getByRole('region', { name: 'Lost Work' });
  const candidates = await command(bridge, 'lostwork_list', { repoId: repository.id, deep: false });
  candidates.forEach((c) => hasFields(c, 'candidate', 'lostwork_list'));
  assert.ok(candidates.some((c) => c.oid === dropped), JSON.stringify(candidates));
  const candidate = lostWork.getByRole('listitem', { name: 'Fix(parser): Handle empty input!' });
  await candidate.waitFor();
  await candidate.getByText(/^Rank \d+$/).waitFor();
  // The deep scan is a pressed button; its line says what it walks.
  const deep = lostWork.getByRole('button', { name: 'Deep scan' });
  await deep.focus();
  await page.keyboard.press('Space');
  await until(async () => (await deep.getAttribute('aria-pressed')) === 'true', 'the deep scan on');
  await lostWork.getByText(/^Deep scan on: git fsck walks the object database/).waitFor();
  await candidate.waitFor();
  await until(async () => (await deep.getAttribute('aria-busy')) === null, 'the deep list read');
  await screenshot(page, SCENARIO, 'lost-work');
  await candidate.getByRole('button', { name: 'Preview' }).click();
  assert.equal(await candidate.getByRole('button', { name: 'Preview' }).getAttribute('aria-expanded'), 'true');
  await candidate.getByRole('button', { name: 'Recover to a new branch' }).click();
  const recovered = () => git(path, 'branch', '--list', 'recover/*', '--format=%(refname:short) %(objectname)');
  await confirmUntil(page, async () => recovered() !== '', 'the recovery branch made',
    () => screenshot(page, SCENARIO, 'lost-work-preview'));
  assert.equal(recovered(), `recover/handle-empty-input ${dropped}`);
  await screenshot(page, SCENARIO, 'lost-work-recovered');

  assert.deepEqual(errors, []);
} finally {
  await browser.close();
  await bridge.stop();
}
