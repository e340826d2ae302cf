// Review → Pull requests against the real back end, the provider being the provider fake of
// vnt_fake_services (GitHub's hosts sent to it, its CA trusted), a token connection kept in a
// keyring of the run's own: a repository not linked says so and its button opens the
// repository settings on Remotes; linked through `provider_repository_link`, the fake's open,
// draft and merged requests list under their filters with their counts and check summaries; a
// request's detail shows its checks with durations, reviewers, the conversation with its
// suggestion and file place, and the merge cards (a blocking policy stored in app.db, the
// conflict, the changes requested, the failing check); a check on another host is refused with
// the open-failed text; closing gives the focus back to the row. A second repository whose
// provider answers 401 asks to reconnect, and with the provider's port closed says it is
// unreachable, while the first one shows its cached list. Filters, rows, the split handle and
// "Close" by keyboard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { APP_WITH_NAVIGATION, command, openComponent, screenshot, until } from '../harness.mjs';
import {
  json, providerRepo, scriptGithubComments, scriptGithubPulls, scriptGithubRepository, scriptGithubUser, startProviderWorld,
} from '../provider_world.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'pull_requests';
const FOREIGN_CHECK = 'https://ci.elsewhere.test/runs/12';

const { browser, fakes, bridge } = await startProviderWorld(bridgeProgram);

const PULLS = [
  { number: 1, title: 'Add the login screen', commits: 4, mergeable: false, mergeableState: 'dirty', labels: ['ui'],
    reviews: [['ann', 'CHANGES_REQUESTED'], ['bob', 'APPROVED']],
    checks: [{ name: 'build', conclusion: 'success', seconds: 125 }, { name: 'lint', conclusion: 'failure', seconds: 45, url: FOREIGN_CHECK },
      { name: 'deploy preview' }] },
  { number: 2, title: 'Draft: new settings page', draft: true, checks: [{ name: 'build', conclusion: 'success', seconds: 30 }] },
  { number: 3, title: 'Speed up the cache', state: 'merged', checks: [] },
];

