import { Pin, PinOff } from 'lucide-react';
import styles from './ToolCard.module.css';
import { useToolPin } from './useToolPin';

export function PinButton({ id, title }: { id: string; title: string }) {
  const { isPinned, toggle } = useToolPin(id);
  return (
    <button
      type="button"
      className={isPinned ? `${styles.iconBtn} ${styles.iconBtnPinned}` : styles.iconBtn}
      aria-pressed={isPinned}
      aria-label={`${isPinned ? 'Unpin' : 'Pin'} ${title}`}
      title={isPinned ? 'Unpin tool' : 'Pin tool'}
      onClick={() => void toggle()}
    >
      {isPinned ? <Pin size={16} fill="currentColor" aria-hidden /> : <PinOff size={16} aria-hidden />}
    </button>
  );
}
