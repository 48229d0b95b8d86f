import { createContext, useContext } from 'react';

/**
 * A context and its hook; the hook used outside the provider throws
 * "<hook> must be used within <provider>".
 */
export function createProviderContext<T>(hookName: string, providerName: string) {
  const context = createContext<T | null>(null);
  function useProviderValue(): T {
    const value = useContext(context);
    if (value === null) throw new Error(`${hookName} must be used within ${providerName}`);
    return value;
  }
  return [context, useProviderValue] as const;
}
