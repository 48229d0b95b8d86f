import { useCallback, useEffect, useMemo, useReducer, useRef, type ReactNode } from 'react';
import { invoke } from '../../shared/bridge';
import { createProviderContext } from '../../shared/providerContext';
import {
  authReducer,
  codeRefusalText,
  failureText,
  fixedText,
  INITIAL_AUTH,
  type AuthAction,
  type AuthSnapshot,
  type AuthState,
} from './authState';

export interface AuthenticationValue extends AuthSnapshot {
  start(): void;
  sendEmail(email: string): Promise<void>;
  sendCode(code: string): Promise<void>;
  registerDevice(deviceName: string): Promise<void>;
  cancel(): void;
  logout(): void;
}

const [AuthenticationContext, useAuthentication] = createProviderContext<AuthenticationValue>(
  'useAuthentication',
  'AuthenticationProvider',
);
export { useAuthentication };

const readEntitlements = () => invoke<string[]>('read_entitlements');

/**
 * The sign-in state of the main window. It is rebuilt at every start from the
 * stored device id; signing out forgets it in the page only. Operations never
 * throw: a failure ends in `error` and one "Auth Error:" console line with the
 * failure text. Nothing here is kept in local storage.
 */
export function AuthenticationProvider({ children }: { children: ReactNode }) {
  const [snapshot, dispatch] = useReducer(authReducer, INITIAL_AUTH);
  // Mirrors `loading` at once, so a second submit in the same moment sees it.
  const busy = useRef(false);

  const step = useCallback((action: AuthAction) => {
    if (action.type === 'begin') busy.current = true;
    if (action.type === 'settle' || action.type === 'fail') busy.current = false;
    if (action.type === 'fail') console.error('Auth Error:', action.logged);
    dispatch(action);
  }, []);

  const settle = useCallback((state: AuthState) => step({ type: 'settle', state }), [step]);

  // Runs one back-end request while the dialog shows its busy state; a
  // request already running makes a new submit do nothing.
  const request = useCallback(
    async (work: () => Promise<void>, fixed: string, shown = failureText) => {
      if (busy.current) return;
      step({ type: 'begin' });
      try {
        await work();
      } catch (failure) {
        step({ type: 'fail', error: shown(failure, fixed), logged: failureText(failure, fixed) });
      }
    },
    [step],
  );

  const startedUp = useRef(false);
  useEffect(() => {
    if (startedUp.current) return;
    startedUp.current = true;
    void request(async () => {
      const deviceId = await invoke<unknown>('read_device_id');
      if (typeof deviceId !== 'string' || deviceId === '') {
        settle('started');
        return;
      }
      dispatch({ type: 'account', deviceId });
      await invoke('send_telemetry');
      dispatch({ type: 'account', entitlements: await readEntitlements() });
      settle('authenticated');
    }, 'Failed to initialize authentication session.');
  }, [request, settle]);

  const value = useMemo<AuthenticationValue>(
    () => ({
      ...snapshot,
      start: () => settle('started'),
      sendEmail: (email) =>
        request(async () => {
          await invoke('create_unauth_session', { email });
          settle('emailSent');
        }, 'An error occurred while sending email.', fixedText),
      sendCode: (code) =>
        request(async () => {
          await invoke('create_auth_session', { code });
          settle('codeSent');
        }, 'An error occurred while verifying code.', codeRefusalText),
      registerDevice: (deviceName) =>
        request(async () => {
          const registered = await invoke<unknown>('register_device', { deviceName });
          if (registered !== true) {
            const refused = 'Device registration failed. Please try again.';
            step({ type: 'fail', error: refused, logged: refused });
            return;
          }
          const [deviceId, entitlements] = await Promise.all([invoke<string>('read_device_id'), readEntitlements()]);
          dispatch({ type: 'account', deviceId, entitlements });
          settle('authenticated');
        }, 'An error occurred while registering device.'),
      cancel: () => settle('none'),
      logout: () => {
        dispatch({ type: 'logout' });
        settle('none');
      },
    }),
    [snapshot, request, settle, step],
  );

  return <AuthenticationContext.Provider value={value}>{children}</AuthenticationContext.Provider>;
}
