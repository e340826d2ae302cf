// The interface's frames in Debian's Chromium through the bridge: navigation start to the first
// paint of the starting view and to the "vantorel-main-visible" mark, with 0 and 50 catalogued
// repositories (goals 200 ms and 800 ms), and a virtual list of 100,000 rows scrolled by script
// (goals: frame-time p95 at most 16.7 ms, no long task over 50 ms). A report, never a test.
// Usage: node ui_frames.mjs <vantorel-bridge>
import { join } from 'node:path';
import {
  CHROMIUM, bridgeForTest, command, fixtureRepo, openApp, openComponent, requirePlaywright, until,
} from '../../tests/e2e/harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await requirePlaywright();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const RUNS = 7;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const row = (name, value, goal) => console.log(`${name.padEnd(46)} ${value.toFixed(2).padStart(8)} ms   goal ${goal} ms   ${value <= goal ? 'met' : 'MISSED'}`);

async function launchTimes(repositories) {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    for (let i = 0; i < repositories; i += 1) {
      await command(bridge, 'catalogue_add', { path: fixtureRepo(join(bridge.root, 'work'), `repo-${i}`) });
    }
    const { page, context } = await openApp(browser, bridge);
    const paints = [];
    const visible = [];
    for (let run = 0; run < RUNS; run += 1) {
      if (run > 0) await page.reload();
      await until(() => page.evaluate(() => performance.getEntriesByName('vantorel-main-visible').length === 1), 'the main view');
      const [paint, shown] = await page.evaluate(() => [
        performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
        performance.getEntriesByName('vantorel-main-visible')[0].startTime]);
      paints.push(paint);
      visible.push(shown);
    }
    await context.close();
    return { paint: median(paints), visible: median(visible) };
  } finally {
    await bridge.stop();
  }
}

const LIST = `
import { createRoot } from 'react-dom/client';
import { VirtualList } from './shell/lists/VirtualList';
createRoot(document.getElementById('component')).render(
  <VirtualList count={100000} rowHeight={25} maxHeight={600} ariaLabel="Rows"
    renderRow={(i) => <div className="row">Row {i} <span>{(i * 7919) % 100003}</span></div>} />);
`;

async function listScroll() {
  const bridge = await bridgeForTest(bridgeProgram);
  try {
    const { page, context } = await openComponent(browser, bridge, LIST, { width: 1000, height: 700 });
    await page.getByRole('list', { name: 'Rows' }).waitFor();
    const measured = await page.evaluate(() => new Promise((resolve) => {
      const list = document.querySelector('[aria-label="Rows"]');
      const longTasks = [];
      new PerformanceObserver((entries) => { for (const e of entries.getEntries()) longTasks.push(e.duration); })
        .observe({ type: 'longtask', buffered: false });
      const frames = [];
      let last = performance.now();
      const end = last + 3000;
      const step = (now) => {
        frames.push(now - last);
        last = now;
        list.scrollTop += 400;
        if (now < end) requestAnimationFrame(step);
        else resolve({ frames: frames.slice(1), longTasks });
      };
      requestAnimationFrame(step);
    }));
    await context.close();
    return { p95: percentile(measured.frames, 0.95), longest: Math.max(0, ...measured.longTasks), frames: measured.frames.length };
  } finally {
    await bridge.stop();
  }
}

try {
  for (const repositories of [0, 50]) {
    const { paint, visible } = await launchTimes(repositories);
    row(`first paint, ${repositories} repositories`, paint, 200);
    row(`vantorel-main-visible, ${repositories} repositories`, visible, 800);
  }
  const list = await listScroll();
  row(`virtual list 100,000 rows: frame p95 (${list.frames} frames)`, list.p95, 16.7);
  row('virtual list 100,000 rows: longest task', list.longest, 50);
} finally {
  await browser.close();
}
