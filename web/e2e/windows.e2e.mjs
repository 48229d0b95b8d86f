// Both windows' pages in Debian's Chromium against the test server and the real
// back end: routing with the last sub-page, the theme across windows and
// reloads, the alert page. Screenshots go to KESTRUNE_E2E_OUTPUT when set.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openWindow as openPage, shoot } from './pages.mjs';
import { launchChromium, startTestServer } from './testServer.mjs';

let server;
let browser;

before(async () => {
  server = await startTestServer();
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const openWindow = (url, viewport) => openPage(browser, url, viewport);

const path = (page) => new URL(page.url()).pathname;
const canvas = (page) => page.evaluate(() => document.documentElement.style.getPropertyValue('--canvas-background'));
const themeOf = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));

/** Every file below a folder. */
function filesUnder(folder) {
  return readdirSync(folder).flatMap((name) => {
    const full = join(folder, name);
    return statSync(full).isDirectory() ? filesUnder(full) : [full];
  });
}

describe('main window', () => {
  it('opens on the dashboard, routes between areas and returns to the last sub-page', async () => {
    const { page, errors } = await openWindow(server.mainUrl, { width: 800, height: 600 });
    assert.equal(path(page), '/dashboard');
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor();

    await page.getByRole('link', { name: 'Toolbox', exact: true }).click();
    await page.waitForURL('**/toolbox/applications');
    await page.getByRole('link', { name: 'Network' }).click();
    await page.waitForURL('**/toolbox/network');
    await page.getByRole('link', { name: 'Data View' }).click();
    await page.waitForURL('**/data/EVENT_LOGS');
    await page.getByRole('link', { name: 'Toolbox', exact: true }).click();
    await page.waitForURL('**/toolbox/network');

    // A reload of a deep path is answered with the main page, and the memory outlives it.
    await page.goto(`${server.origin}/data/TASK_INFO`);
    await page.getByRole('navigation', { name: 'Data navigation' }).waitFor();
    assert.equal(await page.getByRole('link', { name: 'Tasks' }).getAttribute('aria-current'), 'page');
    assert.equal(await page.getByRole('link', { name: 'Data View' }).getAttribute('aria-current'), 'page');
    await page.getByRole('link', { name: 'Dashboard' }).click();
    await page.getByRole('link', { name: 'Data View' }).click();
    await page.waitForURL('**/data/TASK_INFO');

    await page.goto(`${server.origin}/dashboard/extra`);
    await page.getByText('Not Found', { exact: true }).waitFor();
    assert.equal(await page.getByRole('navigation', { name: 'Main navigation' }).isVisible(), true);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('applies a theme chosen in the preferences to both windows, and keeps it across reloads', async () => {
    const main = await openWindow(`${server.mainUrl}`, { width: 800, height: 600 });
    const alert = await openWindow(server.alertUrl, { width: 300, height: 400 });
    await alert.page.getByRole('article').first().waitFor();
    for (const { page } of [main, alert]) {
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'tobik-blue-light');
    }
    await shoot(main.page, 'main-default-theme');
    await shoot(alert.page, 'alert-default-theme');

    await main.page.goto(`${server.origin}/settings`);
    await main.page.waitForURL('**/settings/appearance');
    await main.page.getByRole('combobox', { name: 'Theme' }).selectOption({ label: 'Void Magenta' });
    await main.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'magenta-dark');
    assert.equal(await canvas(main.page), '#260429');

    const stored = await main.page.evaluate(() => window.__KESTRUNE__.invoke('get_all_user_preferences'));
    assert.deepEqual(stored.find(([key]) => key === 'THEME'), ['THEME', 'magenta-dark']);
    // The store is encrypted: the chosen id appears in no file of the data folder.
    for (const file of filesUnder(server.data)) {
      assert.equal(readFileSync(file).includes('magenta-dark'), false, `${file} holds the preference in plain text`);
    }

    // The alert window reads the preferences again on its next load.
    await alert.page.reload();
    await alert.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'magenta-dark');
    assert.equal(await canvas(alert.page), '#260429');
    await shoot(alert.page, 'alert-dark-theme');

    await main.page.reload();
    await main.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'magenta-dark');
    assert.equal(await themeOf(main.page), 'magenta-dark');
    await main.page.goto(`${server.origin}/dashboard`);
    await main.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'magenta-dark');
    await shoot(main.page, 'main-dark-theme');
    assert.deepEqual([...main.errors, ...alert.errors], []);
    await main.page.context().close();
    await alert.page.context().close();
  });
});
