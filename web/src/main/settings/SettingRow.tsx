import { useEffect, useId, useState, type ChangeEvent } from 'react';
import { useSettings } from '../../shared/settings/SettingsProvider';
import type { SettingDefinition } from '../../shared/settings/settingDefinitions';
import type { ThemeOption } from '../../shared/themes/themeTypes';
import { BlobInput } from './BlobInput';
import styles from './SettingRow.module.css';
import { isLongRow, isNarrowRow, isTicked, numberReported, numberShown, storedText } from './settingInput';

interface InputProps {
  definition: SettingDefinition;
  settingKey: string;
  label: string;
  captionId: string;
  value: string;
  report(value: string | number | boolean): void;
}

// Each input shows what was last typed until the stored value changes, so a
// failed save leaves the typing in place while the row keeps the stored text.
function useDraft(value: string) {
  const [draft, setDraft] = useState(value);
  useEffect(() => setDraft(value), [value]);
  return [draft, setDraft] as const;
}

function optionOf(option: string | ThemeOption) {
  return typeof option === 'string'
    ? { value: option, label: option }
    : { value: option.value, label: option.label || option.value, style: { background: option.canvas, color: option.canvasText } };
}

function SettingInput({ definition, settingKey, label, captionId, value, report }: InputProps) {
  const [draft, setDraft] = useDraft(definition.type === 'number' ? numberShown(value) : value);
  // The inputs whose text is the value itself.
  const onText = (event: ChangeEvent<HTMLInputElement | HTMLSelectElement>) => {
    setDraft(event.target.value);
    report(event.target.value);
  };
  switch (definition.type) {
    case 'text':
      return (
        <input
          className={styles.textInput}
          type="text"
          aria-labelledby={captionId}
          value={draft}
          onChange={onText}
        />
      );
    case 'number':
      return (
        <input
          className={styles.numberInput}
          type="number"
          aria-labelledby={captionId}
          value={draft}
          onChange={(event) => {
            setDraft(event.target.value);
            // A box holding only "-" is being typed into, not emptied: nothing to store yet.
            if (!event.target.validity.badInput) report(numberReported(event.target.value));
          }}
        />
      );
    case 'boolean': {
      const ticked = isTicked(draft);
      return (
        <label className={styles.toggle}>
          <input
            className={styles.input}
            type="checkbox"
            aria-label={label}
            checked={ticked}
            onChange={(event) => {
              setDraft(storedText(event.target.checked));
              report(event.target.checked);
            }}
          />
          <span className={styles.stateLabel}>{ticked ? 'Enabled' : 'Disabled'}</span>
        </label>
      );
    }
    case 'dropdown':
      return (
        <select
          className={styles.dropdown}
          aria-labelledby={captionId}
          value={draft}
          onChange={onText}
        >
          {(definition.options ?? []).map(optionOf).map((option) => (
            <option key={option.value} value={option.value} style={option.style}>
              {option.label}
            </option>
          ))}
        </select>
      );
    case 'color':
    case 'date':
      return (
        <input
          className={definition.type === 'color' ? styles.colorInput : styles.dateInput}
          type={definition.type}
          aria-label={label}
          value={draft}
          onChange={onText}
        />
      );
    case 'blob':
      return <BlobInput settingKey={settingKey} label={label} value={value} onChange={report} />;
    default:
      return <>Unsupported setting type</>;
  }
}

/** One preference: its caption, its description and an input by its type; every change is stored at once. */
export function SettingRow({ settingKey, definition }: { settingKey: string; definition: SettingDefinition }) {
  const { settings, setSetting } = useSettings();
  const captionId = useId();
  const label = definition.label || settingKey;
  const value = settings[settingKey] ?? definition.default ?? '';
  const long = isLongRow(definition);
  const inputClasses = [styles.inputWrapper, long && styles.long, isNarrowRow(definition) && styles.narrow];
  return (
    <div className={long ? `${styles.settingRow} ${styles.long}` : styles.settingRow} data-setting-key={settingKey}>
      <div className={styles.labelColumn}>
        <div id={captionId} className={styles.label}>
          {label}
        </div>
        {definition.description && <div className={styles.description}>{definition.description}</div>}
      </div>
      <div className={`${styles.inputColumn} ${inputClasses.filter(Boolean).join(' ')}`}>
        <SettingInput
          definition={definition}
          settingKey={settingKey}
          label={label}
          captionId={captionId}
          value={value}
          report={(reported) => void setSetting(settingKey, storedText(reported))}
        />
      </div>
    </div>
  );
}
