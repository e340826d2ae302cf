// The virtual list and the path tree on pages of their own against the real back end: the list's
// keys (Page Down moves 9 rows at 250/25 px, Home, End, Enter activating the row but not while a
// row's button has the focus), and the tree's keys with its stored collapse set.
import assert from 'node:assert/strict';
import { CHROMIUM, bridgeForTest, openComponent, playwrightOrSkip, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'lists';

const LIST = `
import { createRoot } from 'react-dom/client';
import { VirtualList } from './kit/lists/VirtualList';
window.__activated = [];
window.__pressed = [];
createRoot(document.getElementById('component')).render(
  <VirtualList count={100} rowHeight={25} maxHeight={250} ariaLabel="Rows"
    onActivate={(i) => window.__activated.push(i)}
    renderRow={(i, current) => (
      <div data-row-focus="" tabIndex={current ? 0 : -1} className="row">Row {i}
        <button type="button" tabIndex={-1} onClick={() => window.__pressed.push(i)}>Act {i}</button>
      </div>)} />);
`;

// Rows with nothing focusable in them: a press hands the focus to the list itself.
const PLAIN_LIST = `
import { createRoot } from 'react-dom/client';
import { VirtualList } from './kit/lists/VirtualList';
createRoot(document.getElementById('component')).render(
  <VirtualList count={100} rowHeight={25} maxHeight={250} ariaLabel="Plain rows" renderRow={(i) => <span>Plain {i}</span>} />);
`;

const TREE = `
import { createRoot } from 'react-dom/client';
import { PathTreeList } from './kit/lists/PathTreeList';
const files = [{ path: 'a/b/c.txt' }, { path: 'a/d.txt' }, { path: 'z.txt' }];
window.__opened = [];
createRoot(document.getElementById('component')).render(
  <PathTreeList files={files} storageKey="vantorel.pathTree.test.x" label="Files" maxHeight={400}
    onActivateFile={(f) => window.__opened.push(f.path)}
    renderFile={(row, tabIndex) => <div data-row-focus="" tabIndex={tabIndex}>{row.name}</div>} />);
`;

// The focused row's own text, without its button's.
const focusedText = (page) => page.evaluate(() => (document.activeElement?.textContent ?? '').replace(/Act \d+$/, ''));

try {
  {
    const { page, context, errors } = await openComponent(browser, bridge, LIST);
    const list = page.getByRole('list', { name: 'Rows' });
    await list.waitFor();
    assert.equal(await list.evaluate((l) => Math.round(l.getBoundingClientRect().height)), 250);
    await page.locator('[data-virtual-index="0"] .row').click({ position: { x: 5, y: 5 } });
    for (const [key, expected] of [['PageDown', 'Row 9'], ['PageDown', 'Row 18'], ['ArrowUp', 'Row 17'], ['Home', 'Row 0'],
      ['End', 'Row 99'], ['PageUp', 'Row 90']]) {
      await page.keyboard.press(key);
      await until(async () => (await focusedText(page)) === expected, `${key} to ${expected}`);
    }
    const rows = await page.locator('[data-virtual-index]').evaluateAll((els) => els.map((e) => e.getAttribute('aria-posinset')));
    assert.ok(rows.includes('91') && rows.every((n) => Number(n) >= 1), rows.join(','));
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.__activated), [90]);
    // The row's own button: Enter presses it and does not activate the row.
    await page.getByRole('button', { name: 'Act 90' }).focus();
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => [window.__activated, window.__pressed]), [[90], [90]]);
    await screenshot(page, SCENARIO, 'virtual-list');

    // A clicked row scrolled out of view by the wheel: the list stays where it was scrolled to,
    // holding the focus itself, and the next key brings the current row back.
    await page.locator('[data-virtual-index="92"] .row').click({ position: { x: 5, y: 5 } });
    await list.hover();
    for (let i = 0; i < 10; i += 1) await page.mouse.wheel(0, -400);
    await until(() => list.evaluate((l) => l.scrollTop === 0), 'scrolled to the top');
    await until(() => list.evaluate((l) => document.activeElement === l), 'the list holding the focus');
    assert.equal(await list.evaluate((l) => l.scrollTop), 0, 'the list did not jump back to the clicked row');
    await page.keyboard.press('ArrowDown');
    await until(async () => (await focusedText(page)) === 'Row 93', 'ArrowDown from the clicked row');
    assert.deepEqual(errors, []);
    await context.close();
  }
  {
    // The pressed row is current, not the first in view, and the keys go on from it.
    const { page, context, errors } = await openComponent(browser, bridge, PLAIN_LIST);
    const list = page.getByRole('list', { name: 'Plain rows' });
    await list.evaluate((l) => { l.scrollTop = 500; });
    await page.getByText('Plain 25', { exact: true }).click();
    await until(() => list.evaluate((l) => document.activeElement === l), 'the list focused by the press');
    const current = () => list.evaluate((l) => l.querySelector('.vnt-virtual-row-current')?.textContent);
    assert.equal(await current(), 'Plain 25');
    await page.keyboard.press('ArrowDown');
    await until(async () => (await current()) === 'Plain 26', 'ArrowDown from the pressed row');
    // Focused in the same task as a scroll, before its scroll event: the row focused is the first
    // at the new offset, and the list stays there.
    await list.evaluate((l) => { l.scrollTop = l.scrollHeight; });
    await page.getByText('Plain 99', { exact: true }).waitFor();
    await list.evaluate((l) => { document.activeElement.blur(); l.scrollTop = 0; l.focus(); });
    await until(async () => (await current()) === 'Plain 0', 'the first row at the new offset current');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await list.evaluate((l) => l.scrollTop), 0, 'the list stayed where it was scrolled to');
    assert.deepEqual(errors, []);
    await context.close();
  }
  {
    const { page, context, errors } = await openComponent(browser, bridge, TREE);
    const folder = (name) => page.getByRole('button', { name: new RegExp(`^${name}, (1 file|\\d+ files)$`) });
    await folder('b').waitFor();
    assert.equal(await folder('a').textContent(), 'a2');
    await folder('b').focus();
    await page.keyboard.press('ArrowLeft');
    await until(async () => (await folder('b').getAttribute('aria-expanded')) === 'false', 'b collapsed');
    assert.equal(await page.getByText('c.txt').count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('vantorel.pathTree.test.x')), '["a/b"]');
    await page.keyboard.press('ArrowRight');
    await until(async () => (await page.getByText('c.txt').count()) === 1, 'b expanded');
    await page.getByRole('button', { name: 'Collapse all' }).click();
    await until(async () => (await page.getByText('d.txt').count()) === 0, 'all collapsed');
    assert.ok(await page.getByRole('button', { name: 'Collapse all' }).isDisabled());
    // The stored set survives a reload.
    await page.reload();
    await folder('a').waitFor();
    assert.equal(await folder('a').getAttribute('aria-expanded'), 'false');
    assert.deepEqual(await page.getByText(/\.txt$/).allTextContents(), ['z.txt']);
    await page.getByText('z.txt').click();
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => window.__opened), ['z.txt']);
    await page.getByRole('button', { name: 'Expand all' }).click();
    await until(async () => (await page.getByText(/\.txt$/).count()) === 3, 'all expanded');
    await screenshot(page, SCENARIO, 'path-tree');
    assert.deepEqual(errors, []);
    await context.close();
  }
} finally {
  await browser.close();
  await bridge.stop();
}
