// The alert window, the main window's title bar and the toolbox in Debian's
// Chromium against the test server and the real back end. The machine is a
// snapshot folder the test writes events into; the tool launcher finds a
// stand-in `cmd` that records its arguments. Screenshots go to KESTRUNE_E2E_OUTPUT.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { shoot } from './pages.mjs';
import { launchChromium, startTestServer } from './testServer.mjs';

const machine = mkdtempSync(join(tmpdir(), 'kestrune-e2e-machine-'));
const systemChannel = join(machine, 'events', 'System');
const programs = join(machine, 'programs');
const launches = join(machine, 'launches.txt');
let server;
let browser;

before(async () => {
  mkdirSync(systemChannel, { recursive: true });
  mkdirSync(programs);
  writeFileSync(join(programs, 'cmd'), `#!/bin/sh\nprintf '%s|' "$@" >> '${launches}'\necho >> '${launches}'\n`);
  chmodSync(join(programs, 'cmd'), 0o755);
  server = await startTestServer({ machine, env: { KESTRUNE_PROGRAM_FOLDERS: programs } });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(machine, { recursive: true, force: true });
});

/** A window's page in a context of its own (its token cookie), then at `path` if given. */
async function openWindow(url, viewport, path) {
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(30000); // a busy machine loads pages slowly
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  if (path) await page.goto(`${server.origin}${path}`);
  return { page, errors };
}

/** A System event as the event log renders it. */
function writeEvent(recordId, { eventId, level, created, data }) {
  const items = data.map(([name, value]) => `<Data Name='${name}'>${value}</Data>`).join('');
  writeFileSync(
    join(systemChannel, `${recordId}.xml`),
    `<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='Service Control Manager'/>` +
      `<EventID Qualifiers='49152'>${eventId}</EventID><Level>${level}</Level><Task>0</Task><Opcode>0</Opcode>` +
      `<Keywords>0x8080000000000000</Keywords><TimeCreated SystemTime='${created.toISOString()}'/>` +
      `<EventRecordID>${recordId}</EventRecordID><Channel>System</Channel><Computer>WS-0142</Computer></System>` +
      `<EventData>${items}</EventData></Event>`,
  );
}

const cardHeaders = (page) => page.locator('article').evaluateAll((cards) => cards.map((c) => c.firstElementChild.nextElementSibling.firstElementChild.textContent));

describe('alert window', () => {
  it('scans, shows the placeholder, then the stored errors as one group with its count', async () => {
    const { page, errors } = await openWindow(server.alertUrl, { width: 300, height: 400 });
    // Every alert answer is held back until the waiting text has been seen: the
    // page before the reload polls every second, so its call may come first.
    let release;
    const released = new Promise((resolve) => (release = resolve));
    await page.route('**/__kestrune/invoke', async (route) => {
      if (route.request().postData()?.includes('"get_alert_data"')) await released;
      // The page before the reload is gone by the time its call is let through.
      await route.continue().catch(() => {});
    });
    await page.reload();
    await page.getByText('Scanning System Alerts...', { exact: true }).waitFor();
    release();
    await page.locator('article').first().waitFor();
    assert.deepEqual(await cardHeaders(page), ['INFORMATION420(x0)']);
    assert.equal(await page.locator('article strong').textContent(), 'System Status');

    // Three identical errors and a newer warning, stored by one pass right after their creation.
    const now = Date.now();
    const service = [['param1', 'Contoso Sync Agent'], ['param2', '%%1053']];
    for (const [i, created] of [now - 3000, now - 2000, now - 1000].entries()) {
      writeEvent(500 + i, { eventId: 7000, level: 2, created: new Date(created), data: service });
    }
    writeEvent(510, { eventId: 7036, level: 3, created: new Date(now), data: [['param1', 'Print Spooler'], ['param2', 'stopped']] });
    const from = server.lines.length;
    server.send('collect');
    await server.waitForLine((line) => line === 'collected' || line.startsWith('collect failed'), { from }).then((line) =>
      assert.equal(line, 'collected'),
    );
    await page.waitForFunction(() => document.querySelectorAll('article').length === 2, null, { timeout: 15000 });
    assert.deepEqual(await cardHeaders(page), ['WARNING7036(x1)', 'ERROR7000(x3)']);
    const error = page.locator('article').nth(1);
    assert.equal(await error.locator('strong').textContent(), 'param1: Contoso Sync Agent ');
    // The message is split at "|" and nothing is trimmed.
    assert.match(await error.textContent(), /Agent {2}- {2}param2: %%1053$/);

    // At 300 x 400 the cards fit the window's width: nothing scrolls sideways.
    const overflow = await page.evaluate(() => {
      const list = document.querySelector('article').parentElement;
      return [list.scrollWidth - list.clientWidth, document.documentElement.scrollWidth - innerWidth];
    });
    assert.deepEqual(overflow, [0, 0]);
    await shoot(page, 'alert-window-with-alerts');
    assert.deepEqual(errors, []);
    await page.context().close();
  });
});

