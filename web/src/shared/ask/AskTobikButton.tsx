import { useRef, type MouseEvent } from 'react';
import avatar from '../../assets/askButton.svg';
import styles from './ask.module.css';
import type { AskTobikRequest } from './askTypes';
import { useAskTobik } from './AskTobikProvider';

/** Clicks this close after an accepted one are a double click's echo, not a second request. */
const REPEAT_MS = 50;

/** The square avatar button on a row, a tool or an alert: a click asks, a right-click picks the provider. */
export function AskTobikButton({ data, contextKey, bypass }: AskTobikRequest) {
  const { openAudit, openProviderSelector } = useAskTobik();
  const lastAccepted = useRef(0);

  const onClick = () => {
    const now = Date.now();
    if (now - lastAccepted.current <= REPEAT_MS) return;
    lastAccepted.current = now;
    openAudit({ data, contextKey, bypass });
  };
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    openProviderSelector(event.clientX, event.clientY);
  };

  return (
    <button type="button" className={styles.iconBtn} onClick={onClick} onContextMenu={onContextMenu}>
      <img className={styles.tobikImg} src={avatar} alt="Tobik" />
    </button>
  );
}
