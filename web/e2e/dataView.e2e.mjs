// The data view in Debian's Chromium against the test server and the real back
// end on the sample machine: tabs and sorting, ticking values (stored across a
// reload), paging, a width drag with its preference writes, and the ask dialog
// handing a row's address to the opener.
import assert from 'node:assert/strict';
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

// Runs in the page before its scripts: keeps every table query's options, and
// every preference write with its start and end, to see how many of one key
// are in flight at once.
function recordPreferenceWrites() {
  window.__writes = [];
  window.__tableQueries = [];
  const original = window.fetch;
  window.fetch = function (url, init) {
    const message = String(url).endsWith('/__kestrune/invoke') ? JSON.parse(init.body) : null;
    if (message?.cmd === 'get_table_data') window.__tableQueries.push(message.args.options);
    if (message?.cmd !== 'set_user_preference') return original.apply(this, arguments);
    const write = { key: message.args.key, value: message.args.value, start: performance.now() };
    window.__writes.push(write);
    return original.apply(this, arguments).then((response) => {
      write.end = performance.now();
      return response;
    });
  };
}

async function dataView(path, viewport = { width: 1400, height: 900 }) {
  const opened = await openWindow(browser, server.mainUrl, viewport);
  await opened.page.context().addInitScript(recordPreferenceWrites);
  await opened.page.goto(`${server.origin}${path}`);
  await opened.page.getByRole('navigation', { name: 'Data navigation' }).waitFor();
  return opened;
}

const gridRows = (page) => page.locator('[class*="body"] > [role="row"]');
const header = (page, alias) => page.getByRole('button', { name: new RegExp(`^${alias}( [↑↓])?$`) });
const popup = (page, alias) => page.getByRole('dialog', { name: `${alias} filter` });

/** The texts of one column of the grid, by its position among the header cells. */
async function columnTexts(page, alias) {
  const aliases = await page.locator('[role="row"] [aria-expanded]').evaluateAll((cells) => cells.map((c) => c.textContent.replace(/ [↑↓]?$/, '')));
  const index = aliases.indexOf(alias);
  return gridRows(page).evaluateAll((rows, i) => rows.map((row) => row.children[i].textContent), index);
}

const storedConfig = (page) => page.evaluate(async () => {
  const stored = await window.__KESTRUNE__.invoke('get_all_user_preferences');
  return JSON.parse(stored.find(([key]) => key === 'SYS_USER_DATA_CONFIG')[1]);
});

