// The settings page and the sign-in in Debian's Chromium against the test
// server, the real back end and the service's loopback stand-in. Screenshots
// of the settings page and of the sign-in dialog go to KESTRUNE_E2E_OUTPUT.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { eventually, shoot } from './pages.mjs';
import { launchChromium, startTestServer } from './testServer.mjs';

const CODE = '482913';
const ENDPOINTS = { probe: { name: 'Probe', status: 'ok', urlTemplate: 'https://ask.example/search?q={query}' } };
let stub;
let server;
let browser;

/** The service stand-in: one accepted code, canned features; its request lines are kept. */
async function startServiceStub() {
  const stubPath = process.env.KESTRUNE_SERVICE_STUB;
  if (!stubPath) throw new Error('set KESTRUNE_SERVICE_STUB to the service stand-in executable');
  const child = spawn(
    stubPath,
    ['--code', CODE, '--error-message', 'That code is not valid <b>anymore</b>', '--entitlements',
      JSON.stringify(['ask-tobik', 'collect-events', 'multiple-accounts']), '--search-endpoints', JSON.stringify(ENDPOINTS)],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const requests = [];
  const acknowledged = [];
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the service stand-in ended with ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.base) resolve(message);
      else if (message.replying) acknowledged.push(message.replying);
      else requests.push(message);
    });
  });
  return {
    base: address.base,
    requests,
    /** Makes the stand-in answer `endpoint` with `status` and `body` (none: its own answer again). */
    async reply(endpoint, status, body) {
      const before = acknowledged.length;
      child.stdin.write(`reply ${endpoint}${status ? ` ${status} ${body}` : ''}\n`);
      await eventually(() => acknowledged.length > before, () => `the stand-in took no "reply ${endpoint}"`);
    },
    /** Ends the stand-in; resolves once it is gone. */
    stop() {
      child.stdin.end();
      return exited;
    },
  };
}

before(async () => {
  stub = await startServiceStub();
  server = await startTestServer({ apiBase: stub.base });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  stub?.stop();
});

async function openMain(path, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 }, ...options });
  context.setDefaultTimeout(30000); // a busy machine loads pages slowly
  const page = await context.newPage();
  const errors = [];
  const console = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => console.push(message.text()));
  await page.goto(server.mainUrl);
  if (path) await page.goto(`${server.origin}${path}`);
  return { page, errors, console };
}

const stored = (page) => page.evaluate(async () => Object.fromEntries(await window.__KESTRUNE__.invoke('get_all_user_preferences')));
const menu = (page) => page.getByRole('button', { name: /Kestrune Logo/ }).click();
const row = (page, key, nth = 0) => page.locator(`[data-setting-key="${key}"]`).nth(nth);

