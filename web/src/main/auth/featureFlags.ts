/** Each feature flag and the entitlement id that sets it, in their fixed order. */
export const FEATURE_FLAG_IDS = [
  ['productPersonal', 'product-personal'],
  ['productEnterprise', 'product-enterprise'],
  ['productBusiness', 'product-business'],
  ['productProsumer', 'product-prosumer'],
  ['deviceEndpointMonitoring', 'device-endpoint-monitoring'],
  ['collectTasks', 'collect-tasks'],
  ['collectStartups', 'collect-startups'],
  ['collectServices', 'collect-services'],
  ['collectDevices', 'collect-devices'],
  ['collectEvents', 'collect-events'],
  ['emailOneTimePasswordSignOn', 'email-one-time-password-sign-on'],
  ['oauthSingleSignOn', 'oauth-single-sign-on'],
  ['sendToItServiceManager', 'send-to-it-service-manager'],
  ['askTobikCustom', 'ask-tobik-custom'],
  ['askTobik', 'ask-tobik'],
  ['roleBasedAccessControl', 'role-based-access-control'],
  ['multipleTenants', 'multiple-accounts'],
  ['multipleDevices', 'multiple-devices'],
  ['multipleUsers', 'multiple-users'],
] as const;

export type FeatureFlagKey = (typeof FEATURE_FLAG_IDS)[number][0];
export type FeatureFlags = Record<FeatureFlagKey, boolean>;

/** Every flag, set when its id is among the entitlements (exact text); other ids are ignored. */
export function featureFlags(entitlements: readonly string[]): FeatureFlags {
  const held = new Set(entitlements);
  return Object.fromEntries(FEATURE_FLAG_IDS.map(([key, id]) => [key, held.has(id)])) as FeatureFlags;
}