describe('main window chrome', () => {
  it('reaches the window commands from the title bar buttons and opens the maker\'s site from the menu', async () => {
    const { page, errors } = await openWindow(server.mainUrl, { width: 800, height: 600 });
    const from = server.lines.length;
    const heard = (line) => server.waitForLine((l) => l === line, { from });

    await page.getByRole('button', { name: 'Maximize' }).click();
    await heard('window main maximize');
    await page.getByRole('button', { name: 'Restore' }).click();
    await heard('window main unmaximize');
    await page.getByRole('button', { name: 'Maximize' }).waitFor();
    await page.getByRole('button', { name: 'Minimize' }).click();
    await heard('window main minimize');

    // A double-click on the logo toggles maximize (the free row is the host's: a real-window test
    // covers it); the button keeps its label.
    await page.getByAltText('Kestrune Logo').dblclick();
    await server.waitForLine((l) => l === 'window main maximize', { from: server.lines.indexOf('window main minimize') });
    await page.getByRole('button', { name: 'Maximize' }).waitFor();

    await page.getByRole('button', { name: /Kestrune Logo/ }).click();
    await shoot(page, 'main-menu-signed-out');
    await page.getByRole('button', { name: 'Visit Website' }).click();
    await heard('open_url https://kestrune.example/');
    assert.equal(await page.getByRole('button', { name: 'Visit Website' }).count(), 0);

    await page.getByRole('button', { name: 'Close' }).click();
    await heard('window main close');
    assert.deepEqual(errors, []);
    await page.context().close();
  });
});

describe('toolbox', () => {
  it('pins a tool into the Pinned tab and launches tools with their own command and kind', async () => {
    const { page, errors } = await openWindow(server.mainUrl, { width: 1000, height: 700 }, '/toolbox/all');
    const cards = () => page.locator('article[data-tool-id]').evaluateAll((all) => all.map((c) => c.dataset.toolId));
    await page.getByRole('article', { name: 'Open Task Manager' }).waitFor();
    assert.equal(await page.getByRole('link', { name: 'Pinned' }).count(), 0);

    await page.getByRole('button', { name: 'Pin Open Task Manager' }).click();
    await page.getByRole('link', { name: 'Pinned' }).click();
    await page.waitForURL('**/toolbox/pinned');
    await page.waitForFunction(() => document.querySelectorAll('article[data-tool-id]').length === 1);
    assert.deepEqual(await cards(), ['toolbox-6']);
    const stored = await page.evaluate(() => window.__KESTRUNE__.invoke('get_all_user_preferences'));
    assert.deepEqual(stored.find(([key]) => key === 'TOOLBOX_PINNED'), ['TOOLBOX_PINNED', '["toolbox-6"]']);

    await page.getByRole('button', { name: 'Run Open Task Manager' }).click();
    await page.getByRole('button', { name: 'Run Open Task Manager' }).getByText('Launching...').waitFor();
    await page.getByRole('link', { name: 'Configuration' }).click();
    await page.waitForURL('**/toolbox/configuration');
    await page.getByRole('button', { name: 'Run Show system info' }).click();
    const recorded = async () => {
      for (let i = 0; i < 100; i++) {
        const text = (() => {
          try {
            return readFileSync(launches, 'utf8');
          } catch {
            return '';
          }
        })();
        if (text.split('\n').filter(Boolean).length >= 2) return text.split('\n').filter(Boolean);
        await page.waitForTimeout(100);
      }
      return readFileSync(launches, 'utf8').split('\n').filter(Boolean);
    };
    // GUI starts the program; CMD opens a console that stays.
    assert.deepEqual(await recorded(), ['/C|start||taskmgr.exe|', '/C|start|cmd|/k|systeminfo|']);

    // On Configuration the pinned tool is not a Configuration tool; on All it comes first.
    await page.getByRole('link', { name: 'All' }).click();
    await page.waitForFunction(() => document.querySelectorAll('article[data-tool-id]').length > 10);
    assert.equal((await cards())[0], 'toolbox-6');
    await page.getByRole('button', { name: 'Open toolbox search' }).click();
    await page.getByRole('searchbox', { name: 'Search toolbox' }).fill('tracert');
    await page.waitForFunction(() => document.querySelectorAll('article[data-tool-id]').length >= 1);
    assert.ok((await page.locator('article code').allTextContents()).every((c) => c.toLowerCase().includes('tracert')));
    await page.getByRole('searchbox', { name: 'Search toolbox' }).fill('');
    await shoot(page, 'toolbox-all');
    assert.deepEqual(errors, []);
    await page.context().close();
  });
});

