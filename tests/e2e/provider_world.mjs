// What the provider scenarios script on the fakes of vnt_fake_services: GitHub's and GitLab's
// REST answers on the provider service (users, repositories in pages, pull and merge requests
// with their reviews, checks and comments) and the cloud's device sign-in, as the landed
// provider commands ask for them.
import { CHROMIUM, bridgeWithKeyring, command, fakeServices, fixtureRepo, git, playwrightOrSkip } from './harness.mjs';

// The browser, the fakes and a bridge pointed at them with a keyring of its own; what started is
// stopped again when a later start fails.
export async function startProviderWorld(bridgeProgram) {
  const chromium = await playwrightOrSkip();
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  const fakes = await fakeServices().catch(async (error) => {
    await browser.close();
    throw error;
  });
  const bridge = await bridgeWithKeyring(bridgeProgram, { args: fakes.serviceArgs(), opener: true }).catch(async (error) => {
    await browser.close();
    await fakes.stop();
    throw error;
  });
  return { browser, fakes, bridge };
}

// A repository whose "origin" names the fake's project; its fetches meet a closed local port.
export function providerRepo(work, name) {
  const repo = fixtureRepo(work, name);
  git(repo, 'remote', 'add', 'origin', `https://github.com/octo/${name}.git`);
  git(repo, 'config', 'http.proxy', 'http://127.0.0.1:9');
  return repo;
}

export const answer = (body, { status = 200, headers = [] } = {}) =>
  ({ status, body: JSON.stringify(body), contentType: 'application/json', headers });
export const json = (body, options) => ({ answer: answer(body, options) });

// The requests of a service to a path (the target without its query).
export const sentTo = async (fakes, service, path, method = 'GET') =>
  (await fakes.requests(service)).filter((r) => r.method === method && r.target.split('?')[0] === path);

const header = (request, name) => request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1];
export const hostOf = (request) => header(request, 'Host');
export const bearerOf = (request) => header(request, 'Authorization');

// A device sign-in approved at once, through the commands the sign-in dialog uses.
export async function signInThroughCloud(bridge, fakes, { email = 'una@example.com', name = 'Una' } = {}) {
  await fakes.script('cloud', 'POST', '/v1/device/code', json({ deviceCode: 'dc-1', userCode: 'WXYZ-2345',
    verificationUri: 'https://app.cloud.test/device/authorize#code=WXYZ-2345', expiresIn: 600, interval: 1 }));
  await fakes.script('cloud', 'POST', '/v1/device/token', json({ status: 'approved', user: { id: 'u1', email, displayName: name },
    sessionToken: 'st-1', refreshToken: 'rt-1', expiresAt: '2099-01-01T00:00:00Z', refreshExpiresAt: '2099-02-01T00:00:00Z', deviceId: 'd1' }));
  await fakes.script('cloud', 'GET', '/v1/session', json({ user: { id: 'u1', email }, deviceId: 'd1' }));
  await command(bridge, 'cloud_sign_in_start', { attemptId: 'a'.repeat(32), deviceName: 'Desk' });
  await command(bridge, 'cloud_sign_in_poll', { attemptId: 'a'.repeat(32), deviceCode: 'dc-1', deviceName: 'Desk' });
  await command(bridge, 'cloud_sign_in_cancel', { attemptId: 'a'.repeat(32) }).catch(() => undefined);
}

// --- GitHub ---

export const githubRepository = ({ id, owner = 'octo', name, isPrivate = false, https = true }) => ({
  id, node_id: `R_${id}`, name, full_name: `${owner}/${name}`, owner: { login: owner }, html_url: `https://github.com/${owner}/${name}`,
  ...(https ? { clone_url: `https://github.com/${owner}/${name}.git` } : {}), ssh_url: `git@github.com:${owner}/${name}.git`,
  private: isPrivate, default_branch: 'main', permissions: { pull: true, push: true, admin: false },
});

export async function scriptGithubUser(fakes, { login = 'octo', id = 9, name = 'Octo Cat', organizations = [] } = {}) {
  await fakes.script('provider', 'GET', '/user', json({ login, id, name }));
  await fakes.script('provider', 'GET', '/user/orgs', json(organizations.map((org) => ({ login: org }))));
}

