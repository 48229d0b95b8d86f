// Renders the icon drawings to the .ico files in public/ (run by hand after
// changing a drawing: `node art/renderIcons.mjs`). Needs Debian's chromium
// and ImageMagick's convert.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const here = import.meta.dirname;
const icons = [
  ['appIcon.svg', 'Kestrunelogo.ico', [256]],
  ['alertsIcon.svg', 'alerts-icon.ico', [16, 32]],
  ['eventsIcon.svg', 'events-icon.ico', [16, 32]],
  ['quitIcon.svg', 'quit-icon.ico', [16, 32]],
  ['settingsIcon.svg', 'settings-icon.ico', [16, 32]],
];

const work = mkdtempSync(join(tmpdir(), 'kestrune-icons-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  for (const [svg, ico, sizes] of icons) {
    const pngs = [];
    for (const size of sizes) {
      const markup = readFileSync(join(here, svg), 'utf8').replace(/width="\d+" height="\d+"/, `width="${size}" height="${size}"`);
      await page.setViewportSize({ width: size, height: size });
      await page.setContent(`<style>html,body{margin:0;background:transparent}svg{display:block}</style>${markup}`);
      const png = join(work, `${size}-${svg}.png`);
      await page.locator('svg').screenshot({ path: png, omitBackground: true });
      pngs.push(png);
    }
    execFileSync('convert', [...pngs, join(here, '..', 'public', ico)]);
  }
} finally {
  await browser.close();
}
