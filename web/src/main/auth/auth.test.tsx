import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeBridge } from '../../testing/fakeBridge';
import { renderMain } from '../../testing/renderMain';
import { AuthenticationProvider, useAuthentication, type AuthenticationValue } from './AuthenticationProvider';
import type { AuthState } from './authState';
import { FEATURE_FLAG_IDS, featureFlags } from './featureFlags';
import { FeatureFlagsProvider, useFeatureFlags } from './FeatureFlagsProvider';

type Handlers = NonNullable<Parameters<typeof installFakeBridge>[0]>;
const NO_DEVICE = 'No stored device ID found. Please register your device.';
const START_FAILED = 'Failed to initialize authentication session.';

/** A reachable service with a registered device, unless a handler says otherwise. */
function service(overrides: Handlers = {}): Handlers {
  return {
    read_device_id: () => 'device-1',
    send_telemetry: () => null,
    read_entitlements: () => ['ask-tobik'],
    create_unauth_session: () => true,
    create_auth_session: () => true,
    register_device: () => true,
    ...overrides,
  };
}

function failing(text: string) {
  return () => {
    throw text;
  };
}

function renderAuth(handlers: Handlers) {
  const bridge = installFakeBridge(handlers);
  let current!: AuthenticationValue;
  function Probe() {
    current = useAuthentication();
    return null;
  }
  render(
    <AuthenticationProvider>
      <Probe />
    </AuthenticationProvider>,
  );
  return { ...bridge, auth: () => current };
}

let log: ReturnType<typeof vi.spyOn>;
afterEach(() => vi.restoreAllMocks());

/** Reaches a state from a start that ended in "none". */
async function reach(auth: () => AuthenticationValue, state: AuthState) {
  const steps: Record<AuthState, (() => Promise<void> | void)[]> = {
    none: [],
    started: [() => auth().start()],
    emailSent: [() => auth().start(), () => auth().sendEmail('ada@example.com')],
    codeSent: [() => auth().start(), () => auth().sendEmail('ada@example.com'), () => auth().sendCode('123456')],
    authenticated: [
      () => auth().start(),
      () => auth().sendEmail('ada@example.com'),
      () => auth().sendCode('123456'),
      () => auth().registerDevice('Desk'),
    ],
  };
  for (const step of steps[state]) await act(async () => step());
  expect(auth().authState).toBe(state);
}

describe('start-up', () => {
  it.each([
    ['a registered device and a reachable service', service(), 'authenticated', undefined, ['ask-tobik'], 'device-1'],
    ['a stored empty device id', service({ read_device_id: () => '' }), 'started', undefined, [], undefined],
    ['no device registered', service({ read_device_id: failing(NO_DEVICE) }), 'none', START_FAILED, [], undefined],
    ['an unreachable service', service({ send_telemetry: failing('Network Error: refused') }), 'none', START_FAILED, [], 'device-1'],
  ])('with %s ends in %s', async (_case, handlers, state, error, entitlements, deviceId) => {
    log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { auth, invoke } = renderAuth(handlers);
    await waitFor(() => expect(auth().loading).toBe(false));
    expect([auth().authState, auth().error, auth().entitlements, auth().deviceId]).toEqual([state, error, entitlements, deviceId]);
    expect(log.mock.calls).toEqual(error ? [['Auth Error:', START_FAILED]] : []);
    if (state === 'authenticated') {
      // The telemetry upload refreshes the stored entitlements before they are read.
      expect(invoke.mock.calls.map(([c]) => c)).toEqual(['read_device_id', 'send_telemetry', 'read_entitlements']);
    }
  });
});

