// Starts the test server (the pages and the real dispatcher on 127.0.0.1, with
// fake window and opener hosts) on a fresh data folder, and Debian's Chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

/**
 * The longest wait for anything the pages or the server should do. A busy machine is slow, not wrong:
 * only a hang runs into it, so it is far above any time a step takes under load.
 */
export const PATIENCE_MS = 120_000;

export async function startTestServer(serverPath = process.env.KESTRUNE_TEST_SERVER) {
  if (!serverPath) throw new Error('set KESTRUNE_TEST_SERVER to the test server executable');
  const data = mkdtempSync(join(tmpdir(), 'kestrune-web-e2e-'));
  const child = spawn(serverPath, [], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, LOCALAPPDATA: data, KESTRUNE_CREDENTIAL_DIR: join(data, 'credentials') },
  });
  // The address line is the one JSON object with a port; other lines are the back end's own.
  const announce = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the test server named no address')), PATIENCE_MS);
    child.once('exit', (code) => reject(new Error(`the test server ended with ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (!line.startsWith('{"port"')) return;
      clearTimeout(timer);
      resolve(JSON.parse(line));
    });
  });
  let address;
  try {
    address = await announce;
  } catch (error) {
    child.kill();
    rmSync(data, { recursive: true, force: true });
    throw error;
  }
  const { port, windows } = address;
  return {
    data,
    origin: `http://127.0.0.1:${port}`,
    mainUrl: windows.main,
    alertUrl: windows['utility-alert'],
    async stop() {
      child.stdin.end();
      child.kill();
      rmSync(data, { recursive: true, force: true });
    },
  };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    timeout: PATIENCE_MS,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