describe('ask', () => {
  const BETA = { beta: { name: 'Beta', status: 'active', urlTemplate: 'https://beta.example/s?q={query}&x={query}' } };
  /** Answers every open_url with the opener's refusal, as the back end does for an address it will not open. */
  const refuseOpens = (page) =>
    page.route('**/__kestrune/invoke', (route) => {
      if (!route.request().postData()?.includes('"plugin:opener|open_url"')) return route.continue();
      return route.fulfill({ json: { ok: false, value: 'Not allowed to open url https://beta.example/' } });
    });

  it('opens a template with the query twice; a refused open is shown on the alert button and in the dialog', async () => {
    const alert = await openWindow(server.alertUrl, { width: 300, height: 400 });
    await alert.page.evaluate((endpoints) => window.__KESTRUNE__.invoke('set_user_preference', { key: 'SEARCH_ENDPOINTS', value: endpoints }),
      JSON.stringify(BETA));
    await alert.page.reload();
    const button = alert.page.locator('article').first().getByRole('button', { name: 'Tobik' });
    // Until the preferences are in there is no provider and a click opens nothing: click again until it opens.
    const before = server.opened.length;
    for (let tries = 0; server.opened.length === before; tries++) {
      assert.ok(tries < 120, 'the alert button opened nothing');
      await button.click();
      await alert.page.waitForTimeout(1000);
    }
    const address = server.opened.at(-1);
    // The card's alert (placeholder or a stored group) fills the first place; the second stays, encoded.
    assert.match(address, /^https:\/\/beta\.example\/s\?q=Analyze%20the%20selected%20alert%20.+%0A%0A.*event_id%3A%20.+&x=%7Bquery%7D$/);

    await refuseOpens(alert.page);
    await button.click();
    await alert.page.locator('article').first().locator('button[data-failed="true"][title="Could not open Beta"]').waitFor();
    await shoot(alert.page, 'alert-ask-refused');
    assert.deepEqual(alert.errors, []);
    await alert.page.context().close();

    const main = await openWindow(server.mainUrl, { width: 1000, height: 700 }, '/toolbox/all');
    await main.page.getByRole('article', { name: 'Open Task Manager' }).waitFor();
    await refuseOpens(main.page);
    await main.page.getByRole('article', { name: 'Open Task Manager' }).getByRole('button', { name: 'Tobik' }).click();
    const dialog = main.page.getByRole('dialog', { name: 'Your AI Request' });
    await dialog.getByRole('button', { name: 'Send to Beta' }).click();
    await dialog.getByRole('alert').getByText('Could not open Beta.', { exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Send to Beta' }).waitFor(); // ready to try again
    await shoot(main.page, 'ask-dialog-refused');
    assert.deepEqual(main.errors, []);
    await main.page.context().close();
  });
});
