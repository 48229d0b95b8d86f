// How long hostile page queries run, against the test server and the real back
// end, asked over HTTP as the pages ask (get_table_data with the window's
// token): each query whose single steps are long (a LIKE or GLOB over a long
// built text, a JSON patch of large built objects, sorts behind long built
// prefixes, many long values between two reads of the clock, ...) should stop
// within about 2 s of the 10 s deadline. Also the pages' own default grid page
// and a LIKE filter, to compare their speed before and after a change.
//   node bench/web/deadline_bench.mjs [build folder]
// KESTRUNE_BENCH_STORE names a storage folder (its AppData/ and credentials/,
// as the benchmarks fill them) used in place: pass a copy, since queries may
// build indexes in it. Without it, a new folder holds the sample machine's
// 300 events. KESTRUNE_BENCH_ONLY (a regular expression) picks probes by name;
// KESTRUNE_BENCH_RUNS (5) is the number of runs of each page query.
// Each line gives the wall time of one call, what it answered and the
// machine's load average (1, 5 and 15 minutes) just before it.
import { join, resolve } from 'node:path';
import { column, load, seconds, startAskServer } from './hostileAsks.mjs';

const build = resolve(process.argv[2] ?? join(import.meta.dirname, '..', '..', 'build'));
const store = process.env.KESTRUNE_BENCH_STORE;
const only = new RegExp(process.env.KESTRUNE_BENCH_ONLY ?? '.');
const RUNS = Number(process.env.KESTRUNE_BENCH_RUNS ?? 5);

const query = (columns, { table = 'event_logs', limit = 25, offset = 0 } = {}) => ({ table, columns, limit, offset });
// Only the first rows of the table: a column whose expression names rowid is not grouped.
const firstRows = (count) => column('rowid', 'Rowid', { filters: [{ operator: '<=', value: count }] });
const repeat = (text, count) => `printf('%.*c', ${count}, '${text}')`;

const pattern = `%${'a'.repeat(1021)}b%`;  // the longest a LIKE may have, 1 KiB
const jsonObject = (key, count) => `'{' || replace(${repeat('x', count - 1)}, 'x', '"${key}":1,') || '"${key}":1}'`;
const prefix4k = `${repeat('x', 4096)} || message`;
// A whole sort of the first rows' keys (a plain rowid column would let the first page's rows answer).
const inFirstRows = (count) => column(`rowid <= ${count}`, 'InRange', { filters: [{ operator: '=', value: 1 }] });
const sortOf = (calc, rows = 200000) => query([inFirstRows(rows), column(calc, 'A', { orderBy: 'ASC' })]);
const likeFilter = (size, rows = 38, likePattern = pattern) => query([firstRows(rows),
  column(`${repeat('a', size)} || rowid`, 'A', { filters: [{ operator: 'LIKE', value: likePattern }] })]);
// One row's straight run of long steps: no loop, so no read of the clock between them.
const lowers = (size) => Array.from({ length: 120 }, () => `length(lower(${repeat('x', size)} || event_logs_id))`)
  .join('+');

