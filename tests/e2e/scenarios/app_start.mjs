// The start of the page against the real back end: the missing-desktop screen without the shim;
// with it the readiness probe, the core subscriptions and launch_ready; a command the back end
// lacks failing as any failure does; adding a fixture repository by path.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, eventLog, fixtureRepo, loseNextAnswer, openApp, playwrightOrSkip, screenshot,
  until,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const SCENARIO = 'app_start';

async function withBridge(test) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    await test(bridge);
  } finally {
    await bridge.stop();
  }
}

try {
  // A plain browser: the gate's screen for a missing desktop application and nothing else.
  await withBridge(async (bridge) => {
    const { page, context, errors } = await openApp(browser, bridge, { shim: false });
    const backEndRequests = [];
    page.on('request', (r) => { if (/\/(ipc|events)\b/.test(new URL(r.url()).pathname)) backEndRequests.push(r.url()); });
    await page.reload();
    await page.getByText('The Vantorel desktop app is required').waitFor();
    // The bundle has no transport of its own: without the shell's object it reaches nothing.
    assert.deepEqual(backEndRequests, []);
    assert.ok(await page.getByText('it cannot show demonstration repositories in a browser').isVisible());
    assert.equal(await page.evaluate(() => document.documentElement.dataset.launchReadyMs), undefined);
    assert.deepEqual(errors, []);
    await screenshot(page, SCENARIO, 'missing-desktop');
    await context.close();
  });

  await withBridge(async (bridge) => {
    const { page, context, errors } = await openApp(browser, bridge, { bridgeModule: true });
    // The gate calls launch_ready once ready passed; its answer lands on the root element.
    const launched = await until(() => page.evaluate(() => document.documentElement.dataset.launchReadyMs), 'launch_ready');
    assert.match(launched, /^\d+$/);
    assert.equal(await page.evaluate(() => performance.getEntriesByName('vantorel-main-visible').length), 1);
    // The shell replaces the starting view once the catalogue is loaded.
    await page.getByRole('navigation', { name: 'Primary modes' }).waitFor();
    assert.deepEqual(errors, []);
    await screenshot(page, SCENARIO, 'ready');

    // The client over the page's shim: ready passes with the core subscriptions live; a command
    // the back end lacks rejects as an ordinary failure with a display text.
    const probed = await page.evaluate(async () => {
      const { CoreClient, shellBridge, describeError } = window.__vantorelBridge;
      const client = new CoreClient(shellBridge());
      window.__client = client;
      await client.ready();
      const live = ['operation-progress', 'repository-changed', 'provisioning-progress'].map((e) => client.isSubscribed(e));
      const lacking = await client.getTelemetryQueue().then(() => null, (failure) => describeError(failure));
      return { live, lacking };
    });
    assert.deepEqual(probed.live, [true, true, true]);
    assert.ok(probed.lacking && probed.lacking.display.length > 0, JSON.stringify(probed.lacking));
    assert.ok(!probed.lacking.display.includes('{'), probed.lacking.display);

    // addRepositoryByPath catalogues a fixture repository and opens it.
    const repo = fixtureRepo(join(bridge.root, 'work'), 'alpha');
    const before = (await eventLog(bridge)).length;
    const added = await page.evaluate((path) => window.__client.addRepositoryByPath(path), repo);
    assert.equal(added.displayName, 'alpha');
    assert.deepEqual((await command(bridge, 'catalogue_list')).map((r) => r.id), [added.id]);
    const status = await page.evaluate((id) => window.__client.getStatus(id), added.id);
    assert.equal(status.head.kind, 'branch');
    // Adding it again fails with the envelope's text, not raw JSON.
    const again = await page.evaluate((path) => window.__client.addRepositoryByPath(path)
      .then(() => null, (failure) => window.__vantorelBridge.describeError(failure)), repo);
    assert.equal(again.code, 'VNT-REPO-DISCOVERY-0002');
    assert.ok((await eventLog(bridge, before)).every((entry) => entry.seq >= before));

    // A lost reply: the command ran, the call fails with no envelope, the next call answers.
    // (The shell reads the catalogue again on every repository event; the environment it reads
    // once, so the lost answer is the scenario's own.)
    await loseNextAnswer(bridge, 'environment_get');
    const lost = await page.evaluate(() => window.__client.getEnvironment()
      .then(() => null, (failure) => ({ envelope: window.__vantorelBridge.readErrorEnvelope(failure) ?? null,
        display: window.__vantorelBridge.errorText(failure) })));
    assert.equal(lost?.envelope, null, JSON.stringify(lost));
    assert.ok(!lost.display.includes('{'), lost.display);
    assert.equal((await page.evaluate(() => window.__client.listRepositories())).length, 1);
    await context.close();
  });
} finally {
  await browser.close();
}
