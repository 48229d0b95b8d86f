// From navigation to all fifteen dashboard charts drawn, on a storage with a
// large event table (KESTRUNE_BENCH_ROWS, default 1,000,000), against the test
// server and the real back end:
//   node bench/web/dashboard_bench.mjs [build folder]
// Prints, per run, the time to the fifteen charts and where it went: page
// start until the first bridge call, the get_table_data round trips (back end
// and transport), and the drawing after the last chart's rows arrived. For the
// last run, the same queries go to the back end again without the browser (whose
// six connections per host queue them in the test server's HTTP transport): all
// at once, as the product's bridge sends them, then each alone. Each run waits
// until the previous page's calls are answered.
import {
  bridgeCalls, median, ms, openRecordedPage, pageTimeWhen, rows, sendQueries, settled, startBench, timeAlone,
} from './pageBench.mjs';

const RUNS = Number(process.env.KESTRUNE_BENCH_RUNS ?? 5);

const fifteenChartsDrawn = () => {
  const cards = [...document.querySelectorAll('[data-chart-id]')];
  return cards.length === 15
    && cards.every((card) => card.querySelector('.recharts-bar-rectangle path, .recharts-pie-sector path'));
};

/** The same queries without the browser: all at once, then each alone. */
async function backEndAlone(calls) {
  const options = calls.map((c) => c.options);
  const together = await sendQueries(bench.server, options);
  console.log(`  back end, the ${options.length} queries at once from outside the browser: ${ms(together.wall)}`);
  const alone = await timeAlone(bench.server, options);
  console.log(`  back end, each query alone (${ms(alone.reduce((a, b) => a + b, 0))} in all), longest first:`);
  const order = alone.map((t, i) => [t, calls[i].query]).sort((a, b) => b[0] - a[0]);
  for (const [t, query] of order) console.log(`    ${ms(t).padStart(9)}  ${query}`);
}

const bench = await startBench();
console.log(`${rows} events; ${RUNS} runs, the first on a server that has answered nothing yet`);
const totals = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const page = await openRecordedPage(bench.browser);
    await page.goto(`${bench.server.mainUrl}`);
    const drawn = await pageTimeWhen(page, fifteenChartsDrawn);
    await settled(page);
    const all = (await bridgeCalls(page)).filter((c) => c.cmd === 'get_table_data' && c.start <= drawn);
    // The dashboard's charts ask for two columns; the rest is the first table's
    // page, which the main window keeps subscribed from the start.
    const charts = all.filter((c) => c.options.columns.length === 2);
    const others = all.filter((c) => c.options.columns.length !== 2);
    const firstCall = Math.min(...all.map((c) => c.start));
    const lastChart = Math.max(...charts.map((c) => c.end));
    totals.push(drawn);
    console.log(`run ${run + 1}: 15 charts drawn at ${ms(drawn)}: first get_table_data sent at ${ms(firstCall)}, ` +
      `last chart rows in at ${ms(lastChart)}, drawing after them ${ms(drawn - lastChart)}; ` +
      `${others.filter((c) => c.end <= drawn).length} of the ${others.length} other queries answered by then`);
    if (run === RUNS - 1) {
      console.log('  round trips of this run, longest first:');
      for (const call of [...all].sort((a, b) => b.end - b.start - (a.end - a.start))) {
        console.log(`    ${ms(call.end - call.start).padStart(9)}  ${call.query}`);
      }
      await backEndAlone(all);
    }
    await page.context().close();
  }
  console.log(`median of runs 2-${RUNS}: ${ms(median(totals.slice(1)))}`);
} finally {
  await bench.stop();
}
