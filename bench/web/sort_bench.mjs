// From a sort click in the data view to the re-drawn grid, on a storage with a
// large event table (KESTRUNE_BENCH_ROWS, default 1,000,000), against the test
// server and the real back end; and the get_table_data calls one click causes:
//   node bench/web/sort_bench.mjs [build folder]
// Each run flips the sort of "Time Created" from its filter popup, which changes
// the grid's first row: to ascending, whose results the cache has dropped (31 s
// after their last use), and straight back to descending, which it still holds.
import {
  bridgeCalls, median, ms, openRecordedPage, pageTimeWhen, rows, sendQueries, settled, startBench,
} from './pageBench.mjs';

const RUNS = Number(process.env.KESTRUNE_BENCH_RUNS ?? 4);

const firstTime = () => document.querySelector('[class*="body"] > [role="row"] > [title]')?.textContent ?? null;

const bench = await startBench();
const page = await openRecordedPage(bench.browser);
try {
  await page.goto(`${bench.server.mainUrl}`);
  await page.goto(`${bench.server.origin}/data/EVENT_LOGS`);
  await pageTimeWhen(page, () => document.querySelectorAll('[class*="body"] > [role="row"]').length > 0);
  await settled(page);
  await page.getByRole('button', { name: /^Time Created [↑↓]$/ }).click();
  await settled(page);
  console.log(`${rows} events; the grid shows its first page; ${RUNS} sort clicks`);
  const times = [];
  const click = async (direction, label) => {
    const before = await page.evaluate(firstTime);
    const callsBefore = (await bridgeCalls(page)).length;
    const clickedAt = await page.evaluate((name) => {
      const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === name);
      const at = performance.now();
      button.click();
      return at;
    }, direction);
    const drawn = await pageTimeWhen(page, ([get, old]) => new Function(`return (${get})()`)() !== old,
      [firstTime.toString(), before]);
    await settled(page);
    const caused = (await bridgeCalls(page)).slice(callsBefore).filter((c) => c.cmd === 'get_table_data');
    console.log(`  ${label} (${direction}): grid re-drawn after ${ms(drawn - clickedAt)}; ${caused.length} get_table_data ` +
      `calls${caused.map((c) => `\n      ${ms(c.end - c.start).padStart(9)}  ${c.query}`).join('')}`);
    return { time: drawn - clickedAt, caused };
  };
  for (let run = 0; run < RUNS; run++) {
    await page.waitForTimeout(31_000);
    console.log(`run ${run + 1}:`);
    const cold = await click('ASC', 'a sort the cache does not hold');
    times.push(cold.time);
    await click('DSC', 'straight back');
    const grid = cold.caused.find((c) => c.options.columns.length === 8);
    if (run === RUNS - 1 && grid) {
      const alone = await sendQueries(bench.server, [grid.options]);
      console.log(`  the grid's page query of that sort alone, without the browser: ${ms(alone.wall)}`);
    }
  }
  console.log(`median of the sorts the cache did not hold: ${ms(median(times))}`);
} finally {
  await bench.stop();
}