describe('data view', () => {
  it('browses each tab, and sorts a column', async () => {
    const { page, errors } = await dataView('/data/EVENT_LOGS');
    for (const [tab, path, firstCaption] of [['Drivers', 'DEVICE_DRIVERS', 'Name ↑'], ['Services', 'SERVICE_INFO', 'Status Code ↑'],
      ['Startups', 'STARTUP_APPS', 'User ↑'], ['Tasks', 'TASK_INFO', 'Name ↑'], ['Events', 'EVENT_LOGS', 'Time Created ↓']]) {
      await page.getByRole('link', { name: tab }).click();
      await page.waitForURL(`**/data/${path}`);
      const second = page.locator('[role="row"] [aria-expanded]').nth(1);
      await eventually(async () => (await second.textContent()) === firstCaption, () => `the header of ${tab}`);
      await eventually(async () => (await gridRows(page).count()) > 0, () => `no rows on ${tab}`);
      await page.locator('.recharts-bar-rectangle path, .recharts-pie-sector path').first().waitFor();
    }
    await shoot(page, 'data-view-events');

    await page.getByRole('link', { name: 'Services' }).click();
    await eventually(async () => (await gridRows(page).count()) > 0);
    await header(page, 'Status Code').click();
    await popup(page, 'Status Code').getByRole('button', { name: 'CLEAR', exact: true }).click();
    await header(page, 'Name').click();
    await popup(page, 'Name').getByRole('button', { name: 'DSC' }).click();
    assert.equal(await header(page, 'Name').textContent(), 'Name ↓');
    await eventually(async () => {
      const names = await columnTexts(page, 'Name');
      return names.length > 1 && names.join('\n') === [...names].sort().reverse().join('\n');
    }, () => 'the service names are not in descending order');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('ticks two values, narrowing the grid and the charts, and keeps them across a reload', async () => {
    const { page } = await dataView('/data/EVENT_LOGS');
    await eventually(async () => (await gridRows(page).count()) === 25);
    const barsOf = (title) => page.locator('[class*="chartsRow"] > div').filter({ hasText: title })
      .locator('.recharts-bar-rectangle path').count();
    await eventually(async () => (await barsOf('Events by Provider')) > 2, () => 'the provider chart has no bars');

    await header(page, 'Provider Name').click();
    const list = popup(page, 'Provider Name');
    await list.getByRole('checkbox', { name: 'Service Control Manager' }).click();
    await list.getByRole('checkbox', { name: 'Microsoft-Windows-Kernel-Power' }).click();
    await shoot(page, 'data-view-filter-popup');
    await page.keyboard.press('Escape');
    const chosen = new Set(['Service Control Manager', 'Microsoft-Windows-Kernel-Power']);
    await eventually(async () => {
      const providers = await columnTexts(page, 'Provider Name');
      return providers.length > 0 && providers.every((p) => chosen.has(p));
    }, () => 'the grid still shows other providers');
    await eventually(async () => (await barsOf('Events by Provider')) === 2, () => 'the provider chart did not narrow');

    const stored = await storedConfig(page);
    assert.deepEqual(stored.configs[0].columns.find((c) => c.selectAlias === 'Provider Name').filters, [
      { operator: '=', value: 'Service Control Manager' }, { operator: '=', value: 'Microsoft-Windows-Kernel-Power' },
    ]);

    // The page's first queries wait for the stored configuration: none goes out unfiltered.
    await page.reload();
    let providers = [];
    await eventually(async () => {
      providers = await columnTexts(page, 'Provider Name');
      return providers.length > 0 && providers.every((p) => chosen.has(p));
    }, () => `after the reload the grid shows ${providers.join(', ')}`);
    const eventQueries = await page.evaluate(() => window.__tableQueries.filter((o) => o.table === 'EVENT_LOGS'));
    const unfiltered = eventQueries.filter((o) => o.columns.length > 1
      && o.columns.find((c) => c.selectAlias === 'Provider Name')?.filters.length !== 2);
    assert.ok(eventQueries.length > 0);
    assert.deepEqual(unfiltered.map((o) => o.columns.map((c) => c.selectAlias).join(', ')), [],
      'queries went out with the built-in configuration');
    await header(page, 'Provider Name').click();
    for (const name of chosen) {
      assert.equal(await popup(page, 'Provider Name').getByRole('checkbox', { name }).getAttribute('aria-checked'), 'true');
    }
    await popup(page, 'Provider Name').getByRole('button', { name: 'CLEAR FILTER' }).click();
    await eventually(async () => (await storedConfig(page)).configs[0].columns[2].filters.length === 0);
    await page.context().close();
  });

  it('keeps a filter popup whole within the window, at its own 800 x 600 and at 300 px wide', async () => {
    // Whole: inside the window, and on top wherever it lies (no scroll area clips it).
    const wholeness = (dialog) => dialog.evaluate((element) => {
      const r = element.getBoundingClientRect();
      const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
      const points = [[r.left + 3, r.top + 3], [r.right - 3, r.top + 3], [r.left + 3, r.bottom - 3], [r.right - 3, r.bottom - 3]];
      const covered = points.filter(([x, y]) => !element.contains(document.elementFromPoint(x, y)));
      return { inside, covered: covered.length, box: [r.left, r.top, r.right, r.bottom].map(Math.round), window: [innerWidth, innerHeight] };
    });
    const { page } = await dataView('/data/EVENT_LOGS', { width: 800, height: 600 });
    await eventually(async () => (await gridRows(page).count()) === 25);
    for (const [width, alias, shot] of [[800, 'Provider Name', 'data-view-filter-popup-800x600'],
      [300, 'Time Created', 'data-view-filter-popup-300x600'], [300, 'Message', 'data-view-filter-popup-300x600-right']]) {
      await page.setViewportSize({ width, height: 600 });
      await header(page, alias).click();
      const dialog = popup(page, alias);
      await eventually(async () => (await dialog.getByRole('checkbox').count()) > 5, () => `the values of ${alias}`);
      await shoot(page, shot);
      const seen = await wholeness(dialog);
      assert.ok(seen.inside && seen.covered === 0, `the ${alias} popup at ${width} px is cut: ${JSON.stringify(seen)}`);
      // Its last value can be scrolled into the popup's own box.
      const last = dialog.getByRole('checkbox').last();
      await last.scrollIntoViewIfNeeded();
      assert.ok(await last.evaluate((row) => {
        const r = row.getBoundingClientRect();
        const box = row.closest('[role="dialog"]').getBoundingClientRect();
        return r.top >= box.top && r.bottom <= box.bottom + 1 && r.bottom <= innerHeight;
      }), `the last value of ${alias} cannot be reached`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    }
    await page.context().close();
  });

  it('loads the next page when the grid is scrolled past the first', async () => {
    const { page } = await dataView('/data/EVENT_LOGS');
    await eventually(async () => (await gridRows(page).count()) === 25);
    const scrollArea = page.locator('[class*="scrollContainer"]');
    await scrollArea.evaluate((element) => { element.scrollTop = element.scrollHeight; });
    await eventually(async () => (await gridRows(page).count()) > 25, () => 'no second page');
    assert.equal((await storedConfig(page)).configs[0].limit, 125);
    await page.context().close();
  });

  it('drags a width, storing the configuration with one write of it in flight at a time', async () => {
    const { page } = await dataView('/data/EVENT_LOGS');
    await eventually(async () => (await gridRows(page).count()) > 0);
    const handle = page.locator('[data-resize-handle="Provider Name"]');
    const box = await handle.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let step = 1; step <= 20; step++) await page.mouse.move(x + step * 8, y);
    await page.mouse.up();
    // 160 px at a 16 px root font: ten rem wider than the default 18.
    assert.equal(await header(page, 'Provider Name').evaluate((b) => b.parentElement.style.width), '28rem');
    await eventually(async () => (await storedConfig(page)).configs[0].columns[2].remWidth === 28);
    // The writes are read once every one of them has been answered.
    await page.waitForFunction(() => window.__writes.every((w) => w.end !== undefined));
    const writes = await page.evaluate(() => window.__writes.filter((w) => w.key === 'SYS_USER_DATA_CONFIG'));
    assert.ok(writes.length >= 2 && writes.length <= 22, `${writes.length} writes for 21 edits`);
    for (const write of writes) {
      const overlapping = writes.filter((other) => other !== write && other.start < write.end && write.start < other.end);
      assert.deepEqual(overlapping, [], 'two writes of the configuration were in flight at once');
    }
    assert.equal(JSON.parse(writes.at(-1).value).configs[0].columns[2].remWidth, 28);
    await page.context().close();
  });

  it('asks about a row through the chosen provider, handing its address to the opener', async () => {
    const { page } = await dataView('/data/TASK_INFO');
    await storePreference(page, 'SEARCH_ENDPOINTS', JSON.stringify({
      ask: { name: 'Ask Site', status: 'active', urlTemplate: 'https://ask.example.test/search?q={query}' },
    }));
    await page.reload();
    await eventually(async () => (await gridRows(page).count()) > 0);
    const row = gridRows(page).first();
    await row.getByRole('button', { name: 'Tobik' }).click();
    const dialog = page.getByRole('dialog', { name: 'Your AI Request' });
    const text = await dialog.getByRole('textbox', { name: 'Request text' }).inputValue();
    const prompt = 'Summarize the scheduled task\'s purpose and recent history.';
    assert.ok(text.startsWith(prompt), text);
    const rowJson = text.slice(text.indexOf('\n\n') + 2);
    assert.equal(JSON.parse(rowJson).Name, await row.locator('[title]').first().textContent());
    const before = server.opened.length;
    await dialog.getByRole('button', { name: 'Send to Ask Site' }).click();
    await dialog.waitFor({ state: 'detached' });
    await eventually(() => server.opened.length > before, () => 'the opener was handed nothing');
    const address = server.opened.at(-1);
    assert.ok(address.startsWith('https://ask.example.test/search?q='), address);
    assert.equal(decodeURIComponent(address.slice(address.indexOf('q=') + 2)), text);
    await page.context().close();
  });
});
