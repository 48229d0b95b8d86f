import { useCallback, useEffect, useId, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useSettings } from '../settings/SettingsProvider';
import styles from './ask.module.css';
import { ASK_LENGTH_LIMIT, counterText, dataText, encodedLength, requestText } from './askText';
import type { AskTobikRequest, SearchEndpoint } from './askTypes';
import { useAskSend } from './useAskSend';

export interface AskTobikModalProps {
  onClose(): void;
  request: AskTobikRequest;
  provider: SearchEndpoint | undefined;
  promptPrefix: string;
  openProviderSelector(x: number, y: number): void;
  /** A direct send that could not open its address; the dialog says so itself. */
  onDirectSendFailed(): void;
}

/** The dialog "Your AI Request"; a direct (bypass) request is sent without one. */
export function AskTobikModal(props: AskTobikModalProps) {
  return props.request.bypass ? <DirectSend {...props} /> : <AskDialog {...props} />;
}

function DirectSend({ onClose, request, provider, promptPrefix, onDirectSendFailed }: AskTobikModalProps) {
  // A direct send leaves the preview preference as it was; a failed one ends
  // the request, so that later requests still start.
  const onFailure = useCallback(() => {
    onDirectSendFailed();
    onClose();
  }, [onDirectSendFailed, onClose]);
  const { send, latched } = useAskSend({ provider, showPreview: null, onClose, onFailure });
  const data = dataText(request.data);
  useEffect(() => {
    if (promptPrefix && data && !latched()) void send(requestText(promptPrefix, data));
  }, [promptPrefix, data, send, latched]);
  return null;
}

function AskDialog({ onClose, request, provider, promptPrefix, openProviderSelector }: AskTobikModalProps) {
  const { settings } = useSettings();
  const full = requestText(promptPrefix, dataText(request.data));
  const [text, setText] = useState(full);
  useEffect(() => setText(full), [full]);
  const [showPreview, setShowPreview] = useState(settings.ALWAYS_SHOW_TOBIK_PREVIEW !== 'false');
  const { send, sending, failed } = useAskSend({ provider, showPreview, onClose });
  const headingId = useId();

  const count = encodedLength(text);
  const tooLong = count > ASK_LENGTH_LIMIT;
  const name = provider?.name ?? '';

  const openMenu = (event: MouseEvent) => {
    event.preventDefault();
    // A click from the keyboard has no pointer: open below the control instead.
    const rect = event.currentTarget.getBoundingClientRect();
    if (event.detail === 0 && event.type === 'click') openProviderSelector(rect.left, rect.bottom);
    else openProviderSelector(event.clientX, event.clientY);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey)) return;
    event.preventDefault();
    if (!tooLong) void send(text);
  };

  return (
    <div className={styles.modalOverlay}>
      <div className={styles.modalContent} role="dialog" aria-modal="true" aria-labelledby={headingId}>
        <div className={styles.headerRow}>
          <h2 id={headingId}>Your AI Request</h2>
          <button type="button" className={styles.providerPill} title="Choose provider" onClick={openMenu}
            onContextMenu={openMenu}>
            {name}
          </button>
        </div>
        <textarea className={`${styles.textEditor} ${tooLong ? styles.editorError : ''}`} aria-label="Request text"
          aria-invalid={tooLong} value={text} autoFocus onChange={(e) => setText(e.target.value)} onKeyDown={onKeyDown} />
        <div className={styles.utilityRow}>
          <span>{counterText(count)}</span>
          <label className={styles.checkboxLabel}>
            <input type="checkbox" checked={showPreview} onChange={(e) => setShowPreview(e.target.checked)} />
            Show preview every time
          </label>
        </div>
        {failed && <p className={styles.sendError} role="alert">Could not open {name}.</p>}
        <div className={styles.actionRow}>
          <button type="button" className={styles.secondaryButton} onClick={onClose}>Cancel</button>
          <button type="button" className={styles.bigSendButton} disabled={tooLong} onClick={() => void send(text)}
            onContextMenu={openMenu}>
            {sending ? `Sending to ${name}...` : `Send to ${name}`}
          </button>
        </div>
      </div>
    </div>
  );
}
