import { AskTobikButton } from '../../shared/ask';
import { CategoryButton } from './CategoryButton';
import { DocsButton } from './DocsButton';
import { PinButton } from './PinButton';
import { RunButton } from './RunButton';
import styles from './ToolCard.module.css';
import { isHidden } from './toolboxCards';
import type { ToolEntry } from './toolEntry';

export function ToolCard({ item }: { item: ToolEntry }) {
  if (isHidden(item)) return null;
  const titleId = `tool-${item.id}-title`;
  return (
    <article
      className={styles.card}
      role="article"
      aria-labelledby={titleId}
      data-tool-id={item.id}
      data-tool-type={item.type_}
      data-tool-category={item.category}
    >
      <div className={styles.header}>
        <div className={styles.pin}>
          <PinButton id={item.id} title={item.title} />
        </div>
        <div className={styles.headerCenter}>
          <h3 id={titleId} className={styles.title}>
            {item.title}
          </h3>
        </div>
        <div className={styles.category}>
          <CategoryButton category={item.category} />
        </div>
        <span className={styles.visuallyHidden}>{item.category}</span>
      </div>
      <div className={styles.description}>
        <p className={styles.descInner}>{item.description}</p>
      </div>
      <div className={styles.footer}>
        <code className={styles.command} title="command">
          {item.command}
        </code>
        <div className={styles.actions} role="group" aria-label={`Actions for ${item.title}`}>
          <DocsButton title={item.title} command={item.command} />
          <RunButton command={item.command} type_={item.type_} title={item.title} />
          <AskTobikButton data={`${item.title}${item.command}`} contextKey="TOOLBOX" />
        </div>
      </div>
    </article>
  );
}
