import { useEffect, useRef } from 'react';
import styles from './ask.module.css';
import type { SearchEndpoint } from './askTypes';

export interface ProviderMenuProps {
  menuPos: { x: number; y: number };
  providerList: SearchEndpoint[];
  currentProvider: SearchEndpoint | undefined;
  onSelectProvider(provider: SearchEndpoint): void;
  onClose(): void;
}

/** The providers at the point the menu was opened for; a press outside closes it. */
export function ProviderMenu({ menuPos, providerList, currentProvider, onSelectProvider, onClose }: ProviderMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [onClose]);

  return (
    <div ref={menu} className={styles.providerMenu} role="menu" style={{ left: menuPos.x, top: menuPos.y }}>
      {providerList.map((provider) => {
        const chosen = provider.id === currentProvider?.id;
        return (
          <button key={provider.id} type="button" role="menuitem"
            className={`${styles.providerItem} ${chosen ? styles.providerItemActive : ''}`}
            onClick={() => onSelectProvider(provider)}>
            {chosen ? `${provider.name} ✓` : provider.name}
          </button>
        );
      })}
    </div>
  );
}
