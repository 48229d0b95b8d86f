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
 * The text of a failed operation: the message of a fault inside the page or
 * the bridge, else the operation's fixed text. A command's own failure text
 * (a plain string) is not used: it may be a transport's or a store's detail.
 */
export function failureText(failure: unknown, fixed: string): string {
  if (failure instanceof Error && failure.message !== '') return failure.message;
  return fixed;
}

/** The operation's fixed text, whatever the failure was. */
export function fixedText(_failure: unknown, fixed: string): string {
  return fixed;
}

// The texts the back end and the bridge write themselves when a code check
// fails: transport, reply, credential store, command surface. They name
// addresses, ports and files, which are no business of the dialog.
const OWN_FAILURE_PREFIXES = [
  'Network Error: ',
  'Deserialization Error: ',
  'Mapping Error: ',
  'Keyring Error: ',
  'URL Error: ',
  'Failed to build HTTP client',
  'task ended abnormally',
  'invalid args `',
  'invalid message: ',
  'Command ',
  'bridge error: ',
];
const OWN_FAILURE_TEXTS = [
  'Unauth session ID not found in keyring',
  'Failed to create authenticated session',
  'Server returned empty session ID',
];

/**
 * For a refused code the dialog shows the service's own message, so that the
 * user learns why; it is shown as text only and never logged, since it may
 * echo what was sent. Every other failure shows the fixed text.
 */
export function codeRefusalText(failure: unknown, fixed: string): string {
  if (typeof failure !== 'string' || failure.trim() === '') return fixed;
  const own = OWN_FAILURE_TEXTS.includes(failure) || OWN_FAILURE_PREFIXES.some((prefix) => failure.startsWith(prefix));
  return own ? fixed : failure;
}
