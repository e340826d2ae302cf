// The commit details' AI report against the real back end, the cloud being the fake of
// vnt_fake_services on 127.0.0.1 and the session kept in a keyring of the run's own: signed in
// through the page's own sign-in, the hosted provider chosen, "Generate AI Report" asks for the
// consent first and sends nothing before it; "Allow and generate" records the consent, the
// cloud is asked once with the commit's facts and never its file contents, and the report's
// sections are drawn from the cloud's answer, saved with the repository (read back as saved,
// without a new request); a regeneration the cloud refuses keeps the report and says why.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeWithKeyring, command, fakeServices, fixtureRepo, git, openApp, playwrightOrSkip, screenshot, until, writeFile,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const SCENARIO = 'ai_commit_report';
const EMAIL = 'una@example.com';
const SECRET_LINE = 'const token = "only-in-the-file";';

const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const fakes = await fakeServices();
const bridge = await bridgeWithKeyring(bridgeProgram, {
  args: ['--cloud-connect-to', String(fakes.ports.cloud), '--cloud-ca', fakes.ca],
}).catch(async (error) => {
  await browser.close();
  await fakes.stop();
  throw error;
});

const json = (status, body) => ({ answer: { status, body: JSON.stringify(body), contentType: 'application/json' } });
const sent = async (method, path) => (await fakes.requests('cloud')).filter((r) => r.method === method && r.target.split('?')[0] === path);
const EXPLAIN = '/v1/ai/explain-commit';
const REPORT = {
  summary: ['Adds the greeting module.'],
  observed: ['Subject: Add greeting'],
  inference: ['The greeting is prepared for the next release.'],
  recommendation: ['Review the new module before tagging.'],
  risk: ['Low: one new file.'],
  unknowns: ['Whether callers exist yet.'],
};

