// Starts the test server (the pages and the real dispatcher on 127.0.0.1, with
// fake window and opener hosts) on a fresh data folder, and Debian's Chromium.
// Given a machine snapshot folder, the server collects it before serving; given
// a data folder, it uses that one and leaves it in place. `env` is added to the
// server's environment; `apiBase` points the account commands at a service stand-in. The server's own lines (window requests, opened
// addresses, "collected") can be awaited with waitForLine.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

/** The sample machine snapshot that the repository ships. */
export const SAMPLE_MACHINE = join(import.meta.dirname, '..', '..', 'samples', 'machine');

export async function startTestServer({
  serverPath = process.env.KESTRUNE_TEST_SERVER,
  machine,
  data: given,
  env: extra = {},
  apiBase,
} = {}) {
  if (!serverPath) throw new Error('set KESTRUNE_TEST_SERVER to the test server executable');
  const data = given ?? mkdtempSync(join(tmpdir(), 'kestrune-web-e2e-'));
  const env = { ...process.env, LOCALAPPDATA: data, KESTRUNE_CREDENTIAL_DIR: join(data, 'credentials'), ...extra };
  delete env.KESTRUNE_PLATFORM_FIXTURE;
  if (machine) env.KESTRUNE_PLATFORM_FIXTURE = machine;
  const child = spawn(serverPath, apiBase ? ['--api-base', apiBase] : [], { stdio: ['pipe', 'pipe', 'inherit'], env });
  // What the fake opener was handed, in order.
  const opened = [];
  const lines = [];
  const waiting = new Set();
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line.startsWith('open_url ')) opened.push(line.slice('open_url '.length));
    lines.push(line);
    for (const waiter of waiting) waiter();
  });
  // The address line is the one JSON object with a port; other lines are the back end's own.
  const announce = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the test server named no address')), 120000);
    child.once('exit', (code) => reject(new Error(`the test server ended with ${code}`)));
    const seen = () => {
      const line = lines.find((l) => l.startsWith('{"port"'));
      if (!line) return;
      waiting.delete(seen);
      clearTimeout(timer);
      resolve(JSON.parse(line));
    };
    waiting.add(seen);
  });
  let address;
  try {
    address = await announce;
  } catch (error) {
    child.kill();
    if (!given) rmSync(data, { recursive: true, force: true });
    throw error;
  }
  const { port, windows } = address;
  return {
    data,
    origin: `http://127.0.0.1:${port}`,
    mainUrl: windows.main,
    alertUrl: windows['utility-alert'],
    opened,
    lines,
    /** Writes one line to the server's standard input. */
    send(line) {
      child.stdin.write(`${line}\n`);
    },
    /** The first line from `from` on that satisfies the test, waiting up to `timeout` ms. */
    waitForLine(test, { from = 0, timeout = 15000 } = {}) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const found = lines.slice(from).find(test);
          if (found === undefined) return;
          waiting.delete(check);
          clearTimeout(timer);
          resolve(found);
        };
        const timer = setTimeout(() => {
          waiting.delete(check);
          reject(new Error(`no such line from the test server; it said:\n${lines.slice(from).join('\n')}`));
        }, timeout);
        waiting.add(check);
        check();
      });
    },
    async stop() {
      child.stdin.end();
      child.kill();
      if (!given) rmSync(data, { recursive: true, force: true });
    },
  };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
