// The attention scan on real repositories: a merge stopped in a terminal, with no journaled
// operation behind it, has no checkpoint, so its item ends after the file count. Where the newest
// journaled operation is a merge that took a checkpoint, the item states it. (The application
// rolls a conflicted merge back itself, so the stopped merge there is started again by Git.)
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, conflictedMerge, divergedBranches, fixtureRepo, git, openApp, playwrightOrSkip,
} from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);

try {
  const work = join(bridge.root, 'work');
  const terminal = conflictedMerge(fixtureRepo(work, 'terminal'));
  // Diverged branches that conflict; the merge is left to the application.
  const app = divergedBranches(fixtureRepo(work, 'app'));

  const { page, context } = await openApp(browser, bridge, { bridgeModule: true });
  await page.exposeFunction('__stopMergeInTerminal', () => {
    try { git(app, 'merge', '-q', 'topic'); } catch { /* stops on the conflict */ }
  });
  const outcome = await page.evaluate(async ({ terminal, app }) => {
    const { CoreClient, shellBridge } = window.__vantorelBridge;
    const client = new CoreClient(shellBridge());
    await client.ready();
    await client.addRepositoryByPath(terminal);
    const added = await client.addRepositoryByPath(app);
    const preview = await client.planOperation({ requestId: 'attention-merge-1', repositoryId: added.id,
      type: 'merge', intent: 'merge topic', parameters: { ref: 'topic' } });
    const executed = await client.executeOperation({ operationId: preview.operationId, confirmedAt: new Date().toISOString() })
      .then((record) => record.status, (failure) => `failed: ${JSON.stringify(failure)}`);
    const newest = (await client.listOperations(added.id, { limit: 1 }))[0];
    await window.__stopMergeInTerminal();
    // The feed is the store's, computed from its own reads.
    const { appDataStore } = window.__vantorelStores;
    await appDataStore.getState().reloadCatalogue(client);
    await appDataStore.getState().refreshAttention(client);
    const items = appDataStore.getState().attention;
    return { executed, newest: { type: newest?.type, checkpointId: newest?.rollbackPlan?.checkpointId ?? null },
      items: items.filter((i) => i.id.startsWith('at-inprogress-')).map((i) => [i.title, i.description]) };
  }, { terminal, app });

  assert.equal(outcome.executed, 'rolled-back', JSON.stringify(outcome));
  assert.equal(outcome.newest.type, 'merge', JSON.stringify(outcome));
  assert.ok(outcome.newest.checkpointId, JSON.stringify(outcome));
  // The catalogue lists the most recently opened first; the order is not what is tested here.
  assert.deepEqual(outcome.items.sort(), [
    ['app: merge in progress', `1 conflicted files. The original tip is preserved in checkpoint ${outcome.newest.checkpointId}.`],
    ['terminal: merge in progress', '1 conflicted files.'],
  ], JSON.stringify(outcome));
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