describe('operations', () => {
  it.each([
    ['start', 'none', (a: AuthenticationValue) => a.start(), service(), 'started', undefined],
    ['sendEmail', 'started', (a: AuthenticationValue) => a.sendEmail('ada@example.com'), service(), 'emailSent', undefined],
    ['sendEmail refused', 'started', (a: AuthenticationValue) => a.sendEmail('x'), service({ create_unauth_session: failing('Unknown Server Error') }), 'started', 'An error occurred while sending email.'],
    ['sendCode', 'emailSent', (a: AuthenticationValue) => a.sendCode('123456'), service(), 'codeSent', undefined],
    ['sendCode refused', 'emailSent', (a: AuthenticationValue) => a.sendCode('000000'), service({ create_auth_session: failing('Invalid verification code') }), 'emailSent', 'Invalid verification code'],
    ['sendCode failing without text', 'emailSent', (a: AuthenticationValue) => a.sendCode('000000'), service({ create_auth_session: failing(' ') }), 'emailSent', 'An error occurred while verifying code.'],
    ...[
      'Network Error: error sending request for url (http://127.0.0.1:39141/api/auth/createAuthSession): Failed to connect',
      'Keyring Error: cannot write /home/ada/.local/share/Kestrune/credentials (os error 13)',
      'Unauth session ID not found in keyring',
      'Mapping Error: missing field `authSessionID`',
      'Deserialization Error: error decoding response body: expected value at line 1 column 1',
      'Failed to create authenticated session',
      new Error('bridge gone'),
    ].map((failure) => [`sendCode failing with ${String(failure)}`, 'emailSent', (a: AuthenticationValue) => a.sendCode('1'), service({ create_auth_session: () => { throw failure; } }), 'emailSent', 'An error occurred while verifying code.']),
    ['sendEmail with a page fault', 'started', (a: AuthenticationValue) => a.sendEmail('x'), service({ create_unauth_session: () => { throw new Error('bridge gone'); } }), 'started', 'An error occurred while sending email.'],
    ['registerDevice refused', 'codeSent', (a: AuthenticationValue) => a.registerDevice('Desk'), service({ register_device: failing('No session found. Please log in first.') }), 'codeSent', 'An error occurred while registering device.'],
    ['registerDevice', 'codeSent', (a: AuthenticationValue) => a.registerDevice('Desk'), service(), 'authenticated', undefined],
    ['registerDevice answered false', 'codeSent', (a: AuthenticationValue) => a.registerDevice('Desk'), service({ register_device: () => false }), 'codeSent', 'Device registration failed. Please try again.'],
    ['registerDevice with a page fault', 'codeSent', (a: AuthenticationValue) => a.registerDevice('Desk'), service({ read_entitlements: () => { throw new Error('bridge gone'); } }), 'codeSent', 'bridge gone'],
    ['cancel', 'emailSent', (a: AuthenticationValue) => a.cancel(), service(), 'none', undefined],
    ['logout', 'authenticated', (a: AuthenticationValue) => a.logout(), service(), 'none', undefined],
    ['start while signed in', 'authenticated', (a: AuthenticationValue) => a.start(), service(), 'started', undefined],
  ] as [string, AuthState, (a: AuthenticationValue) => unknown, Handlers, AuthState, string | undefined][])(
    '%s: from %s to %s',
    async (_case, from, operation, handlers, to, error) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      // Every case starts from a first start without a device, then signs in as far as it needs.
      let starting = true;
      const { auth } = renderAuth({
        ...handlers,
        read_device_id: (args) => (starting ? failing(NO_DEVICE)() : handlers.read_device_id!(args)),
        read_entitlements: (args) => (from === 'authenticated' ? ['ask-tobik'] : handlers.read_entitlements!(args)),
      });
      await waitFor(() => expect(auth().loading).toBe(false));
      starting = false;
      await reach(auth, from);
      await act(async () => operation(auth()));
      expect([auth().authState, auth().error, auth().loading]).toEqual([to, error, false]);
      if (to === 'authenticated') expect([auth().deviceId, auth().entitlements]).toEqual(['device-1', ['ask-tobik']]);
      if (_case === 'logout') expect([auth().deviceId, auth().entitlements]).toEqual([undefined, []]);
    },
  );

  it('a request that succeeds after cancel still moves the state', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const answer = deferred<boolean>();
    const { auth } = renderAuth(service({ read_device_id: failing(NO_DEVICE), create_unauth_session: () => answer.promise }));
    await waitFor(() => expect(auth().loading).toBe(false));
    await act(async () => auth().start());
    act(() => void auth().sendEmail('ada@example.com'));
    act(() => auth().cancel());
    expect(auth().authState).toBe('none');
    await act(async () => answer.resolve(true));
    expect(auth().authState).toBe('emailSent');
  });
});

describe('feature flags', () => {
  it('sets only the flags whose exact ids are held; outside the provider all are off', () => {
    const flags = featureFlags(['ask-tobik', 'not-a-feature', 'Multiple-Users', 'multiple-accounts']);
    expect(Object.keys(flags)).toEqual(FEATURE_FLAG_IDS.map(([key]) => key));
    expect(Object.entries(flags).filter(([, on]) => on).map(([key]) => key)).toEqual(['askTobik', 'multipleTenants']);
    const { result } = renderHook(() => useFeatureFlags());
    expect(Object.values(result.current).every((on) => !on)).toBe(true);
  });

  it('follow the signed-in account', async () => {
    installFakeBridge(service());
    const { result } = renderHook(() => useFeatureFlags(), {
      wrapper: ({ children }) => (
        <AuthenticationProvider>
          <FeatureFlagsProvider>{children}</FeatureFlagsProvider>
        </AuthenticationProvider>
      ),
    });
    await waitFor(() => expect(result.current.askTobik).toBe(true));
  });

  it('useAuthentication throws outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useAuthentication())).toThrow('useAuthentication must be used within AuthenticationProvider');
  });
});

