// Common elements on a page of their own against the real back end: tooltip timing under
// Playwright's clock (nothing at 300 ms, open at 350, the next trigger at once within 100 ms,
// at once on keyboard focus), a dialog marked busy that Escape does not close, the focus back on
// a menu's trigger, an action-bar prompt and a toast stack.
import assert from 'node:assert/strict';
import { CHROMIUM, bridgeForTest, openComponent, playwrightOrSkip, screenshot, until } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const chromium = await playwrightOrSkip();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
const bridge = await bridgeForTest(bridgeProgram);
const SCENARIO = 'elements';

const PAGE = `
import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import { TooltipProvider, Tooltip } from './kit/primitives/Tooltip';
import { MenuRoot, MenuTrigger, MenuContent, MenuItem } from './kit/primitives/Menu';
import { Button } from './kit/elements/Button';
import { DialogFrame } from './kit/elements/Dialog';
import { ActionBar } from './kit/elements/ActionBar';
import { Toasts } from './kit/elements/Toasts';
import { showActionBar } from './kit/elements/actionBarStore';
import { showToast } from './kit/elements/toastStore';
window.__show = { bar: showActionBar, toast: showToast };
function Page() {
  const [open, setOpen] = useState(false);
  return (
    <TooltipProvider>
      <div style={{ display: 'flex', gap: 40, padding: 60 }}>
        <Tooltip content="First tip"><button type="button">First</button></Tooltip>
        <Tooltip content="Second tip"><button type="button">Second</button></Tooltip>
        <MenuRoot><MenuTrigger asChild><button type="button">Menu</button></MenuTrigger>
          <MenuContent><MenuItem>One</MenuItem><MenuItem disabled>Two</MenuItem></MenuContent></MenuRoot>
        <Button onClick={() => setOpen(true)}>Busy dialog</Button>
      </div>
      <ActionBar />
      <DialogFrame open={open} onOpenChange={setOpen} title="Working" busy>Still running</DialogFrame>
      <Toasts />
    </TooltipProvider>);
}
createRoot(document.getElementById('component')).render(<Page />);
`;

try {
  const { page, context, errors } = await openComponent(browser, bridge, PAGE);
  // Time stands still unless the scenario moves it.
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 60_000);
  const first = page.getByRole('button', { name: 'First' });
  await first.waitFor();
  const tip = (text) => page.getByRole('tooltip').filter({ hasText: text });

  // Pointer timing under the clock.
  const box = await first.boundingBox();
  await page.mouse.move(box.x + 5, box.y + 5);
  await page.clock.runFor(300);
  assert.equal(await tip('First tip').count(), 0, 'open before 350 ms');
  await page.clock.runFor(60);
  await tip('First tip').first().waitFor();
  const second = await page.getByRole('button', { name: 'Second' }).boundingBox();
  // As a pointer travels, in steps, out of the open tooltip's grace area and onto the next.
  await page.mouse.move(second.x + 5, second.y + 5, { steps: 8 });
  await page.mouse.move(second.x + 7, second.y + 6);
  await page.clock.runFor(1);
  await tip('Second tip').first().waitFor();
  assert.equal(await tip('First tip').count(), 0);
  await page.mouse.move(0, 0);
  await page.clock.runFor(500);

  // Keyboard focus opens at once.
  await first.focus();
  await page.clock.runFor(1);
  await tip('First tip').first().waitFor();
  await screenshot(page, SCENARIO, 'tooltip');

  // A menu closed with Escape gives the focus back to its trigger; a disabled item is skipped.
  await page.getByRole('button', { name: 'Menu' }).click();
  await page.getByRole('menuitem', { name: 'One' }).waitFor();
  assert.equal(await page.getByRole('menuitem', { name: 'Two' }).getAttribute('aria-disabled'), 'true');
  await page.keyboard.press('Escape');
  await page.clock.runFor(50);
  await until(() => page.evaluate(() => document.activeElement?.textContent === 'Menu'), 'the focus');

  // A busy dialog stays open on Escape, and its close button is disabled.
  await page.getByRole('button', { name: 'Busy dialog' }).click();
  const dialog = page.getByRole('dialog', { name: 'Working' });
  await dialog.waitFor();
  await page.keyboard.press('Escape');
  assert.equal(await dialog.count(), 1);
  assert.ok(await dialog.getByRole('button', { name: 'Close' }).isDisabled());
  await page.reload();

  // An action-bar prompt takes the focus to its field and gives it back when cancelled.
  await page.getByRole('button', { name: 'Menu' }).focus();
  await page.evaluate(() => window.__show.bar({ kind: 'prompt', tone: 'danger', message: 'Delete branch topic?',
    detail: 'Type the branch name to confirm.', confirmLabel: 'Delete',
    fields: [{ kind: 'text', id: 'name', label: 'Branch', validate: (t) => (t === 'topic' ? null : 'Type topic to confirm.') }],
    onConfirm: () => new Promise(() => {}) }));
  const bar = page.getByRole('alertdialog', { name: 'Delete branch topic?' });
  await bar.waitFor();
  await page.clock.runFor(100);
  await until(() => page.evaluate(() => document.activeElement?.id === 'action-bar-name'), 'the focus');
  await bar.getByRole('button', { name: 'Delete' }).click();
  await bar.getByRole('alert').filter({ hasText: 'Type topic to confirm.' }).waitFor();
  for (const [message, tone] of [['Fetched origin', 'success'], ['Pushed main', 'success'], ['Push refused', 'danger'],
    ['Undone', 'neutral'], ['Checkpoint kept', 'neutral']]) {
    await page.evaluate(([m, t]) => window.__show.toast(m, { tone: t, detail: m === 'Push refused' ? 'non-fast-forward' : undefined }), [message, tone]);
  }
  assert.deepEqual(await page.locator('.vnt-toast-message').allTextContents(), ['Pushed main', 'Push refused', 'Undone', 'Checkpoint kept']);
  await screenshot(page, SCENARIO, 'action-bar-and-toasts');
  // A failure's notice stays until it is closed; the others go on their own.
  await page.clock.runFor(3200);
  assert.deepEqual(await page.locator('.vnt-toast-message').allTextContents(), ['Push refused']);
  await page.locator('.vnt-toast').getByRole('button', { name: 'Close' }).click();
  assert.equal(await page.locator('.vnt-toast').count(), 0);
  await bar.getByRole('button', { name: 'Cancel' }).click();
  await page.clock.runFor(100);
  await until(() => page.evaluate(() => document.activeElement?.textContent === 'Menu'), 'the focus');
  assert.deepEqual(errors, []);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}
