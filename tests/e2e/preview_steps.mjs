// Steps through the operation preview for the scenarios: it runs a safe change at once, asks
// in the action bar or shows its review, by the change's risk.
import { until } from './bridge_process.mjs';

// Confirms whatever the preview shows until `done` holds; `shown` runs once before a confirm.
export async function confirmUntil(page, done, what, shown = async () => undefined) {
  await until(async () => {
    if (await done()) return true;
    const bar = page.locator('[data-confirm]');
    const review = page.getByRole('dialog', { name: 'Operation preview' }).getByRole('button', { name: 'Confirm' });
    const target = (await bar.count()) ? bar.first() : (await review.count()) ? review : null;
    if (target) {
      await shown();
      // A confirm already pressed stays on screen, disabled, while its run starts: a click on it
      // gives up soon and the loop looks again, rather than waiting out the page's bound.
      await target.click({ timeout: 3_000 }).catch(() => undefined);
    }
    return false;
  }, what);
  // Git shows the change before the page has read it back: the operation is over for a person
  // once its "Working: …" line is gone, and the action bar takes no prompt before then.
  await page.locator('.vnt-action-bar[role="status"]').waitFor({ state: 'detached' });
}
