import { useCallback, useRef, useState } from 'react';
import { openUrl } from '../bridge';
import { useSettings } from '../settings/SettingsProvider';
import type { SearchEndpoint } from './askTypes';
import { buildAskUrl } from './askUrl';

interface SendOptions {
  provider: SearchEndpoint | undefined;
  /** The dialog's checkbox; a direct send has none and stores nothing. */
  showPreview: boolean | null;
  onClose(): void;
  /** What a failed or refused open does beyond releasing the latch. */
  onFailure?(): void;
}

/**
 * One dialog's send: at most one at a time, a text of blanks sends nothing.
 * The latch is released when the open fails, so the user can try again or
 * cancel; `failed` says so until the next send.
 */
export function useAskSend({ provider, showPreview, onClose, onFailure }: SendOptions) {
  const { setSetting } = useSettings();
  const latch = useRef(false);
  const [sending, setSending] = useState(false);
  const [failed, setFailed] = useState(false);

  const send = useCallback(async (text: string) => {
    if (latch.current || text.trim() === '') return;
    latch.current = true;
    setSending(true);
    setFailed(false);
    const address = buildAskUrl(provider?.urlTemplate, text);
    try {
      if (address && 'refused' in address) throw address.refused;
      if (address) await openUrl(address.url);
    } catch (error) {
      console.error('AskTobik: could not open the provider:', error);
      latch.current = false;
      setSending(false);
      setFailed(true);
      onFailure?.();
      return;
    }
    if (showPreview !== null) void setSetting('ALWAYS_SHOW_TOBIK_PREVIEW', showPreview ? 'true' : 'false');
    onClose();
  }, [provider, showPreview, onClose, onFailure, setSetting]);

  return { send, sending, failed, latched: () => latch.current };
}