try {
  const repo = fixtureRepo(join(bridge.root, 'work'), 'explained');
  writeFile(repo, 'src/greet.ts', `${SECRET_LINE}\nexport const greet = () => "hi";\n`);
  git(repo, 'add', '-A');
  git(repo, 'commit', '-q', '-m', 'Add greeting');
  const oid = git(repo, 'rev-parse', 'HEAD');
  const added = await command(bridge, 'catalogue_add', { path: repo });

  await Promise.all([
    fakes.script('cloud', 'POST', '/v1/device/code', json(200, { deviceCode: 'dc-1', userCode: 'WXYZ-2345',
      verificationUri: 'https://app.cloud.test/device/authorize#code=WXYZ-2345', expiresIn: 600, interval: 1 })),
    fakes.script('cloud', 'POST', '/v1/device/token', json(200, { status: 'approved', user: { id: 'u1', email: EMAIL, displayName: 'Una' },
      sessionToken: 'st-1', refreshToken: 'rt-1', expiresAt: '2099-01-01T00:00:00Z', refreshExpiresAt: '2099-02-01T00:00:00Z', deviceId: 'd1' })),
    fakes.script('cloud', 'GET', '/v1/session', json(200, { user: { id: 'u1', email: EMAIL }, deviceId: 'd1' })),
    fakes.script('cloud', 'GET', '/v1/organizations', json(200, { organizations: [] })),
    fakes.script('cloud', 'POST', EXPLAIN, json(200, { text: JSON.stringify(REPORT), model: 'vantorel-test', usage: { inputTokens: 3, outputTokens: 4 } })),
  ]);

  const stored = { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) };
  const { page, errors } = await openApp(browser, bridge, { stored });
  await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');

  // Sign-in through the page: the device code, approved on the first poll.
  const titleBar = page.getByLabel('Title bar', { exact: true });
  await titleBar.getByRole('button', { name: 'Sign in to Vantorel cloud', exact: true }).click();
  const connect = page.getByRole('dialog', { name: 'Connect Vantorel cloud', exact: true });
  await connect.getByRole('button', { name: 'Continue', exact: true }).click();
  const signedIn = page.getByRole('dialog', { name: 'Signed in', exact: true });
  await signedIn.getByText('Welcome, Una', { exact: true }).waitFor();
  await screenshot(page, SCENARIO, 'signed-in');
  await signedIn.getByRole('button', { name: 'Done', exact: true }).click();
  await titleBar.getByRole('button', { name: `Account: ${EMAIL}`, exact: true }).waitFor();

  // The hosted provider, as Settings → AI & data sharing stores it.
  await command(bridge, 'settings_write', { patch: [{ groupId: 'ai', key: 'provider', value: 'hosted' }] });
  assert.equal((await command(bridge, 'ai_feature_consent_list')).some((c) => c.feature === 'explain-commit' && c.enabled), false);

  // History → the commit → its AI card: nothing is sent before the consent.
  await page.keyboard.press('Control+3');
  await page.getByRole('list', { name: 'Commit graph' }).locator('[data-row-focus]')
    .filter({ has: page.locator('.vnt-commit-subject', { hasText: 'Add greeting' }) }).click();
  const panel = page.getByRole('complementary', { name: 'Commit details' });
  await panel.getByRole('heading', { name: 'Add greeting' }).waitFor();
  await panel.getByRole('button', { name: 'Toggle AI explanation' }).click();
  const card = panel.getByRole('region', { name: 'Why is this commit here?' });
  await card.getByRole('button', { name: 'Generate AI Report' }).click();
  await card.getByRole('button', { name: 'Allow and generate' }).waitFor();
  await screenshot(page, SCENARIO, 'consent');
  assert.equal((await sent('POST', EXPLAIN)).length, 0, 'nothing sent before the consent');

  // Allowed: the consent recorded, one request with the commit's facts and none of its contents.
  await card.getByRole('button', { name: 'Allow and generate' }).click();
  await card.getByRole('heading', { name: 'Recommendation' }).waitFor();
  for (const line of [REPORT.inference[0], REPORT.recommendation[0], REPORT.risk[0], REPORT.unknowns[0]]) {
    await card.getByText(line, { exact: true }).waitFor();
  }
  await card.getByText('Vantorel Model', { exact: true }).waitFor();
  await page.getByText('AI report ready').waitFor();
  await screenshot(page, SCENARIO, 'report');
  assert.ok((await command(bridge, 'ai_feature_consent_list')).some((c) => c.feature === 'explain-commit' && c.enabled), 'the consent stored');
  const asked = await sent('POST', EXPLAIN);
  assert.equal(asked.length, 1);
  assert.ok(asked[0].body.includes('Add greeting') && asked[0].body.includes('src/greet.ts'), 'the facts are sent');
  assert.ok(!asked[0].body.includes('only-in-the-file'), 'no file contents are sent');

  // Saved with the repository: read back as it is, without asking the cloud again.
  const saved = await command(bridge, 'ai_load_saved_commit_report', { repoId: added.id, oid });
  assert.ok(saved && JSON.stringify(saved).includes(REPORT.recommendation[0]), JSON.stringify(saved));
  assert.equal((await sent('POST', EXPLAIN)).length, 1);

  // A regeneration the cloud refuses: the report stays, and the card says why.
  await fakes.script('cloud', 'POST', EXPLAIN, json(503, { error: { code: 'unavailable', message: 'The model is busy.' } }));
  await card.getByRole('button', { name: 'Regenerate report' }).click();
  await card.getByRole('alert').waitFor();
  await card.getByText(REPORT.recommendation[0], { exact: true }).waitFor();
  await page.getByText('The AI report could not be generated').waitFor();
  await screenshot(page, SCENARIO, 'regenerate-refused');
  assert.equal((await sent('POST', EXPLAIN)).length, 2);

  assert.deepEqual(errors, []);
  console.log('PASS ai_commit_report');
} finally {
  await browser.close();
  await bridge.stop();
  await fakes.stop();
}
