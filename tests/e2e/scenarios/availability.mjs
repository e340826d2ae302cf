// The interface's availability table against the commands the bridge's dispatcher serves: a
// command without an entry point answers "Command {name} not found"; any other answer means it
// is served. A family marked unavailable whose commands are all served, or marked available
// with a command missing, fails.
import assert from 'node:assert/strict';
import { CHROMIUM, bridgeForTest, command, openApp, playwrightOrSkip } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);

try {
  const { page, context } = await openApp(browser, bridge, { bridgeModule: true });
  // The table as the page's bundle holds it.
  await page.addScriptTag({ content: await shellTableScript() });
  const table = await page.evaluate(() => window.__vantorelAvailability.AVAILABILITY);
  assert.ok(table.length > 0);

  // Every call carries no arguments: a served command refuses them before doing anything.
  const served = [];
  for (const family of table) {
    for (const name of family.commands) {
      const answer = await command(bridge, name, {}).then(() => 'served', (error) => error.failure);
      if (answer !== `Command ${name} not found`) served.push(name);
    }
  }
  const mismatches = await page.evaluate((names) => window.__vantorelAvailability.availabilityMismatches(names), served);
  assert.deepEqual(mismatches, [], `served: ${served.join(', ')}`);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}

async function shellTableScript() {
  const { pathToFileURL, fileURLToPath } = await import('node:url');
  const { join } = await import('node:path');
  const ui = fileURLToPath(new URL('../../../ui', import.meta.url));
  const esbuild = await import(pathToFileURL(join(ui, 'node_modules/esbuild/lib/main.js')).href);
  const out = await esbuild.build({
    stdin: { contents: "import * as a from './shell/availability'; window.__vantorelAvailability = a;", resolveDir: ui, loader: 'ts' },
    bundle: true, format: 'iife', write: false, target: 'es2022', logLevel: 'silent',
  });
  return out.outputFiles[0].text;
}
