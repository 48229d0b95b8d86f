import { Copy, Minus, Square, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import styles from './WindowControls.module.css';
import { toggleMaximize } from './windowCommands';

/**
 * Minimize, maximize or restore, and close. The middle button's label follows
 * only what this component last saw: it asks once at mount and after each of
 * its own toggles.
 */
export function WindowControls() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    void invoke<boolean>('is_maximized').then(setMaximized);
  }, []);

  return (
    <div className={styles.titlebarControls}>
      <button type="button" className={styles.windowControlButton} aria-label="Minimize" onClick={() => void invoke('minimize')}>
        <Minus size={16} aria-hidden />
      </button>
      <button
        type="button"
        className={styles.windowControlButton}
        aria-label={maximized ? 'Restore' : 'Maximize'}
        onClick={() => void toggleMaximize().then(setMaximized)}
      >
        {maximized ? <Copy size={16} aria-hidden /> : <Square size={16} aria-hidden />}
      </button>
      <button
        type="button"
        className={`${styles.windowControlButton} ${styles.closeButton}`}
        aria-label="Close"
        onClick={() => void invoke('close')}
      >
        <X size={16} aria-hidden />
      </button>
    </div>
  );
}
