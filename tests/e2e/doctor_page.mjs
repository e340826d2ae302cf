// The whole interface on a component page, for the doctor's scenarios: the navigation store
// reachable for steps another screen would take, the rail's doctor button and the doctor's tabs.
import { APP_WITH_NAVIGATION, openComponent, until } from './harness.mjs';

export async function openDoctorPage(browser, bridge) {
  const { page, errors } = await openComponent(browser, bridge, APP_WITH_NAVIGATION, { width: 1440, height: 900 });
  // Scans and first reads share the machine with other work: the bound of every wait.
  page.setDefaultTimeout(60_000);
  const nav = (script, arg) => page.evaluate(script, arg);
  const rail = page.getByRole('navigation', { name: 'Primary modes' });
  const doctorButton = rail.getByRole('button', { name: /^Doctor/ });
  const tabs = page.getByRole('tablist', { name: 'Doctor' });
  const tab = (name) => tabs.getByRole('tab', { name: new RegExp(`^${name}`) });
  const selected = async (name) => (await tab(name).getAttribute('aria-selected')) === 'true';
  await rail.waitFor();
  await until(async () => (await doctorButton.getAttribute('aria-disabled')) !== 'true', 'the doctor available');
  // Opens a tab for a repository as the doors do, and waits for the page to show it.
  const openTab = async (repoId, doctorTab, name) => {
    await nav(([id, to]) => window.__navigation.getState().navigate({ mode: 'doctor', repoId: id, doctorTab: to }), [repoId, doctorTab]);
    await until(() => selected(name), `the ${name} tab`);
  };
  return { page, errors, nav, rail, doctorButton, tab, selected, openTab };
}

// A check that each answer the page reads has the fields its screens read, so that a field
// cannot go missing from the back end's forms unnoticed: `fields` maps a kind to its names.
export const fieldChecker = (fields) => (value, kind, where) => {
  for (const field of fields[kind]) {
    if (!value || !(field in value)) throw new Error(`${where}: ${kind} lacks "${field}" in ${JSON.stringify(value)}`);
  }
  return value;
};
