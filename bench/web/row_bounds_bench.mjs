// What one row of a page query may compute, in time and in the engine's
// memory: the hostile asks of one kind each, sent over HTTP as the pages send
// them (get_table_data with the window's token) to the test server and the
// real back end, one after another. Each line gives the wall time of the call,
// what it answered, and the server process's anonymous memory (RssAnon in
// /proc, read every 20 ms while the call runs): its peak during the call and
// what stays a second after it. Every ask should end within 2 s of the 10 s
// deadline, and the process should stay under 512 MiB anonymous. Then the
// pages' own reads of the whole event table, which must still answer: the
// grid's default page (on a store the program has not asked before, before
// its index), the grid with RowCount moved first, and the dashboard's chart
// by provider; each asked once, and for the first ask the index builds it
// starts run after it.
//   node bench/web/row_bounds_bench.mjs [build folder]
// Without KESTRUNE_BENCH_STORE, a new folder holds the sample machine's
// events, and the sorts run over the rows there are; with it (a copy of a
// filled storage folder, its AppData/ and credentials/: the queries may build
// indexes in it, so take a fresh copy for each run), the sorts run over its
// first 1,000,000 rows. KESTRUNE_BENCH_ONLY (a regular expression) picks asks
// by name.
import { join, resolve } from 'node:path';
import { column, load, query, seconds, startAskServer } from './hostileAsks.mjs';

const build = resolve(process.argv[2] ?? join(import.meta.dirname, '..', '..', 'build'));
const store = process.env.KESTRUNE_BENCH_STORE;
const only = new RegExp(process.env.KESTRUNE_BENCH_ONLY ?? '.');

// N columns of the same expression. Each names rowid, so that none is grouped.
const columns = (count, calc) => Array.from({ length: count }, (_, i) => column(calc, `C${i}`));
const joined = (count, term, glue) => Array.from({ length: count }, () => term).join(glue);

// A built object of 160,000 keys, looked up at 126 paths per call, 9 calls per column.
const object = `'{'||replace(printf('%.*c',160000,'x'),'x','"k":1,')||'"z":0}'`;
const lookup = `json_extract(${object}${",'$.q'".repeat(126)})`;
const lookups = `length(${joined(9, lookup, '||')})+0*length('rowid')`;
// A text built to 1 MB in every row (the rowid keeps it out of the constants computed once).
const built = "printf('%.*c',1040000,'x')||substr(rowid,1,0)";
const uppers = joined(123, `length(upper(${built}))`, '+');
const hexTerm = `length(hex(substr(${built},1,500000)))`;
const hexes = joined(Math.floor((8000 + 1) / (hexTerm.length + 1)), hexTerm, '+');

// The first rows' keys sorted whole, each behind a built 1 MB prefix (a plain
// rowid column would let the first page's rows answer).
const sortedRows = store ? 1000000 : 1000000000;
const inFirstRows = column(`rowid <= ${sortedRows}`, 'InRange', { filters: [{ operator: '=', value: 1 }] });
const prefixed = "(printf('%.*c',1000000,'x') || message)";
const sortOf = (calc) => query([inFirstRows, column(calc, 'A', { orderBy: 'ASC' })], { limit: 25 });

const asks = [
  ['JSON lookups: 30 columns of 9 json_extract() of 126 paths', query(columns(30, lookups))],
  ['text functions: 1 column of 123 upper() of built 1 MB texts', query(columns(1, uppers))],
  ['text functions: 5 columns', query(columns(5, uppers))],
  ['text functions: 10 columns', query(columns(10, uppers))],
  ['text functions: 30 columns', query(columns(30, uppers))],
  [`hex(): 30 columns of ${hexes.split('+').length} hex() of built 500 KB texts`, query(columns(30, hexes))],
  // Within the calls a statement may make (6 a term), holding 160 values of 1 MB at once.
  ['hex(): 10 columns of 16 hex() of built 500 KB texts', query(columns(10, joined(16, hexTerm, '+')))],
  ['NOCASE sort behind a built 1 MB prefix', sortOf(`${prefixed} COLLATE NOCASE`)],
  ['RTRIM sort behind a built 1 MB prefix', sortOf(`${prefixed} COLLATE RTRIM`)],
  ['BINARY sort behind a built 1 MB prefix', sortOf(prefixed)],
  ['window sort behind a built 1 MB prefix', query([inFirstRows, column(
    `count(*) OVER (ORDER BY ${prefixed})`, 'A')], { limit: 25 })],
];

// The built-in event table, as the pages send its grid and its chart.
const sorted = (calc, alias, orderBy) => column(calc, alias, { orderBy });
const grid = [
  column('rowid', 'Rowid'), sorted('time_created', 'Time Created', 'DESC'),
  sorted('provider_name', 'Provider Name', 'ASC'), sorted('log_name', 'Log Name', 'ASC'),
  sorted('level_display_name', 'Event Level', 'ASC'), sorted('event_id', 'Event ID', 'ASC'),
  sorted('message', 'Message', 'ASC'), sorted('count(1)', 'RowCount', 'DESC'),
];
const pages = [
  ["the grid's default page, first ask", query(grid, { limit: 25 })],
  ['the grid with RowCount moved first', query([grid[7], ...grid.slice(0, 7)], { limit: 25 })],
  ['the chart by provider', query([sorted('provider_name', 'Provider Name', 'ASC'),
    sorted('count(1)', 'RowCount', 'DESC')], { limit: 25 })],
];

const server = await startAskServer(build, store);
const anonymousMiB = () => server.anonymousMiB();

/** One get_table_data call: its wall time, its answer and the peak anonymous memory meanwhile. */
async function ask(options) {
  let peak = anonymousMiB();
  const sampler = setInterval(() => { peak = Math.max(peak, anonymousMiB()); }, 20);
  try {
    return { ...(await server.ask(options)), peak: Math.max(peak, anonymousMiB()) };
  } finally {
    clearInterval(sampler);
  }
}

const events = (await ask(query([column('count(1)', 'N')]))).count;
console.log(`${store ?? 'the sample machine'}: ${events} events; the deadline is 10 s; ` +
  `${anonymousMiB()} MiB anonymous at the start`);
let highest = 0;
try {
  for (const [name, options] of asks.filter(([name]) => only.test(name))) {
    const before = load();
    const { wall, peak, said } = await ask(options);
    await new Promise((r) => setTimeout(r, 1000));
    highest = Math.max(highest, peak);
    console.log(`${seconds(wall).padStart(7)}  peak ${String(peak).padStart(5)} MiB, ${anonymousMiB()} MiB after  ` +
      `${name}: ${said} (load ${before})`);
  }
  console.log(`highest anonymous memory of the process through the asks: ${highest} MiB`);
  for (const [name, options] of pages.filter(([name]) => only.test(name))) {
    const before = load();
    const { wall, peak, said } = await ask(options);
    await new Promise((r) => setTimeout(r, 1000));
    console.log(`${seconds(wall).padStart(7)}  peak ${String(peak).padStart(5)} MiB, ${anonymousMiB()} MiB after  ` +
      `${name}: ${said} (load ${before})`);
  }
} finally {
  await server.stop();
}