const probes = [
  // The issue's own.
  ['LIKE over a built 16 MB text', query([column(
    "like('%' || hex(zeroblob(499)) || '1%', hex(zeroblob(8000000)))", 'A')])],
  ['GLOB over a built 16 MB text', query([column(
    "glob('*' || hex(zeroblob(499)) || '1*', hex(zeroblob(8000000)))", 'A')])],
  ['json_patch of two built objects of 120,000 keys', query([column(
    `length(json_patch(${jsonObject('a', 120000)}, ${jsonObject('b', 120000)}))`, 'A')])],
  ['LIKE filter over 38 rows of built 1.6 MB values', likeFilter(1600000)],
  // Over the first 200,000 rows, whose keys are built before the deadline: the sort then runs past it.
  ['NOCASE sort behind a 4 KB built prefix', sortOf(`(${prefix4k}) COLLATE NOCASE`)],
  // Others of the same kinds, with values within 1 MiB.
  ['LIKE over a built 1 MB text', query([column(
    "like('%' || hex(zeroblob(499)) || '1%', hex(zeroblob(520000)))", 'A')])],
  ['LIKE filter over 38 rows of built 1 MB values', likeFilter(1000000)],
  ['LIKE filter over 1,000 rows of built 100 KB values', likeFilter(100000, 1000)],
  ['GLOB class after a star over a built 1 MB text', query([column(
    `glob('*[a]' || ${repeat('a', 999)} || 'b', ${repeat('a', 1000000)})`, 'A')])],
  ['RTRIM sort behind a 4 KB built prefix', sortOf(`(${prefix4k}) COLLATE RTRIM`)],
  ['BINARY sort behind a 4 KB built prefix', sortOf(prefix4k)],
  ['BINARY sort behind a 64 KB built prefix, 30,000 rows', sortOf(`${repeat('x', 65536)} || message`, 30000)],
  ['window over a NOCASE order behind a 4 KB built prefix', query([inFirstRows(200000), column(
    `count(*) OVER (ORDER BY (${prefix4k}) COLLATE NOCASE)`, 'A')])],
  ['count(DISTINCT) of NOCASE values behind a 4 KB built prefix', query([column(
    `count(DISTINCT (${prefix4k}) COLLATE NOCASE)`, 'A')])],
  ['lower() of a built 1 MB text in every row', query([column(
    `length(lower(${repeat('x', 1000000)} || event_logs_id))`, 'A')])],
  ['format() width of 1 MB in every row', query([column("length(format('%*s', 1000000, event_logs_id))", 'A')])],
  ['format() width of 16 MB in every row', query([column("length(format('%*s', 16000000, event_logs_id))", 'A')])],
  ['group_concat of built values', query([column(
    `(SELECT length(group_concat(${repeat('x', 100000)} || rowid)) FROM event_logs)`, 'A')])],
  ['replace() growing a text to 1 MB', query([column(
    `length(replace(${repeat('x', 1000)}, 'x', ${repeat('y', 1000)}))`, 'A')])],
  ['replace() growing a text to 16 MB', query([column(
    `length(replace(${repeat('x', 4000)}, 'x', ${repeat('y', 4000)}))`, 'A')])],
  ['json_remove of 126 paths from a built object of 150,000 keys', query([column(
    `length(json_remove(${jsonObject('a', 150000)}${", '$.b'".repeat(126)}))`, 'A')])],
  ['json_remove of 126 paths from a built object of 1,000,000 keys', query([column(
    `length(json_remove(${jsonObject('a', 1000000)}${", '$.b'".repeat(126)}))`, 'A')])],
  ['json_each over a built array', query([column(
    `(SELECT count(*) FROM json_each('[' || replace(${repeat('x', 100000)}, 'x', '1,') || '1]'))`, 'A')])],
  ['120 lower() of built 1 MB texts in one row', query([firstRows(1), column(lowers(1000000), 'A')])],
  ['the same, with the expression in 8 filters', query([firstRows(1), column(lowers(1000000), 'A', {
    filters: Array.from({ length: 8 }, (_, i) => ({ operator: '=', value: -i })) })])],
  ['120 lower() of built 16 MB texts in one row', query([firstRows(1), column(lowers(16000000), 'A')])],
];

const pages = [
  ['default grid page', (run) => query([
    column('rowid', 'Rowid'), column('time_created', 'Time Created', { orderBy: 'DESC' }),
    column('provider_name', 'Provider Name'), column('log_name', 'Log Name'),
    column('level_display_name', 'Event Level'), column('event_id', 'Event ID'), column('message', 'Message'),
    column('count(1)', 'RowCount', { orderBy: 'DESC' }),
  ], { offset: run })],
  ['LIKE filter on Message', (run) => query([
    column('rowid', 'Rowid'), column('time_created', 'Time Created', { orderBy: 'DESC' }),
    column('message', 'Message', { filters: [{ operator: 'LIKE', value: `%service%${run}%` }] }),
    column('count(1)', 'RowCount', { orderBy: 'DESC' }),
  ])],
];

const server = await startAskServer(build, store);
const { ask } = server;

console.log(`${store ?? 'the sample machine'}: ${(await ask(query([column('count(1)', 'N')]))).count} events; ` +
  'the deadline is 10 s');
try {
  for (const [name, options] of probes.filter(([name]) => only.test(name))) {
    const before = load();
    const { wall, said } = await ask(options);
    console.log(`${seconds(wall).padStart(7)}  ${name}: ${said} (load ${before})`);
  }
  if (only.test('three LIKE filters at once')) {
    const before = load();
    const started = performance.now();
    // Each its own pattern, so that none is answered from the answer cache.
    const hostile = [1, 2, 3].map((n) => ask(likeFilter(1000000, 38, `${pattern.slice(0, -2)}${n}%`)));
    await new Promise((r) => setTimeout(r, 1000));
    const normal = await ask(query([column('name', 'Name'), column('count(1)', 'RowCount')], { table: 'service_info' }));
    const all = await Promise.all(hostile);
    console.log(`three LIKE filters over 38 rows of built 1 MB values at once (load ${before}): ${all.map((a) => seconds(a.wall)).join(', ')}; ` +
      `a services page asked 1 s later answered after ${seconds(normal.wall)}: ${normal.said}; ` +
      `all done after ${seconds(performance.now() - started)}`);
  }
  for (const [name, options] of pages.filter(([name]) => only.test(name))) {
    const before = load();
    const times = [];
    let said;
    // Run 0 warms the caches and plans; each run asks something new, so no answer comes from the answer cache.
    for (let run = 0; run <= RUNS; run++) {
      const answer = await ask(options(run));
      if (run > 0) times.push(answer.wall);
      said = answer.said;
    }
    times.sort((a, b) => a - b);
    console.log(`${name}: median ${times[times.length >> 1].toFixed(1)} ms of ${RUNS} runs ` +
      `(${times[0].toFixed(1)} to ${times[times.length - 1].toFixed(1)} ms): ${said} (load ${before})`);
  }
} finally {
  await server.stop();
}