// The account's repositories in pages: page N is asked with "page=N"; every page but the last
// names the next one.
export async function scriptGithubRepositoryPages(fakes, pages) {
  for (const [index, repositories] of pages.entries()) {
    const more = index < pages.length - 1;
    const headers = more ? [['Link', `<https://api.github.com/user/repos?page=${index + 2}>; rel="next"`]] : [];
    await fakes.script('provider', 'GET', index === 0 ? '/user/repos' : `/user/repos?page=${index + 1}`,
      json(repositories.map(githubRepository), { headers }));
  }
}

export const scriptGithubRepository = (fakes, spec) =>
  fakes.script('provider', 'GET', `/repos/${spec.owner ?? 'octo'}/${spec.name}`, json(githubRepository(spec)));

// One pull request as GitHub lists and details it.
export function githubPull(owner, name, pr) {
  const merged = pr.state === 'merged';
  return {
    id: 500 + pr.number, number: pr.number, title: pr.title, state: merged || pr.state === 'closed' ? 'closed' : 'open',
    draft: !!pr.draft, merged_at: merged ? '2027-01-05T00:00:00Z' : null, user: { login: pr.author ?? 'octo' },
    head: { ref: pr.head ?? `topic-${pr.number}`, sha: `sha${pr.number}` }, base: { ref: pr.base ?? 'main' },
    html_url: pr.url ?? `https://github.com/${owner}/${name}/pull/${pr.number}`,
    created_at: pr.createdAt ?? '2027-01-01T00:00:00Z', updated_at: pr.updatedAt ?? '2027-01-02T00:00:00Z',
    labels: (pr.labels ?? []).map((label) => ({ name: label })), mergeable: pr.mergeable ?? true, mergeable_state: pr.mergeableState ?? 'clean',
    commits: pr.commits ?? 1, additions: pr.additions ?? 1, deletions: pr.deletions ?? 0, changed_files: pr.files ?? 1,
    comments: pr.comments ?? 0, review_comments: 0, body: '',
  };
}

// The open list, and for each request its detail, reviews, check runs and statuses.
export async function scriptGithubPulls(fakes, owner, name, pulls) {
  const base = `/repos/${owner}/${name}`;
  await fakes.script('provider', 'GET', `${base}/pulls`, json(pulls.map((pr) => githubPull(owner, name, pr))));
  for (const pr of pulls) {
    await fakes.script('provider', 'GET', `${base}/pulls/${pr.number}`, json(githubPull(owner, name, pr)));
    await fakes.script('provider', 'GET', `${base}/pulls/${pr.number}/reviews`,
      json((pr.reviews ?? []).map(([login, state], i) => ({ id: 900 + i, user: { login }, state }))));
    await fakes.script('provider', 'GET', `${base}/commits/sha${pr.number}/check-runs`, json({ check_runs: (pr.checks ?? []).map((check, i) => ({
      id: 700 + i, name: check.name, status: check.conclusion ? 'completed' : 'in_progress', conclusion: check.conclusion ?? null,
      started_at: '2027-01-02T00:00:00Z', completed_at: check.seconds === undefined ? null : new Date(Date.parse('2027-01-02T00:00:00Z') + check.seconds * 1000).toISOString(),
      html_url: check.url ?? `https://github.com/${owner}/${name}/runs/${700 + i}` })) }));
    await fakes.script('provider', 'GET', `${base}/commits/sha${pr.number}/status`, json({ statuses: [] }));
  }
}

export async function scriptGithubComments(fakes, owner, name, number, { review = [], issue = [] }) {
  const base = `/repos/${owner}/${name}`;
  await fakes.script('provider', 'GET', `${base}/pulls/${number}/comments`,
    json(review.map((c, i) => ({ id: 310 + i, user: { login: c.author }, body: c.body, created_at: c.at, path: c.path, line: c.line }))));
  await fakes.script('provider', 'GET', `${base}/issues/${number}/comments`,
    json(issue.map((c, i) => ({ id: 320 + i, user: { login: c.author }, body: c.body, created_at: c.at }))));
}
