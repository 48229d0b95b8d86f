import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createProviderContext } from '../providerContext';
import { useSettings } from '../settings/SettingsProvider';
import { FALLBACK_PROMPT, promptKey } from './askText';
import type { AskTobikRequest, SearchEndpoint } from './askTypes';
import { AskTobikModal } from './AskTobikModal';
import { ProviderMenu } from './ProviderMenu';
import { chooseProvider, parseSearchEndpoints } from './searchEndpoints';

export interface AskTobikValue {
  providerList: SearchEndpoint[];
  provider: SearchEndpoint | undefined;
  /** The prompt of the current request's context. */
  promptPrefix: string;
  openAudit(request: AskTobikRequest): void;
  closeAudit(): void;
  openProviderSelector(x: number, y: number): void;
  updateProvider(provider: SearchEndpoint): void;
  /** The last direct request whose address could not be opened, until the next request opens. */
  failedRequest: AskTobikRequest | null;
}

const [AskTobikContext, useAskTobik] = createProviderContext<AskTobikValue>('useAskTobik', 'AskTobikProvider');
export { useAskTobik };

interface OpenRequest {
  request: AskTobikRequest;
  /** Counts the requests opened from the closed state: each of them gets a fresh dialog. */
  dialog: number;
}

/** One per window: the open request with its dialog, and the provider menu. */
export function AskTobikProvider({ children }: { children: ReactNode }) {
  const { settings, setSetting } = useSettings();
  const [open, setOpen] = useState<OpenRequest | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [failedRequest, setFailedRequest] = useState<AskTobikRequest | null>(null);
  const dialogs = useRef(0);

  const providerList = useMemo(() => parseSearchEndpoints(settings.SEARCH_ENDPOINTS), [settings.SEARCH_ENDPOINTS]);
  const provider = chooseProvider(providerList, settings.PREF_SEARCH_ENDPOINT);

  const contextKey = open?.request.contextKey;
  const key = contextKey ? promptKey(contextKey) : null;
  const stored = key ? settings[key] : undefined;
  const promptPrefix = key === null ? '' : stored || FALLBACK_PROMPT;
  useEffect(() => {
    if (key !== null && !stored) console.warn(`AskTobik: No prompt found for ${key}. Check your settings.`);
  }, [key, stored]);

  const openAudit = useCallback((request: AskTobikRequest) => {
    console.log('AskTobik Triggered with Payload:', request);
    setFailedRequest(null);
    setOpen((current) => ({ request, dialog: current ? current.dialog : ++dialogs.current }));
  }, []);
  const closeAudit = useCallback(() => setOpen(null), []);
  const openProviderSelector = useCallback((x: number, y: number) => setMenu({ x, y }), []);
  const closeMenu = useCallback(() => setMenu(null), []);
  const updateProvider = useCallback((chosen: SearchEndpoint) => {
    void setSetting('PREF_SEARCH_ENDPOINT', chosen.id);
    setMenu(null);
  }, [setSetting]);

  const value = useMemo<AskTobikValue>(
    () => ({
      providerList, provider, promptPrefix, openAudit, closeAudit, openProviderSelector, updateProvider, failedRequest,
    }),
    [providerList, provider, promptPrefix, openAudit, closeAudit, openProviderSelector, updateProvider, failedRequest],
  );

  return (
    <AskTobikContext.Provider value={value}>
      {children}
      {open && (
        <AskTobikModal key={open.dialog} request={open.request} provider={provider} promptPrefix={promptPrefix}
          onClose={closeAudit} openProviderSelector={openProviderSelector}
          onDirectSendFailed={() => setFailedRequest(open.request)} />
      )}
      {menu && (
        <ProviderMenu menuPos={menu} providerList={providerList} currentProvider={provider}
          onSelectProvider={updateProvider} onClose={closeMenu} />
      )}
    </AskTobikContext.Provider>
  );
}
