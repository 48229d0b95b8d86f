import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { useAuthentication } from './AuthenticationProvider';
import { featureFlags, type FeatureFlags } from './featureFlags';

const NO_FEATURES = featureFlags([]);
const FeatureFlagsContext = createContext<FeatureFlags>(NO_FEATURES);

/** The account's features, from the entitlements of the sign-in state. */
export function FeatureFlagsProvider({ children }: { children: ReactNode }) {
  const { entitlements } = useAuthentication();
  const flags = useMemo(() => featureFlags(entitlements), [entitlements]);
  return <FeatureFlagsContext.Provider value={flags}>{children}</FeatureFlagsContext.Provider>;
}

/** The feature map; outside the provider every flag is off. */
export function useFeatureFlags(): FeatureFlags {
  return useContext(FeatureFlagsContext);
}
