// Smoke test in Debian's Chromium against the test server: the pages load,
// commands round-trip through the bridge, and requests without the window's
// token, from another Host or another Origin are refused.
//   node smoke.test.mjs <test server> <output folder>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const [serverPath, outputDir] = process.argv.slice(2);
mkdirSync(outputDir, { recursive: true });
const data = mkdtempSync(join(tmpdir(), 'kestrune-browser-'));

const server = spawn(serverPath, [], {
  stdio: ['pipe', 'pipe', 'inherit'],
  env: { ...process.env, LOCALAPPDATA: data, KESTRUNE_CREDENTIAL_DIR: join(data, 'credentials') },
});
const lines = [];
const waiting = [];
createInterface({ input: server.stdout }).on('line', (line) => {
  lines.push(line);
  for (const w of waiting.splice(0)) w();
});
// The longest wait for anything the pages or the server should do. A busy
// machine is slow, not wrong: only a hang runs into it.
const PATIENCE_MS = 120_000;

async function lineMatching(predicate, timeoutMs = PATIENCE_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = lines.find(predicate);
    if (found) return found;
    if (Date.now() > deadline) throw new Error('no such line from the test server');
    await new Promise((resolve) => { waiting.push(resolve); setTimeout(resolve, 200); });
  }
}

// A raw request, so that Host and Origin can be anything.
function request(port, { method = 'GET', path = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

let browser;
try {
  const { port, windows } = JSON.parse(await lineMatching((line) => line.startsWith('{"port"')));
  const mainUrl = new URL(windows.main);
  const token = mainUrl.searchParams.get('kestrune_token');
  const host = `127.0.0.1:${port}`;
  const invokeBody = JSON.stringify({ id: 1, cmd: 'is_maximized', args: {} });
  const json = { 'Content-Type': 'application/json' };

  // Refusals, before any browser is involved.
  assert.equal(await request(port, { path: '/' }), 403, 'a page without the token');
  assert.equal(await request(port, { method: 'POST', path: '/__kestrune/invoke', headers: json, body: invokeBody }), 403,
    'a command without the token');
  assert.equal(await request(port, { method: 'POST', path: '/__kestrune/invoke', body: invokeBody,
    headers: { ...json, 'X-Kestrune-Token': token.replace(/.$/, (c) => (c === '0' ? '1' : '0')) } }), 403,
    'a command with a wrong token');
  assert.equal(await request(port, { path: `/?kestrune_token=${token}`, headers: { Host: `localhost:${port}` } }), 421,
    'another Host');
  assert.equal(await request(port, { method: 'POST', path: '/__kestrune/invoke', body: invokeBody,
    headers: { ...json, 'X-Kestrune-Token': token, Host: `evil.example:${port}` } }), 421, 'another Host for a command');
  assert.equal(await request(port, { method: 'POST', path: '/__kestrune/invoke', body: invokeBody,
    headers: { ...json, 'X-Kestrune-Token': token, Origin: 'http://evil.example' } }), 403, 'another Origin');
  assert.equal(await request(port, { method: 'POST', path: '/__kestrune/invoke', body: invokeBody,
    headers: { ...json, 'X-Kestrune-Token': token, Origin: `http://${host}` } }), 200, 'the right token and origin');

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    timeout: PATIENCE_MS,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });

  // The main window's page.
  const mainContext = await browser.newContext({ viewport: { width: 800, height: 600 } });
  mainContext.setDefaultTimeout(PATIENCE_MS);
  const main = await mainContext.newPage();
  const response = await main.goto(windows.main);
  assert.equal(response.status(), 200);
  await main.waitForFunction(() => document.getElementById('root')?.children.length > 0);
  assert.equal(new URL(main.url()).pathname, '/dashboard', 'the main page opens on the dashboard');

  const targets = await main.evaluate(() => window.__KESTRUNE__.invoke('get_snap_targets'));
  assert.deepEqual(targets[0], { id: 'left', x: 0, y: 0, width: 960, height: 1080, label: 'Left' });
  assert.deepEqual(Object.keys(targets[3]), ['id', 'x', 'y', 'width', 'height', 'label']);
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('is_maximized')), false);
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('maximize', { foo: 1 })), null);
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('is_maximized')), true);
  await lineMatching((l) => l === 'window main maximize');
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('Close').catch((e) => e)), 'Command Close not found');
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('plugin:window|minimize').catch((e) => e)),
    'Command plugin:window|minimize not allowed by ACL');
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('plugin:opener|open_url',
    { url: 'https://example.org/docs' })), null);
  await lineMatching((l) => l === 'open_url https://example.org/docs');
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('plugin:opener|open_url',
    { url: 'file:///etc/passwd' }).catch((e) => e)), 'Not allowed to open url file:///etc/passwd');
  // Read as the product's bridge reads messages: half a surrogate pair as U+FFFD; over the limit, refused unread.
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('plugin:opener|open_url',
    { url: 'https://example.org/\ud83d' }).catch((e) => e)), 'Not allowed to open url https://example.org/\ufffd');
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('is_maximized',
    { pad: 'a'.repeat(7 * 1024 * 1024) }).catch((e) => e)), 'invalid message: larger than 6208 KiB');

  // The alert window's page, in a browser context of its own.
  const alertContext = await browser.newContext({ viewport: { width: 300, height: 400 } });
  alertContext.setDefaultTimeout(PATIENCE_MS);
  const alert = await alertContext.newPage();
  assert.equal((await alert.goto(windows['utility-alert'])).status(), 200);
  await alert.evaluate(() => new Promise((resolve) => {
    window.__KESTRUNE__.invoke('plugin:event|listen', {
      event: 'database-changed', target: { kind: 'Any' },
      handler: window.__KESTRUNE__.transformCallback((e) => { window.lastEvent = e.payload; }),
    }).then(resolve);
  }));
  assert.equal(await main.evaluate(() => window.__KESTRUNE__.invoke('plugin:event|emit',
    { event: 'database-changed', payload: { rows: 3 } })), null);
  await alert.waitForFunction(() => window.lastEvent?.rows === 3);
  assert.equal(await alert.evaluate(() => window.__KESTRUNE__.invoke('minimize')), null);
  await lineMatching((l) => l === 'window utility-alert minimize');

  await main.screenshot({ path: join(outputDir, 'main.png') });
  await alert.screenshot({ path: join(outputDir, 'alert.png') });
  console.log('browser smoke test passed');
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  server.stdin.end();
  server.kill();
  rmSync(data, { recursive: true, force: true });
}