describe('settings page', () => {
  it('stores a change of each input kind, shown again after a reload; the JSON view copies', async () => {
    const { page, errors } = await openMain('/settings/appearance', { permissions: ['clipboard-read', 'clipboard-write'] });
    await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
    await shoot(page, 'settings-appearance');

    await row(page, 'DATE_FORMAT').getByRole('textbox').fill('DD.MM.YYYY');
    await row(page, 'ALERT_MINIMUM_LEVEL').getByRole('combobox').selectOption('error');
    await row(page, 'ALERT_WINDOW_ON_TOP').getByRole('checkbox').check();
    await row(page, 'RETENTION_DAYS').getByRole('spinbutton').fill('90');
    await row(page, 'SEARCH_PROMPT_TOOLBOX').getByRole('textbox').fill('Explain this tool in one line.');
    const wanted = {
      DATE_FORMAT: 'DD.MM.YYYY',
      ALERT_MINIMUM_LEVEL: 'error',
      ALERT_WINDOW_ON_TOP: 'true',
      RETENTION_DAYS: '90',
      SEARCH_PROMPT_TOOLBOX: 'Explain this tool in one line.',
    };
    await page.waitForFunction(
      async (want) => {
        const now = Object.fromEntries(await window.__KESTRUNE__.invoke('get_all_user_preferences'));
        return Object.entries(want).every(([k, v]) => now[k] === v);
      },
      wanted,
      { polling: 200 },
    );

    await page.reload();
    await page.waitForFunction(() => document.querySelector('[data-setting-key="DATE_FORMAT"] input')?.value === 'DD.MM.YYYY');
    assert.equal(await row(page, 'ALERT_MINIMUM_LEVEL').getByRole('combobox').inputValue(), 'error');
    assert.equal(await row(page, 'ALERT_WINDOW_ON_TOP').getByRole('checkbox').isChecked(), true);
    assert.equal(await row(page, 'ALERT_WINDOW_ON_TOP').getByText('Enabled').count(), 1);
    assert.equal(await row(page, 'RETENTION_DAYS').getByRole('spinbutton').inputValue(), '90');
    assert.equal(await row(page, 'SEARCH_PROMPT_TOOLBOX').getByRole('textbox').inputValue(), 'Explain this tool in one line.');

    // The filter lives in the address.
    await page.getByRole('searchbox', { name: 'Search settings' }).fill('json');
    await page.waitForURL('**/settings/appearance?q=json');
    await page.waitForFunction(() => document.querySelectorAll('[data-setting-key]').length === 4);
    assert.deepEqual(
      await page.locator('[data-setting-key]').evaluateAll((rows) => rows.map((r) => r.dataset.settingKey)),
      ['SYS_USER_DATA_CONFIG', 'TOOLBOX_PINNED', 'PREF_SEARCH_ENDPOINT', 'SEARCH_ENDPOINTS'],
    );
    await page.getByRole('searchbox', { name: 'Search settings' }).fill('');

    // A segment that names no section opens with the top section active.
    await page.goto(`${server.origin}/settings/search`);
    await page.getByRole('button', { name: 'Appearance' }).and(page.locator('[aria-current="true"]')).waitFor();

    // The sidebar scrolls the chosen section's heading to 8 px below the panel's top.
    await page.goto(`${server.origin}/settings/devtools`);
    const pinned = row(page, 'TOOLBOX_PINNED');
    await pinned.getByText('2 chars (JSON, read-only)').waitFor();
    await page.getByRole('button', { name: 'Prompts' }).click();
    await page.waitForFunction(() => {
      const panel = document.getElementById('settings-section-prompts').parentElement.parentElement;
      const heading = document.querySelector('#settings-section-prompts h2');
      return Math.abs(heading.getBoundingClientRect().top - panel.getBoundingClientRect().top - 8) <= 1;
    });
    assert.equal(await page.getByRole('button', { name: 'Prompts' }).getAttribute('aria-current'), 'true');
    await page.getByRole('button', { name: 'Devtools' }).click();
    await pinned.getByRole('button', { name: 'Copy JSON' }).click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '[]');
    await shoot(page, 'settings-devtools');
    assert.deepEqual(errors, []);
    await page.context().close();
  });
});

