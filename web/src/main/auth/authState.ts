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
  | { type: 'fail'; error: string; logged: string }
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
 * What the dialog shows for a failure: the command's own text (the service's
 * message, for a wrong code), else the message of a fault inside the page or
 * the bridge, else the operation's fixed text. It is shown as text only.
 */
export function failureText(failure: unknown, fixed: string): string {
  if (typeof failure === 'string' && failure.trim() !== '') return failure;
  if (failure instanceof Error && failure.message !== '') return failure.message;
  return fixed;
}
