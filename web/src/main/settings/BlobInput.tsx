import { Check, Copy } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import JsonView from 'react18-json-view';
import 'react18-json-view/src/style.css';
import styles from './BlobInput.module.css';
import { showsJsonView } from './settingInput';

const COPIED_MS = 2000;

interface BlobInputProps {
  settingKey: string;
  label: string;
  value: string;
  onChange(text: string): void;
}

/** A JSON document shown read-only with a copy button, or a text area for everything else. */
export function BlobInput({ settingKey, label, value, onChange }: BlobInputProps) {
  const [draft, setDraft] = useState(value);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => setDraft(value), [value]);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  if (showsJsonView(settingKey, value)) {
    const copy = async () => {
      try {
        await navigator.clipboard.writeText(value);
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
      } catch (error) {
        console.error('Failed to copy:', error);
      }
    };
    return (
      <div className={styles.blobInput}>
        <div className={styles.jsonViewerWrapper}>
          <button type="button" className={styles.copyButton} title="Copy JSON" aria-label="Copy JSON" onClick={() => void copy()}>
            {copied ? <Check size={16} aria-hidden /> : <Copy size={16} aria-hidden />}
          </button>
          <div className={styles.jsonViewer}>
            <JsonView
              src={JSON.parse(value)}
              collapsed={false}
              collapseObjectsAfterLength={Number.MAX_SAFE_INTEGER}
              enableClipboard={false}
              editable={false}
            />
          </div>
        </div>
        <div className={styles.jsonInfo}>{value.length} chars (JSON, read-only)</div>
      </div>
    );
  }

  return (
    <div className={styles.blobInput}>
      <textarea
        className={styles.textarea}
        rows={8}
        aria-label={label}
        value={draft}
        onChange={(event) => {
          setDraft(event.target.value);
          onChange(event.target.value);
        }}
      />
      <div className={styles.textInfo}>{draft === '' ? 'No content' : `${draft.length} chars`}</div>
    </div>
  );
}
