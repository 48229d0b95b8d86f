// The dashboard in Debian's Chromium against the test server and the real back
// end on the sample machine: every chart drawn with data, the layout following
// the width, the empty state for a chart without rows or with a failed request,
// and a first start whose events arrive after the page has loaded.
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { eventually, openWindow, shoot, storePreference } from './pages.mjs';
import { launchChromium, SAMPLE_MACHINE, startTestServer } from './testServer.mjs';

let server;
let browser;

before(async () => {
  server = await startTestServer({ machine: SAMPLE_MACHINE });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const dashboard = (viewport) => openWindow(browser, `${server.mainUrl}`, viewport);

/** Per card: its id, whether its chart has drawn marks (bars or slices), and its text. */
const cards = (page) => page.$$eval('[data-chart-id]', (elements) => elements.map((card) => ({
  id: card.getAttribute('data-chart-id'),
  marks: card.querySelectorAll('.recharts-bar-rectangle path, .recharts-pie-sector path').length,
  text: card.textContent,
})));

const gridColumns = (page) => page.$eval('[data-chart-id]', (card) =>
  getComputedStyle(card.parentElement).gridTemplateColumns.split(' ').length);

const chartHeight = (page) => page.$eval('[data-chart-id] > div', (wrapper) => parseFloat(wrapper.style.minHeight));

async function allChartsDrawn(page, count = 15) {
  await page.waitForFunction((n) => {
    const all = [...document.querySelectorAll('[data-chart-id]')];
    return all.length === n && all.every((card) => card.querySelector('.recharts-bar-rectangle path, .recharts-pie-sector path'));
  }, count);
}

describe('dashboard', () => {
  it('draws all fifteen charts with data from the sample machine', async () => {
    const { page, errors, consoleLines } = await dashboard({ width: 800, height: 600 });
    await allChartsDrawn(page);
    const drawn = await cards(page);
    assert.deepEqual(drawn.map((c) => c.id), [
      'EVENT_LOGS::events_by_level', 'EVENT_LOGS::events_by_provider', 'EVENT_LOGS::events_by_log_name',
      'DEVICE_DRIVERS::drivers_by_pnp_class', 'DEVICE_DRIVERS::drivers_by_service', 'DEVICE_DRIVERS::drivers_by_manufacturer',
      'SERVICE_INFO::services_by_status_code', 'SERVICE_INFO::services_by_start_type', 'SERVICE_INFO::services_by_account',
      'STARTUP_APPS::startups_by_user', 'STARTUP_APPS::startups_by_location', 'STARTUP_APPS::startups_by_name',
      'TASK_INFO::tasks_by_state', 'TASK_INFO::tasks_by_enabled', 'TASK_INFO::tasks_by_name',
    ]);
    // The sample has seven event levels and more than nine providers: the palette starts over at the tenth bar.
    const levels = drawn.find((c) => c.id === 'EVENT_LOGS::events_by_level');
    assert.ok(levels.marks >= 5, `only ${levels.marks} event levels drawn`);
    const fills = await page.$$eval('[data-chart-id="EVENT_LOGS::events_by_provider"] .recharts-bar-rectangle path',
      (paths) => paths.map((p) => p.getAttribute('fill')));
    assert.ok(fills.length >= 10, `only ${fills.length} providers drawn`);
    assert.deepEqual(fills.slice(0, 10), [1, 2, 3, 4, 5, 6, 7, 8, 9, 1].map((i) => `var(--chart-color-${i})`));
    assert.equal(drawn.some((c) => c.text.includes('No data')), false);
    await shoot(page, 'dashboard-800');
    assert.deepEqual(errors, []);
    // No device is registered here, so the start-up sign-in writes its one line.
    const unexpected = consoleLines.filter((l) => l.type === 'error' && !l.text.startsWith('Auth Error: '));
    assert.deepEqual(unexpected, []);
    await page.context().close();
  });

  it('goes from one column to four as the window widens', async () => {
    const { page } = await dashboard({ width: 600, height: 700 });
    await allChartsDrawn(page);
    // The page box pads the dashboard by 16 px on each side; heights follow the layout rule.
    for (const [width, columns, height] of [[600, 1, 340], [800, 2, 229], [1100, 3, 213], [1600, 4, 236], [700, 1, 403]]) {
      await page.setViewportSize({ width, height: 700 });
      await page.waitForFunction((n) => {
        const card = document.querySelector('[data-chart-id]');
        return getComputedStyle(card.parentElement).gridTemplateColumns.split(' ').length === n;
      }, columns);
      assert.equal(await gridColumns(page), columns, `columns at ${width} px`);
      assert.equal(await chartHeight(page), height, `chart height at ${width} px`);
      if (width === 1600) {
        await allChartsDrawn(page);
        await shoot(page, 'dashboard-1600');
      }
    }
    await page.context().close();
  });

  it('shows the empty state for a chart without rows and for a failed request, which writes its line', async () => {
    const { page, consoleLines } = await dashboard({ width: 1600, height: 900 });
    await allChartsDrawn(page);
    const column = (key, calcColumn, selectAlias) => ({
      key, ordinal: 0, calcColumn, selectAlias, castType: 'TEXT', filters: [], limit: 25, offset: 0, orderBy: 'ASC',
      remWidth: 10, showColumn: true,
    });
    const chart = (chartKey, title, xColumn) => ({
      chartKey, title, chartType: 'bar', xColumn, yColumn: 'rowcount', legendColumn: null, limit: 25, offset: 0,
    });
    await storePreference(page, 'SYS_USER_DATA_CONFIG', JSON.stringify({
      lastUpdate: new Date().toISOString(),
      configs: [
        // A table that exists and is empty on this machine.
        { tableName: 'PROCESS_INFO', displayName: 'Processes', limit: 25, offset: 0,
          columns: [column('name', 'name', 'Name'), { ...column('rowcount', 'count(1)', 'RowCount'), orderBy: 'DESC' }],
          charts: [chart('processes_by_name', 'Processes by Name', 'name')] },
        // A column that the back end refuses.
        { tableName: 'SERVICE_INFO', displayName: 'Services', limit: 25, offset: 0,
          columns: [column('broken', 'no_such_column', 'Broken'), { ...column('rowcount', 'count(1)', 'RowCount'), orderBy: 'DESC' }],
          charts: [chart('services_broken', 'Broken Services', 'broken')] },
      ],
    }));
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('[data-chart-id]').length === 2
      && [...document.querySelectorAll('[data-chart-id]')].every((card) => card.textContent.includes('No data')));
    const shown = await cards(page);
    assert.deepEqual(shown.map((c) => [c.id, c.marks, c.text]), [
      ['PROCESS_INFO::processes_by_name', 0, 'Processes by NameNo data'],
      ['SERVICE_INFO::services_broken', 0, 'Broken ServicesNo data'],
    ]);
    const failures = () => consoleLines.filter((l) => l.type === 'error').map((l) => l.text);
    await eventually(() => failures().some((text) =>
      text.startsWith('[IPC:Error] ChartFetch:services_broken failed: Query failed: ') && text.includes('no_such_column')),
    () => failures().join('\n'));
    assert.equal(failures().some((text) => text.includes('processes_by_name')), false);
    await shoot(page, 'dashboard-empty-states');
    await page.context().close();
  });
});

// Runs in the page before its scripts: the 30 s refresh never comes, so only
// the back end's "database-changed" can bring rows stored after the first load.
function withoutPeriodicRefresh() {
  const original = window.setInterval;
  window.setInterval = function (handler, delay, ...rest) {
    return delay === 30000 ? 0 : original.call(this, handler, delay, ...rest);
  };
}

describe('dashboard on a first start', () => {
  let machine;
  let firstStart;

  before(async () => {
    // The sample machine whose event logs are still empty: the first pass finds nothing.
    machine = mkdtempSync(join(tmpdir(), 'kestrune-first-start-'));
    cpSync(SAMPLE_MACHINE, machine, { recursive: true });
    for (const channel of readdirSync(join(machine, 'events'))) {
      rmSync(join(machine, 'events', channel), { recursive: true });
      mkdirSync(join(machine, 'events', channel));
    }
    firstStart = await startTestServer({ machine });
  });
  after(async () => {
    await firstStart?.stop();
    if (machine) rmSync(machine, { recursive: true, force: true });
  });

  it('draws the events that the next pass stores without waiting for the periodic refresh', async () => {
    // The script is in place before the page's first load: a reload would leave the first document's long
    // poll of the test server waiting, and it could take the event meant for the second.
    const { page, errors } = await openWindow(browser, firstStart.mainUrl, { width: 800, height: 600 },
      withoutPeriodicRefresh);
    const eventCard = page.locator('[data-chart-id="EVENT_LOGS::events_by_level"]');
    await eventually(async () => (await eventCard.textContent()).includes('No data'), () => 'the event chart is not empty');
    await shoot(page, 'dashboard-first-start-before-pass');

    cpSync(join(SAMPLE_MACHINE, 'events'), join(machine, 'events'), { recursive: true });
    const from = firstStart.lines.length;
    firstStart.send('collect');
    await firstStart.waitForLine((line) => line === 'collected', { from, timeout: 120_000 });
    await page.waitForFunction(() => ['events_by_level', 'events_by_provider', 'events_by_log_name'].every((key) =>
      document.querySelector(`[data-chart-id="EVENT_LOGS::${key}"] .recharts-bar-rectangle path`)));
    await shoot(page, 'dashboard-first-start-after-pass');
    assert.deepEqual(errors, []);
    await page.context().close();
  });
});
