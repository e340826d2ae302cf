// The built-in pages in Chromium through the bridge: the theme bootstrap, the preset tokens, the
// narrow-window rules, reduced motion, and the script hashes of the page policy. Screenshots of
// the splash and the starting view per preset go to the folder given as the second argument.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { CHROMIUM, PAGE_SHIM, playwrightOrSkip, startBridge } from './bridge_process.mjs';

const [bridgeProgram, shotsFolder] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const bridge = await startBridge(bridgeProgram);
let browser;

const rgb = (hex) => {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};

// A fresh page whose storage holds `stored` before the head's bootstrap runs.
async function openPage(path, { stored = {}, colorScheme = 'dark', reducedMotion = 'no-preference',
  width = 1200, height = 800 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, colorScheme, reducedMotion });
  await context.addCookies([{ name: 'vantorel_token', value: bridge.token, url: bridge.url }]);
  await context.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
  }, stored);
  // The index page starts only inside the desktop shell, whose object the shim stands for.
  await context.addInitScript({ path: PAGE_SHIM });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${bridge.url}${path}`);
  return { page, context, errors };
}

const rootTheme = (page) => page.evaluate(() => {
  const root = document.documentElement;
  return { theme: root.dataset.theme, preset: root.dataset.preset,
    preference: root.dataset.themePreference, scheme: root.style.colorScheme };
});
// The colour a token resolves to, through a probe element, so the check does not depend on how
// the style sheet spells it.
const tokenColour = (page, token) => page.evaluate((name) => {
  const probe = document.createElement('div');
  probe.style.color = `var(${name})`;
  document.body.append(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return colour;
}, token);

try {
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });

  // The bootstrap: the newer key, then the older one, then "system"; inherited names are unknown.
  const bootstrapCases = [
    { stored: {}, scheme: 'dark', expect: ['dark', 'graphite', 'system'] },
    { stored: {}, scheme: 'light', expect: ['light', 'light', 'system'] },
    { stored: { 'vantorel.theme.v2': 'light' }, scheme: 'dark', expect: ['light', 'light', 'light'] },
    { stored: { 'vantorel.theme.v2': 'slate' }, scheme: 'light', expect: ['dark', 'slate', 'slate'] },
    { stored: { 'vantorel.theme.v2': 'system' }, scheme: 'light', expect: ['light', 'light', 'system'] },
    { stored: { 'vantorel.theme.v1': 'dark' }, scheme: 'light', expect: ['dark', 'graphite', 'graphite'] },
    { stored: { 'vantorel.theme.v1': 'light' }, scheme: 'dark', expect: ['light', 'light', 'light'] },
    { stored: { 'vantorel.theme.v2': 'constructor' }, scheme: 'dark', expect: ['dark', 'graphite', 'system'] },
    { stored: { 'vantorel.theme.v2': 'bogus', 'vantorel.theme.v1': 'toString' }, scheme: 'light',
      expect: ['light', 'light', 'system'] },
    { stored: { 'vantorel.theme.v2': 'nope', 'vantorel.theme.v1': 'light' }, scheme: 'dark',
      expect: ['light', 'light', 'light'] },
  ];
  // The other pages carry the same script bytes; a few cases show it runs there too.
  for (const [path, cases] of [['/index.html', bootstrapCases], ['/splash.html', bootstrapCases.slice(2, 6)],
    ['/404.html', bootstrapCases.slice(5, 8)]]) {
    const { page, context, errors } = await openPage(path);
    for (const c of cases) {
      // Storage and the colour scheme change, then the page loads again from the top.
      await page.evaluate((entries) => {
        window.localStorage.clear();
        for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
      }, c.stored);
      await page.emulateMedia({ colorScheme: c.scheme });
      await page.reload();
      const got = await rootTheme(page);
      assert.deepEqual([got.theme, got.preset, got.preference], c.expect,
        `${path} ${JSON.stringify(c.stored)} ${c.scheme}`);
      assert.equal(got.scheme, c.expect[0]);
    }
    assert.deepEqual(errors, [], `${path}: no policy violation or script error`);
    await context.close();
  }

  // Tokens by preset, references following the active preset: the root attributes switch the
  // preset without a reload, as the application does.
  const tokenCases = [
    ['dark', 'graphite', { '--vantorel-bg': '#1B212B', '--vantorel-bg-subtle': '#202732',
      '--vantorel-bg-elevated': '#252D39', '--vantorel-accent-border': '#6E4535',
      '--vantorel-risk-blocked': '#C0CBD8', '--vantorel-launch-background': '#1B212B' }],
    ['dark', 'slate', { '--vantorel-bg': '#1F2733', '--vantorel-accent-border': '#6E4535',
      '--vantorel-focus-ring': '#7DB9F6', '--vantorel-health-healthy': '#62CA70' }],
    ['light', 'light', { '--vantorel-bg': '#FFFFFF', '--vantorel-bg-subtle': '#F6F8FA',
      '--vantorel-bg-elevated': '#FFFFFF', '--vantorel-accent-strong': '#C25630',
      '--vantorel-launch-background': '#161B24', '--vantorel-bg-active': '#E4E9EF' }],
  ];
  {
    const { page, context } = await openPage('/splash.html', { colorScheme: 'light' });
    const setRoot = (attributes) => page.evaluate((values) => {
      const root = document.documentElement;
      for (const [name, value] of Object.entries(values)) {
        if (value === null) root.removeAttribute(name);
        else root.setAttribute(name, value);
      }
      root.style.colorScheme = '';
    }, attributes);
    for (const [theme, preset, tokens] of tokenCases) {
      await setRoot({ 'data-theme': theme, 'data-preset': preset, 'data-high-contrast': null });
      for (const [token, hex] of Object.entries(tokens))
        assert.equal(await tokenColour(page, token), rgb(hex), `${preset} ${token}`);
      // High contrast: muted text in the full foreground colour.
      assert.notEqual(await tokenColour(page, '--vantorel-fg-muted'), await tokenColour(page, '--vantorel-fg'));
      await setRoot({ 'data-high-contrast': 'true' });
      assert.equal(await tokenColour(page, '--vantorel-fg-muted'), await tokenColour(page, '--vantorel-fg'));
    }
    // No attribute at all: graphite and a dark scheme.
    await setRoot({ 'data-theme': null, 'data-preset': null, 'data-high-contrast': null });
    assert.equal(await tokenColour(page, '--vantorel-bg'), rgb('#1B212B'));
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), 'dark');

    // Reduced motion: the splash indicator runs once instead of looping.
    const iterations = () => page.evaluate(() =>
      getComputedStyle(document.querySelector('.vantorel-launch-indicator')).animationIterationCount);
    assert.equal(await iterations(), 'infinite');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.equal(await iterations(), '1');
    await context.close();
  }

  // The index page's module script runs under the policy; the home mode shows one mark.
  {
    const { page, context, errors } = await openPage('/index.html', { stored: { 'vantorel.theme.v2': 'light' } });
    await page.locator('#root[data-mounted="true"]').waitFor();
    await page.locator('.vnt-mode-mark').waitFor();
    const shown = await page.evaluate(() => [...document.querySelectorAll('.vnt-mode-mark img')]
      .filter((img) => getComputedStyle(img).display !== 'none').map((img) => img.className));
    assert.deepEqual(shown, ['brand-mark-light']);
    assert.equal(await page.evaluate(() => document.fonts.check('13px "IBM Plex Sans"')), true);
    assert.deepEqual(errors, []);
    await context.close();
  }

  // 760 px: the mode rail becomes a bottom bar and the status bar goes; at 761 px neither.
  {
    const { page, context } = await openPage('/404.html');
    await page.evaluate(() => document.body.insertAdjacentHTML('beforeend',
      '<div class="vantorel-shell-body"><nav class="vantorel-mode-rail"><button>x</button></nav>' +
      '<main class="vantorel-workspace"></main></div><footer class="vantorel-statusbar">s</footer>'));
    for (const [width, bottom] of [[760, true], [761, false], [760, true]]) {
      await page.setViewportSize({ width, height: 600 });
      const layout = await page.evaluate(() => {
        const rail = getComputedStyle(document.querySelector('.vantorel-mode-rail'));
        return { order: rail.order, height: rail.height,
          status: getComputedStyle(document.querySelector('.vantorel-statusbar')).display };
      });
      assert.equal(layout.order === '2' && layout.height === '58px', bottom, `${width}: ${JSON.stringify(layout)}`);
      assert.equal(layout.status === 'none', bottom, `${width}: status bar`);
    }
    await context.close();
  }

  // The not-found page's nonce-marked style element applies: black on white in a light scheme.
  {
    const { page, context, errors } = await openPage('/404', { colorScheme: 'light' });
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)');
    assert.deepEqual(errors, []);
    await context.close();
  }

  // One byte changed in an inline script: the policy's hashes no longer match and it is refused.
  {
    const context = await browser.newContext({ colorScheme: 'dark' });
    await context.addCookies([{ name: 'vantorel_token', value: bridge.token, url: bridge.url }]);
    await context.route('**/splash.html', async (route) => {
      const response = await route.fetch();
      const body = (await response.text()).replace('var appearanceOf', 'var appearanceOF')
        .replaceAll('appearanceOf[', 'appearanceOF[').replace('known(appearanceOf', 'known(appearanceOF');
      await route.fulfill({ response, body });
    });
    const page = await context.newPage();
    const refusals = [];
    page.on('console', (message) => { if (/Content Security Policy/.test(message.text())) refusals.push(message.text()); });
    await page.goto(`${bridge.url}/splash.html`);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), undefined);
    assert.ok(refusals.some((text) => /script/.test(text)), refusals.join('\n'));
    await context.close();
  }

  // Screenshots of the splash and the starting view in each preset.
  if (shotsFolder) {
    mkdirSync(shotsFolder, { recursive: true });
    for (const [path, name, width, height] of [['/splash.html', 'splash', 520, 320],
      ['/index.html', 'starting-view', 1440, 900]]) {
      const { page, context } = await openPage(path, { width, height });
      for (const preset of ['graphite', 'slate', 'light']) {
        await page.evaluate((value) => window.localStorage.setItem('vantorel.theme.v2', value), preset);
        await page.reload();
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: join(shotsFolder, `${name}-${preset}.png`), animations: 'disabled' });
      }
      await context.close();
    }
  }
  console.log('ui pages: all checks passed');
} finally {
  if (browser) await browser.close();
  await bridge.stop();
}
