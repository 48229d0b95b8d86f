import { useRef, useState, type MouseEvent } from 'react';
import avatar from '../../assets/askButton.svg';
import styles from './ask.module.css';
import type { AskTobikRequest } from './askTypes';
import { useAskTobik } from './AskTobikProvider';

/** Clicks this close after an accepted one are a double click's echo, not a second request. */
const REPEAT_MS = 50;

/** The square avatar button on a row, a tool or an alert: a click asks, a right-click picks the provider. */
export function AskTobikButton({ data, contextKey, bypass }: AskTobikRequest) {
  const { openAudit, openProviderSelector, failedRequest, provider } = useAskTobik();
  const lastAccepted = useRef(0);
  // This button's last request, to know whether the failed one was ours.
  const [asked, setAsked] = useState<AskTobikRequest | null>(null);
  const failed = failedRequest !== null && failedRequest === asked;

  const onClick = () => {
    const now = Date.now();
    if (now - lastAccepted.current <= REPEAT_MS) return;
    lastAccepted.current = now;
    const request = { data, contextKey, bypass };
    setAsked(request);
    openAudit(request);
  };
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    openProviderSelector(event.clientX, event.clientY);
  };

  return (
    <button type="button" className={failed ? `${styles.iconBtn} ${styles.iconBtnFailed}` : styles.iconBtn}
      onClick={onClick} onContextMenu={onContextMenu} data-failed={failed || undefined}
      title={failed ? `Could not open ${provider?.name ?? 'the provider'}` : undefined}>
      <img className={styles.tobikImg} src={avatar} alt="Tobik" />
      {failed && <span className={styles.failedMark} aria-hidden="true">!</span>}
    </button>
  );
}