try {
  const work = join(bridge.root, 'work');
  const app = await command(bridge, 'catalogue_add', { path: providerRepo(work, 'app') });
  const tools = await command(bridge, 'catalogue_add', { path: providerRepo(work, 'tools') });
  // A blocking policy of this machine, as the policy engine stores it.
  const database = join(bridge.root, 'data', 'dev.vantorel.app', 'vantorel', 'app.db');
  execFileSync('sqlite3', [database, "INSERT INTO local_policies (id, scope, scope_target, name, document_json, locked, source, created_at, updated_at) "
    + "VALUES ('lp-1', 'repository', '', 'Sign commits', '{\"rules\":[{\"id\":\"require-commit-signing\",\"effect\":\"blocking\"}]}', 0, "
    + "'local', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')"]);

  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
  const tabs = page.getByRole('tablist', { name: 'Review views' });
  // Review mode on the repository, the tab shown anew (each showing reads the list again).
  const showPulls = async (id) => {
    await page.evaluate((repoId) => window.__navigation.getState().navigate({ mode: 'review', repoId }), id);
    await tabs.getByRole('tab', { name: 'Compare' }).click();
    await tabs.getByRole('tab', { name: 'Pull requests' }).click();
  };

  // Not linked: the title, and the button that opens the repository settings on Remotes.
  await showPulls(app.id);
  await page.getByRole('heading', { name: 'Link this repository to its provider' }).waitFor();
  await page.getByText('Choose which provider account and remote belong to this repository.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'unlinked');
  await page.getByRole('button', { name: 'Link provider repository' }).click();
  const settings = page.getByRole('dialog', { name: /^Repository settings/ });
  await settings.waitFor();
  assert.equal(await settings.getByRole('navigation', { name: 'Repository settings sections' })
    .getByRole('button', { name: /^Remotes & provider/ }).getAttribute('aria-current'), 'page');
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });

  // A token connection, both repositories linked to their projects.
  await scriptGithubUser(fakes);
  const connection = await command(bridge, 'provider_connect_token', { request: { kind: 'github', token: 'ghp_Pulls_1' } });
  for (const [repository, name, id] of [[app, 'app', 1], [tools, 'tools', 2]]) {
    await scriptGithubRepository(fakes, { id, name });
    await command(bridge, 'provider_repository_link', { request: { repositoryId: repository.id, remoteName: 'origin', connectionId: connection.id,
      providerRepositoryId: String(id), namespace: 'octo', name } });
  }
  await scriptGithubPulls(fakes, 'octo', 'app', PULLS);
  await scriptGithubComments(fakes, 'octo', 'app', 1, {
    review: [{ author: 'ann', body: 'Use the shared helper:\n```suggestion\nimport { login } from "./auth";\n```', at: '2027-01-03T00:00:00Z', path: 'src/login.ts', line: 12 }],
    issue: [{ author: 'bob', body: 'Thanks, this reads well.', at: '2027-01-02T00:00:00Z' }],
  });

  // Linked: the open, draft and merged requests under their filters, with their counts.
  await showPulls(app.id);
  const filters = page.getByRole('radiogroup', { name: 'Pull requests' });
  const rows = page.getByRole('listbox', { name: 'Pull request list' });
  const row = (number) => rows.locator(`[data-pr-number="${number}"]`);
  await row(1).waitFor();
  for (const name of ['Open 1', 'Drafts 1', 'Merged 1', 'Closed 0']) await filters.getByRole('radio', { name }).waitFor();
  await row(1).getByText('CI failing', { exact: true }).waitFor();
  await row(1).getByRole('img', { name: '1/3 checks passing' }).waitFor();
  await row(1).getByText('Has conflicts', { exact: true }).waitFor();
  await row(1).getByText('Changes requested', { exact: true }).waitFor();
  await row(1).getByText('main ← topic-1', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'list-open');
  // The filters by the arrow keys.
  // The kit moves the focus a moment after the arrow key: the next key waits for it.
  const arrowTo = async (name) => {
    await page.keyboard.press('ArrowRight');
    await until(() => page.evaluate((n) => document.activeElement?.getAttribute('aria-label') === n, name), `the focus on ${name}`);
    await page.keyboard.press('Enter');
  };
  await filters.getByRole('radio', { name: 'Open 1' }).focus();
  await arrowTo('Drafts 1');
  await row(2).waitFor();
  await row(2).getByText('Draft', { exact: true }).waitFor();
  await row(2).getByRole('img', { name: '1/1 checks passing' }).waitFor();
  await screenshot(page, SCENARIO, 'list-drafts');
  await arrowTo('Merged 1');
  await row(3).getByText('Merged', { exact: true }).waitFor();
  await arrowTo('Closed 0');
  await page.getByRole('heading', { name: 'No pull requests match this filter.' }).waitFor();
  await filters.getByRole('radio', { name: 'Open 1' }).click();

  // A row by Enter: the detail beside the list.
  await row(1).focus();
  await page.keyboard.press('Enter');
  const detail = page.getByRole('article', { name: 'Pull request #1' });
  await detail.waitFor();
  const section = (name) => detail.getByRole('region', { name });
  await section('Checks').getByText('2m 5s', { exact: true }).waitFor();
  await section('Checks').getByText('45s', { exact: true }).waitFor();
  await section('Checks').getByText('n/a', { exact: true }).waitFor();
  await section('Reviewers').getByRole('listitem').filter({ hasText: 'ann' }).getByText('Changes requested', { exact: true }).waitFor();
  await section('Reviewers').getByRole('listitem').filter({ hasText: 'bob' }).getByText('Approved', { exact: true }).waitFor();
  const conversation = section('Conversation');
  await conversation.getByText('Suggestion', { exact: true }).waitFor();
  await conversation.getByText('src/login.ts:12', { exact: true }).waitFor();
  await conversation.getByText('Thanks, this reads well.', { exact: true }).waitFor();
  const merge = section('Merge');
  await merge.getByText('Blocked by policy: Sign commits', { exact: true }).waitFor();
  await merge.getByText('4 commit(s) on this pull request are not signed.', { exact: true }).waitFor();
  await merge.getByText('Conflicts with main', { exact: true }).waitFor();
  await merge.getByText('ann: Address the open review threads in the conversation, then push an update.', { exact: true }).waitFor();
  await merge.getByText('1 check(s) failing', { exact: true }).waitFor();
  await merge.getByText('This review is not ready to merge. Resolve the conditions above on the provider or locally before continuing.', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'detail');
  await merge.scrollIntoViewIfNeeded();
  await screenshot(page, SCENARIO, 'detail-merge');

  // "Open in provider" hands the pull request's page to the browser; a check on another host
  // is refused and says so, and nothing is opened for it.
  await detail.getByRole('button', { name: 'Open in provider' }).click();
  await until(() => bridge.opened().includes('https://github.com/octo/app/pull/1'), 'the pull request opened');
  await section('Checks').getByRole('button', { name: 'Open check on provider: lint' }).click();
  await detail.getByText('The provider page could not be opened. Check the repository link and try again.', { exact: true }).waitFor();
  assert.ok(!bridge.opened().includes(FOREIGN_CHECK), 'the foreign check was not opened');
  await screenshot(page, SCENARIO, 'open-failed');

  // The split handle by arrows, then "Close" by Enter: the focus back on the row.
  const handle = page.getByRole('separator', { name: 'Resize the pull request list' });
  const listWidth = () => rows.evaluate((element) => element.getBoundingClientRect().width);
  const before = await listWidth();
  await handle.focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await until(async () => (await listWidth()) > before, 'the list wider');
  await detail.getByRole('button', { name: 'Close' }).focus();
  await page.keyboard.press('Enter');
  await detail.waitFor({ state: 'detached' });
  await until(() => page.evaluate(() => document.activeElement?.getAttribute('data-pr-number') === '1'), 'the focus back on the row');
  await screenshot(page, SCENARIO, 'closed');

  // The second repository: the provider refuses the grant, then cannot be reached.
  await fakes.script('provider', 'GET', '/repos/octo/tools/pulls', json({ message: 'Bad credentials' }, { status: 401 }));
  await showPulls(tools.id);
  await page.getByRole('heading', { name: 'Reconnect the provider account' }).waitFor();
  await page.getByRole('button', { name: 'Open provider settings' }).waitFor();
  await screenshot(page, SCENARIO, 'disconnected');
  await fakes.refuse('provider', true);
  await showPulls(tools.id);
  await page.getByRole('heading', { name: 'Provider is currently unreachable' }).waitFor();
  await screenshot(page, SCENARIO, 'offline');
  // The first repository keeps its last list, said to be cached.
  await showPulls(app.id);
  await page.getByText(/^Showing provider data cached .+\. Local Git remains available\.$/).waitFor();
  await row(1).waitFor();
  await screenshot(page, SCENARIO, 'cached');
  await fakes.refuse('provider', false);
  await showPulls(tools.id);
  await page.getByRole('button', { name: 'Open provider settings' }).click();
  await page.getByRole('dialog', { name: 'Settings' }).getByRole('region', { name: 'Provider connections' }).waitFor();

  assert.deepEqual(errors, []);
  console.log('PASS: pull requests');
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
