// Starts vantorel-bridge on a temporary home and data folder and stops it again, for the
// browser checks. Chromium or playwright-core missing fails the check: scripts/bootstrap
// installs both, so a run without them must not pass.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const CHROMIUM = '/usr/bin/chromium';
// The object the desktop shell injects into the page, in the bridge's HTTP form.
export const PAGE_SHIM = fileURLToPath(new URL('../../apps/desktop/bridge/fixture/vantorel-shim.js', import.meta.url));

export async function requirePlaywright() {
  if (!existsSync(CHROMIUM)) {
    console.log(`FAIL: ${CHROMIUM} is not installed (run scripts/bootstrap)`);
    process.exit(1);
  }
  let chromium;
  try {
    chromium = (await import('playwright-core')).chromium;
  } catch {
    console.log('FAIL: playwright-core is not installed (scripts/bootstrap runs npm ci in tests/e2e)');
    process.exit(1);
  }
  return { launch: async (options) => keepingLastSight(await chromium.launch(options)) };
}

// What each page showed as its browser closed, printed only when the scenario fails: a CI log
// then says what the page held where a wait gave up (a browser is closed in a scenario's
// `finally`, after the failure and before the process reports it).
const lastSight = [];
process.on('exit', (code) => {
  if (code === 0 || lastSight.length === 0) return;
  console.error(`--- what the pages showed as the failed scenario closed them ---\n${lastSight.join('\n---\n')}`);
});
function keepingLastSight(browser) {
  const close = browser.close.bind(browser);
  browser.close = async (...args) => {
    for (const context of browser.contexts()) {
      for (const page of context.pages()) {
        const sight = await page.evaluate(() => {
          const active = document.activeElement;
          const focus = active && active !== document.body
            ? `${active.tagName.toLowerCase()} ${active.getAttribute('role') ?? ''} "${active.getAttribute('aria-label') ?? active.textContent?.trim().slice(0, 80) ?? ''}"` : 'none';
          return `${location.pathname} · focus: ${focus}\n${document.body.innerText.replace(/\n\s*\n/g, '\n').slice(0, 2500)}`;
        }).catch((error) => `(the page could not be read: ${error.message})`);
        lastSight.push(sight);
      }
    }
    return close(...args);
  };
  return browser;
}
// The name the scenarios were written with.
export const playwrightOrSkip = requirePlaywright;

// Generous bounds: only a hang reaches them.
export async function until(condition, what) {
  for (let i = 0; i < 600; i += 1) {
    const value = await condition();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`gave up waiting for ${what}`);
}

export async function startBridge(program, args = [], env = {}) {
  const root = mkdtempSync(join(tmpdir(), 'vantorel-e2e-'));
  const announce = join(root, 'bridge.json');
  // A HOME that exists, as a user's does: Git writes the global configuration there.
  mkdirSync(join(root, 'home'));
  const child = spawn(program, ['--announce', announce, '--stdin-lifeline', ...args], {
    env: { ...process.env, HOME: join(root, 'home'), XDG_DATA_HOME: join(root, 'data'), ...env },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const stop = async () => {
    child.stdin.end();
    await new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.on('exit', resolve);
    });
    rmSync(root, { recursive: true, force: true });
    // A bridge that crashed or failed a check on its way out (a sanitizer's report at exit
    // under scripts/sanitize) fails the scenario; its standard error says why.
    if (child.exitCode !== 0) throw new Error(`the bridge ended with ${child.exitCode ?? child.signalCode}`);
  };
  try {
    const { url, token } = await until(
      () => existsSync(announce) && JSON.parse(readFileSync(announce, 'utf8')), 'the bridge');
    return { url, token, root, stop };
  } catch (error) {
    await stop().catch(() => {});
    throw error;
  }
}
