// What the benchmarks of hostile page queries share: the test server over the
// sample machine or a storage folder, and one get_table_data call over HTTP as
// the pages make it (with the window's token), timed, with the server process
// watched in /proc.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { SAMPLE_MACHINE, startTestServer } from '../../web/e2e/testServer.mjs';

export const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
export const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

export const column = (calcColumn, selectAlias, more = {}) => ({
  key: selectAlias, ordinal: 0, calcColumn, selectAlias, castType: null, orderBy: null, filters: [], ...more,
});
export const query = (columns, { table = 'event_logs', limit = 1, offset = 0 } = {}) => ({ table, columns, limit, offset });

/**
 * Starts the test server of `build` over `store` (a storage folder with its AppData/ and credentials/, used in
 * place) or, without one, a new folder with the sample machine's events.
 */
export async function startAskServer(build, store) {
  const server = await startTestServer({
    serverPath: join(build, 'tests/browser/kestrune_test_server'),
    ...(store
      ? { data: store, env: { LOCALAPPDATA: join(store, 'AppData'), KESTRUNE_CREDENTIAL_DIR: join(store, 'credentials') } }
      : { machine: SAMPLE_MACHINE }),
  });
  const token = new URL(server.mainUrl).searchParams.get('kestrune_token');
  let nextId = 1;
  const pid = readdirSync('/proc').find((entry) => {
    try {
      return readFileSync(`/proc/${entry}/stat`, 'utf8').replace(/.*\) /, '').split(' ')[1] === String(process.pid);
    } catch {
      return false;
    }
  });
  const cpuTicks = () => {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/.*\) /, '').split(' ');
    return Number(fields[11]) + Number(fields[12]);
  };
  // The test server answers 504 after 60 s while the query goes on; its processor
  // time then tells when the query ended.
  const untilIdle = async () => {
    for (let before = cpuTicks(); ; ) {
      await new Promise((r) => setTimeout(r, 500));
      const now = cpuTicks();
      if (now - before < 10) return;  // under a fifth of one core
      before = now;
    }
  };
  return {
    /** The server process's anonymous memory (RssAnon), in MiB. */
    anonymousMiB() {
      const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('RssAnon:'));
      return Math.round(Number(line.split(/\s+/)[1]) / 1024);
    },
    /** One get_table_data call: its wall time and what it answered (and the first row's N, when it has one). */
    async ask(options) {
      const start = performance.now();
      const response = await fetch(`${server.origin}/__kestrune/invoke`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': token },
        body: JSON.stringify({ id: nextId++, cmd: 'get_table_data', args: { options } }),
        signal: AbortSignal.timeout(600_000),
      });
      const wall = performance.now() - start;
      if (!response.ok) {
        await untilIdle();
        return { wall, said: `HTTP ${response.status}; the server was busy until ${seconds(performance.now() - start)}` };
      }
      const answer = await response.json();
      if (!answer.ok) return { wall, said: String(answer.value).slice(0, 120) };
      return { wall, said: `${answer.value.length} rows`, count: answer.value[0]?.N };
    },
    stop: () => server.stop(),
  };
}