describe('sign-in', () => {
  it('signs in with a code, registers the device, shows its features, and signs out', async () => {
    const { page, errors, console } = await openMain('/dashboard');
    await menu(page);
    await page.getByRole('button', { name: 'Log In' }).click();
    const dialog = page.getByRole('dialog', { name: 'Sign in' });
    await dialog.getByLabel('Email Address').fill('ada@example.com');
    await shoot(page, 'sign-in-email');
    await dialog.getByLabel('Email Address').press('Enter');

    // A wrong code: the service's message, as text.
    await dialog.getByText('We sent a verification code to').waitFor();
    await dialog.getByLabel('Verification Code').fill('000000');
    await dialog.getByRole('button', { name: 'Verify' }).click();
    await dialog.getByText('That code is not valid <b>anymore</b>', { exact: true }).waitFor();
    assert.equal(await dialog.locator('b').count(), 0);
    await shoot(page, 'sign-in-wrong-code');

    await dialog.getByLabel('Verification Code').fill(CODE);
    await dialog.getByLabel('Verification Code').press('Enter');
    await dialog.getByLabel('Device Name').fill('Test Desk');
    await shoot(page, 'sign-in-device');
    await dialog.getByRole('button', { name: 'Register' }).click();
    await dialog.waitFor({ state: 'detached' });

    const telemetry = stub.requests.filter((r) => r.request === 'device/telemetry');
    assert.ok(telemetry.length >= 1 && telemetry.every((r) => r.signature_valid === true), JSON.stringify(telemetry));
    await menu(page);
    await page.getByRole('button', { name: 'Profile' }).click();
    await page.getByRole('heading', { name: 'Profile Page' }).waitFor();
    const lines = await page.getByRole('listitem').allTextContents();
    assert.equal(lines.length, 19);
    assert.deepEqual(lines.filter((l) => l.endsWith('Enabled')), ['collectEvents: Enabled', 'askTobik: Enabled', 'multipleTenants: Enabled']);
    await shoot(page, 'profile-signed-in');

    // The telemetry reply's providers reach the preferences.
    assert.deepEqual(JSON.parse((await stored(page)).SEARCH_ENDPOINTS), ENDPOINTS);

    await menu(page);
    await page.getByRole('button', { name: 'Log Out' }).click();
    await menu(page);
    await page.getByRole('button', { name: 'Log In' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Profile' }).count(), 0);
    await page.keyboard.press('Escape');

    // The next start signs in again by itself, without the dialog.
    await page.reload();
    await menu(page);
    await page.getByRole('button', { name: 'Log Out' }).waitFor();
    assert.equal(await page.getByRole('dialog', { name: 'Sign in' }).count(), 0);

    // Nothing of the sign-in is kept in the page or written to its console.
    const kept = await page.evaluate(() => JSON.stringify(Object.entries(localStorage)));
    const sessionIds = stub.requests.flatMap((r) => Object.values(r.body ?? {})).filter((v) => typeof v === 'string' && v.length >= 16);
    for (const secret of [CODE, ...sessionIds]) {
      assert.ok(!kept.includes(secret), `local storage keeps ${secret}`);
      assert.ok(!console.some((line) => line.includes(secret)), `the console shows ${secret}`);
    }
    assert.deepEqual(errors, []);
    await page.context().close();
  });
});

describe('sign-in failures', () => {
  it('shows the service\'s refusal of a code as text and the fixed text for every other failure', async () => {
    const { page, errors, console } = await openMain('/dashboard');
    // The device registered above signs in by itself; sign out to sign in again.
    await menu(page);
    await page.getByRole('button', { name: 'Log Out' }).click();
    await menu(page);
    await page.getByRole('button', { name: 'Log In' }).click();
    const dialog = page.getByRole('dialog', { name: 'Sign in' });
    await dialog.getByLabel('Email Address').fill('ada@example.com');
    await dialog.getByRole('button', { name: 'Continue' }).click();
    await dialog.getByText('We sent a verification code to').waitFor();

    const FIXED = 'An error occurred while verifying code.';
    const credential = (user) => join(server.data, 'credentials', `${user}.Kestrune`);
    const cases = [
      ['a refused code', '000000', () => {}, 'That code is not valid <b>anymore</b>'],
      ['a reply that does not fit', CODE, () => stub.reply('auth/createAuthSession', 200, '{"success":true,"body":{}}'), FIXED],
      ['a reply that is not JSON', CODE, () => stub.reply('auth/createAuthSession', 502, '<html>Bad Gateway</html>'), FIXED],
      ['a refusal without a message', CODE, () => stub.reply('auth/createAuthSession', 500, '{"message":"down"}'), FIXED],
      ['a session missing from the credential store', CODE, async () => {
        await stub.reply('auth/createAuthSession');
        rmSync(credential('unauth_session_id'));
      }, FIXED],
    ];
    let failures = 0;
    const verify = async (what, code, expected) => {
      await dialog.getByLabel('Verification Code').fill(code);
      await dialog.getByRole('button', { name: 'Verify' }).click();
      failures += 1;
      await eventually(() => console.filter((line) => line.startsWith('Auth Error:')).length === failures, () => what);
      await dialog.getByRole('button', { name: 'Verify' }).and(page.locator(':enabled')).waitFor();
      const shown = await dialog.innerText();
      assert.ok(shown.includes(expected), `${what}: the dialog shows ${shown}`);
      for (const raw of ['Error', 'keyring', '127.0.0.1', 'session']) assert.ok(!shown.includes(raw), `${what}: ${shown}`);
    };
    for (const [what, code, arrange, expected] of cases) {
      await arrange();
      await verify(what, code, expected);
    }

    // A new session, then a credential store that cannot take the accepted session.
    await dialog.getByRole('button', { name: 'Back to email' }).click();
    await dialog.getByRole('button', { name: 'Continue' }).click();
    await dialog.getByText('We sent a verification code to').waitFor();
    rmSync(credential('auth_session_id'), { force: true }); // the sign-in above left one
    mkdirSync(credential('auth_session_id'));
    await verify('a credential store that refuses the write', CODE, FIXED);
    rmSync(credential('auth_session_id'), { recursive: true });

    // The service gone after the e-mail step.
    await stub.stop();
    await verify('an unreachable service', CODE, FIXED);
    await shoot(page, 'sign-in-service-gone');
    assert.deepEqual(errors, []);
    await page.context().close();
  });
});
