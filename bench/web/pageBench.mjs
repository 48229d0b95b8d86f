// Shared set-up of the page benchmarks: a storage folder with a large event
// table (plus the sample machine's inventory), the test server over it,
// Debian's Chromium, and pages that record every bridge call they make.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, SAMPLE_MACHINE, startTestServer } from '../../web/e2e/testServer.mjs';

const build = resolve(process.argv[2] ?? join(import.meta.dirname, '..', '..', 'build'));
export const rows = Number(process.env.KESTRUNE_BENCH_ROWS ?? 1_000_000);

/**
 * A storage folder with `rows` events. KESTRUNE_BENCH_DATA names a folder to
 * fill once and keep for later runs; otherwise a temporary one is removed at the end.
 */
function prepareStorage() {
  const kept = process.env.KESTRUNE_BENCH_DATA;
  const data = kept ?? mkdtempSync(join(tmpdir(), 'kestrune-page-bench-'));
  const marker = join(data, `filled-${rows}`);
  if (!existsSync(marker)) {
    const env = { ...process.env, LOCALAPPDATA: data, KESTRUNE_CREDENTIAL_DIR: join(data, 'credentials') };
    process.stdout.write(execFileSync(join(build, 'bench/web/fill_event_storage'), [String(rows)], { env }));
    writeFileSync(marker, '');
  }
  return { data, temporary: !kept };
}

export async function startBench() {
  const { data, temporary } = prepareStorage();
  const server = await startTestServer({
    serverPath: join(build, 'tests/browser/kestrune_test_server'), machine: SAMPLE_MACHINE, data,
  });
  const browser = await launchChromium();
  return {
    server,
    browser,
    async stop() {
      await browser.close();
      await server.stop();
      if (temporary) rmSync(data, { recursive: true, force: true });
    },
  };
}

// Runs in the page before its own scripts: every bridge call is kept with its
// command, its table query and its start and end on the page's clock.
function recordBridgeCalls() {
  window.__benchCalls = [];
  const original = window.fetch;
  window.fetch = function (url, init) {
    if (!String(url).endsWith('/__kestrune/invoke')) return original.apply(this, arguments);
    const message = JSON.parse(init.body);
    const options = message.args?.options;
    const call = {
      cmd: message.cmd,
      options,
      query: options ? `${options.table}: ${options.columns.map((c) => c.selectAlias).join(', ')}` : '',
      start: performance.now(),
    };
    window.__benchCalls.push(call);
    return original.apply(this, arguments).then((response) => {
      call.end = performance.now();
      return response;
    });
  };
}

export async function openRecordedPage(browser, viewport = { width: 1600, height: 900 }) {
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(600_000);
  await context.addInitScript(recordBridgeCalls);
  return context.newPage();
}

export const bridgeCalls = (page) => page.evaluate(() => window.__benchCalls);

/** Waits until every bridge call the page has made has been answered, so runs do not overlap. */
export async function settled(page) {
  await page.waitForFunction(() => window.__benchCalls.every((call) => call.end !== undefined), null, { polling: 250 });
}

/**
 * Sends table queries straight to the test server, as the product's bridge
 * would: no browser limit on connections per host. Answers the wall time of
 * the batch and each query's own time.
 */
export async function sendQueries(server, optionsList) {
  const token = new URL(server.mainUrl).searchParams.get('kestrune_token');
  let id = 1;
  const one = async (options) => {
    const start = performance.now();
    const response = await fetch(`${server.origin}/__kestrune/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': token },
      body: JSON.stringify({ id: id++, cmd: 'get_table_data', args: { options } }),
    });
    const answer = await response.json();
    if (!answer.ok) throw new Error(`get_table_data failed: ${answer.value}`);
    return performance.now() - start;
  };
  const start = performance.now();
  const each = await Promise.all(optionsList.map(one));
  return { wall: performance.now() - start, each };
}

/** Each query alone, one after another: the back end's own time per query. */
export async function timeAlone(server, optionsList) {
  const each = [];
  for (const options of optionsList) each.push((await sendQueries(server, [options])).wall);
  return each;
}

/** Waits, frame by frame, for a condition of the page; answers the page time at which it first held. */
export async function pageTimeWhen(page, condition, arg) {
  await page.waitForFunction(([source, a]) => {
    // eslint-disable-next-line no-new-func
    if (!new Function('arg', `return (${source})(arg)`)(a)) return false;
    window.__benchReachedAt = performance.now();
    return true;
  }, [condition.toString(), arg], { polling: 'raf' });
  return page.evaluate(() => window.__benchReachedAt);
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const ms = (value) => `${Math.round(value)} ms`;
