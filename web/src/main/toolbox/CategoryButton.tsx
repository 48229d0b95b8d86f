import { CategoryIcon } from './CategoryIcon';
import styles from './ToolCard.module.css';

/** Announces its category as the window event "tool:category"; nothing in the page listens yet. */
export function CategoryButton({ category }: { category: string }) {
  return (
    <button
      type="button"
      className={styles.categoryBtn}
      aria-label={`Filter by ${category}`}
      title={`Category: ${category}`}
      onClick={() => window.dispatchEvent(new CustomEvent('tool:category', { detail: { category } }))}
    >
      <CategoryIcon category={category} className={styles.iconSvg} />
      <span className={styles.visuallyHidden}>{category}</span>
    </button>
  );
}
