/** Where the sign-in stands; the dialog shows a step in the three middle states. */
export type AuthState = 'none' | 'started' | 'emailSent' | 'codeSent' | 'authenticated';

export interface AuthSnapshot {
  deviceId?: string;
  entitlements: string[];
  authState: AuthState;
  loading: boolean;
  error?: string;
}

export const INITIAL_AUTH: AuthSnapshot = { entitlements: [], authState: 'none', loading: false };

export type AuthAction =
  | { type: 'begin' }
  | { type: 'settle'; state: AuthState }
  | { type: 'fail'; error: string }
  | { type: 'account'; deviceId?: string; entitlements?: string[] }
  | { type: 'logout' };

export function authReducer(current: AuthSnapshot, action: AuthAction): AuthSnapshot {
  switch (action.type) {
    case 'begin':
      return { ...current, loading: true, error: undefined };
    case 'settle':
      return { ...current, authState: action.state, loading: false, error: undefined };
    case 'fail':
      return { ...current, loading: false, error: action.error };
    case 'account':
      return {
        ...current,
        ...('deviceId' in action ? { deviceId: action.deviceId } : {}),
        ...(action.entitlements ? { entitlements: action.entitlements } : {}),
      };
    case 'logout':
      return { ...current, deviceId: undefined, entitlements: [] };
  }
}

/**
 * A command's failure reaches the page as a plain text, which is never shown:
 * only a fault inside the page or the bridge (an error object with a message)
 * replaces the fixed text.
 */
export function failureText(failure: unknown, fixed: string): string {
  return failure instanceof Error && failure.message !== '' ? failure.message : fixed;
}
