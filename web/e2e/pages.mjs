// A window's page in Chromium, console lines and page errors kept, and screenshots.
import { join } from 'node:path';
import { PATIENCE_MS } from './testServer.mjs';

const output = process.env.KESTRUNE_E2E_OUTPUT;

/** A window's page in a browser context of its own (each window has its own token cookie), with `initScript` run before each document. */
export async function openWindow(browser, url, viewport, initScript) {
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(PATIENCE_MS);
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  const consoleLines = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('root')?.children.length > 0);
  return { page, errors, consoleLines };
}

/** A screenshot in the test output folder, when there is one. */
export async function shoot(page, name) {
  if (!output) return;
  await page.waitForTimeout(300); // let the 0.15 s colour fade finish
  await page.screenshot({ path: join(output, `${name}.png`) });
}

/** Stores a preference through the page's bridge, as the pages themselves do. */
export function storePreference(page, key, value) {
  return page.evaluate(([k, v]) => window.__KESTRUNE__.invoke('set_user_preference', { key: k, value: v }), [key, value]);
}

/** Waits for a condition that the page reaches on its own time (console lines arrive after the page acts). */
export async function eventually(condition, describe = () => '', timeout = PATIENCE_MS) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`condition not reached: ${describe()}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
