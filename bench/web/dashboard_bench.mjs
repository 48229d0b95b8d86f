// From navigation to all fifteen dashboard charts drawn, on a storage with a
// large event table (KESTRUNE_BENCH_ROWS, default 1,000,000), against the test
// server and the real back end:
//   node bench/web/dashboard_bench.mjs [build folder]
// Prints, per run, the time to the fifteen charts and where it went: page
// start until the first bridge call, the get_table_data round trips (back end
// and transport), and the drawing after the last chart's rows arrived; then,
// for the last run, each query again alone, which is the back end's own time.
import { bridgeCalls, median, ms, openRecordedPage, pageTimeWhen, replayAlone, rows, startBench } from './pageBench.mjs';

const RUNS = Number(process.env.KESTRUNE_BENCH_RUNS ?? 5);

const fifteenChartsDrawn = () => {
  const cards = [...document.querySelectorAll('[data-chart-id]')];
  return cards.length === 15
    && cards.every((card) => card.querySelector('.recharts-bar-rectangle path, .recharts-pie-sector path'));
};

const bench = await startBench();
console.log(`${rows} events; ${RUNS} runs, the first on a server that has answered nothing yet`);
const totals = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const page = await openRecordedPage(bench.browser);
    await page.goto(`${bench.server.mainUrl}`);
    const drawn = await pageTimeWhen(page, fifteenChartsDrawn);
    const calls = (await bridgeCalls(page)).filter((c) => c.cmd === 'get_table_data' && c.end <= drawn);
    const firstCall = Math.min(...calls.map((c) => c.start));
    const lastAnswer = Math.max(...calls.map((c) => c.end));
    totals.push(drawn);
    console.log(`run ${run + 1}: all 15 charts drawn at ${ms(drawn)}; first get_table_data at ${ms(firstCall)}, ` +
      `last answer at ${ms(lastAnswer)}, drawing after it ${ms(drawn - lastAnswer)}; ${calls.length} table queries`);
    if (run === RUNS - 1) {
      console.log('  round trips of this run, longest first:');
      for (const call of [...calls].sort((a, b) => b.end - b.start - (a.end - a.start))) {
        console.log(`    ${ms(call.end - call.start).padStart(9)}  ${call.query}`);
      }
      const alone = await replayAlone(page, calls);
      const sum = alone.times.reduce((total, t) => total + t.ms, 0);
      console.log(`  the same queries one at a time (back end, each with one round trip of about ${ms(alone.roundTrip)}), ` +
        `${ms(sum)} in all:`);
      for (const t of alone.times.sort((a, b) => b.ms - a.ms)) console.log(`    ${ms(t.ms).padStart(9)}  ${t.query}`);
    }
    await page.context().close();
  }
  console.log(`median of runs 2-${RUNS}: ${ms(median(totals.slice(1)))}`);
} finally {
  await bench.stop();
}
