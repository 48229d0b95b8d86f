// The frames of the dashboard's drawing, on a storage with a large event table
// (KESTRUNE_BENCH_ROWS, default 1,000,000), against the test server and the
// real back end:
//   node bench/web/chart_frames_bench.mjs [build folder]
// Prints, per run, the page time (from navigation) at which all fifteen charts
// are drawn; the longest frame until then (the longest gap between two
// animation frames: one that takes long holds the window still) and when it
// began; the longest frame while the charts are drawn (from the first chart's
// rows in to all fifteen drawn); and how many long animation frames (over
// 50 ms) the browser reported until then. Each run waits until the previous page's calls are
// answered.
import { bridgeCalls, median, ms, openRecordedPage, pageTimeWhen, rows, settled, startBench } from './pageBench.mjs';

const RUNS = Number(process.env.KESTRUNE_BENCH_RUNS ?? 5);

// Runs in the page before its own scripts: the start and length of every frame,
// and the browser's long animation frames.
function recordFrames() {
  window.__benchFrames = { gaps: [], long: [] };
  let last = performance.now();
  const tick = (now) => {
    window.__benchFrames.gaps.push({ start: last, length: now - last });
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__benchFrames.long.push({ start: entry.startTime, length: entry.duration });
  }).observe({ type: 'long-animation-frame', buffered: true });
}

const fifteenChartsDrawn = () => {
  const cards = [...document.querySelectorAll('[data-chart-id]')];
  return cards.length === 15
    && cards.every((card) => card.querySelector('.recharts-bar-rectangle path, .recharts-pie-sector path'));
};

const bench = await startBench();
console.log(`${rows} events; ${RUNS} runs, the first on a server that has answered nothing yet`);
const drawnTimes = [];
const longestFrames = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const page = await openRecordedPage(bench.browser);
    await page.context().addInitScript(recordFrames);
    await page.goto(`${bench.server.mainUrl}`);
    const drawn = await pageTimeWhen(page, fifteenChartsDrawn);
    await settled(page);
    const { gaps, long } = await page.evaluate(() => window.__benchFrames);
    const frames = gaps.filter((f) => f.start <= drawn);
    const longest = frames.reduce((a, b) => (b.length > a.length ? b : a));
    // The dashboard's chart queries are the ones of two columns.
    const chartCalls = (await bridgeCalls(page)).filter((c) => c.cmd === 'get_table_data' && c.options.columns.length === 2);
    const firstRows = Math.min(...chartCalls.map((c) => c.end));
    const drawing = frames.filter((f) => f.start + f.length >= firstRows);
    const longestDrawing = Math.max(...drawing.map((f) => f.length));
    const longUntilDrawn = long.filter((f) => f.start <= drawn);
    drawnTimes.push(drawn);
    longestFrames.push(longestDrawing);
    console.log(`run ${run + 1}: 15 charts drawn at ${ms(drawn)}; longest frame until then ${ms(longest.length)} ` +
      `(from ${ms(longest.start)}); first chart rows in at ${ms(firstRows)}, longest frame from then ` +
      `${ms(longestDrawing)} (${drawing.length} frames); ${longUntilDrawn.length} long animation frames of ${frames.length}`);
    await page.context().close();
  }
  console.log(`median of runs 2-${RUNS}: drawn at ${ms(median(drawnTimes.slice(1)))}, ` +
    `longest frame while the charts are drawn ${ms(median(longestFrames.slice(1)))}`);
} finally {
  await bench.stop();
}