describe('LoginModal and the profile', () => {
  // No device at start; once registered, the device id is there.
  function signInWindow(handlers: Handlers = {}) {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let registered = false;
    return renderMain(
      '/dashboard',
      service({
        read_device_id: () => (registered ? 'device-1' : failing(NO_DEVICE)()),
        register_device: () => (registered = true),
        ...handlers,
      }),
    );
  }
  const openLogIn = async () => {
    fireEvent.click(screen.getByRole('button', { name: /Kestrune Logo/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Log In' }));
  };

  it('walks the three steps with trimmed fields, and Back to email keeps the address', async () => {
    const { invoke } = signInWindow();
    await openLogIn();
    const email = screen.getByLabelText('Email Address');
    expect(document.activeElement).toBe(email);
    fireEvent.change(email, { target: { value: 'ada@example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await screen.findByText('Verify Your Email');
    expect(screen.getByText('ada@example.com', { selector: 'strong' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Back to email' }));
    expect((screen.getByLabelText('Email Address') as HTMLInputElement).value).toBe('ada@example.com');
    expect(document.querySelector('p[class*="error"]')).toBeNull();
    fireEvent.submit(screen.getByLabelText('Email Address'));
    fireEvent.change(await screen.findByLabelText('Verification Code'), { target: { value: ' 123456  ' } });
    fireEvent.submit(screen.getByLabelText('Verification Code'));
    fireEvent.change(await screen.findByLabelText('Device Name'), { target: { value: 'Desk' } });
    fireEvent.click(screen.getByRole('button', { name: 'Register' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Sign in' })).toBeNull());
    const calls = invoke.mock.calls.filter(([c]) => /session|register/.test(c)).map(([c, args]) => [c, args]);
    expect(calls).toEqual([
      ['create_unauth_session', { email: 'ada@example.com' }],
      ['create_unauth_session', { email: 'ada@example.com' }],
      ['create_auth_session', { code: '123456' }],
      ['register_device', { deviceName: 'Desk' }],
    ]);

    navigateToProfile();
    const items = await screen.findAllByRole('listitem');
    expect(items.map((li) => li.textContent)).toEqual(
      FEATURE_FLAG_IDS.map(([key]) => `${key}: ${key === 'askTobik' ? 'Enabled' : 'Disabled'}`),
    );
  });

  function navigateToProfile() {
    fireEvent.click(screen.getByRole('button', { name: /Kestrune Logo/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Profile' }));
  }

  it('shows a refused code\'s message as text, without logging it; a new attempt clears it', async () => {
    let emails = 0;
    signInWindow({
      create_unauth_session: () => (++emails === 1 ? failing('Unknown Server Error')() : true),
      create_auth_session: failing('Code 000000 is <b>not</b> valid'),
    });
    await openLogIn();
    fireEvent.change(screen.getByLabelText('Email Address'), { target: { value: 'x@example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    // The e-mail step says so in its own words, whatever the command answered.
    await screen.findByText('An error occurred while sending email.');
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(screen.queryByText('An error occurred while sending email.')).toBeNull();

    await screen.findByText('Verify Your Email');
    fireEvent.change(screen.getByLabelText('Verification Code'), { target: { value: '000000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verify' }));
    const line = await screen.findByText('Code 000000 is <b>not</b> valid');
    expect(line.querySelector('b')).toBeNull();
    expect(vi.mocked(console.error).mock.calls.flat().join(' ')).not.toContain('000000');
    fireEvent.click(screen.getByRole('button', { name: 'Verify' }));
    expect(screen.queryByText('Code 000000 is <b>not</b> valid')).toBeNull();
  });

  it('sends one request however often Enter is pressed while it runs', async () => {
    const answer = deferred<boolean>();
    const { invoke } = signInWindow({ create_unauth_session: () => answer.promise });
    await openLogIn();
    const email = screen.getByLabelText('Email Address');
    fireEvent.change(email, { target: { value: 'ada@example.com' } });
    fireEvent.submit(email);
    fireEvent.submit(email);
    await screen.findByRole('button', { name: 'Sending…' });
    fireEvent.submit(email);
    expect(invoke.mock.calls.filter(([c]) => c === 'create_unauth_session')).toHaveLength(1);
    await act(async () => answer.resolve(true));
    await screen.findByText('Verify Your Email');
  });

  it('a click beside the box, over the title row too, cancels', async () => {
    signInWindow();
    await openLogIn();
    const dialog = screen.getByRole('dialog', { name: 'Sign in' });
    fireEvent.click(dialog);
    expect(screen.getByRole('dialog', { name: 'Sign in' })).toBeTruthy();
    fireEvent.click(dialog.parentElement!);
    expect(screen.queryByRole('dialog', { name: 'Sign in' })).toBeNull();
  });
});
