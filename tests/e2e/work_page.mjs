// Work mode on one repository, for the work scenarios: the repository added as the product adds
// a folder (catalogued, then opened, which starts its watcher), the page entered with it active
// and work mode chosen; and a changed file's row, found by its label.
import { command, launchReady, openApp } from './harness.mjs';

export async function openWork(browser, bridge, repo) {
  const added = await command(bridge, 'catalogue_add', { path: repo });
  await command(bridge, 'repository_open', { repoId: added.id });
  const opened = await openApp(browser, bridge,
    { stored: { 'vantorel.navigation.v1': JSON.stringify({ activeRepoId: added.id, openTabIds: [added.id] }) } });
  await launchReady(opened.page);
  await opened.page.keyboard.press('Control+2');
  return { ...opened, added };
}

export const fileRow = (page, label) => page.getByRole('button', { name: label, exact: true });
