import { useParams } from 'react-router';
import { ChartsStrip } from './ChartsStrip';
import { DataGrid } from './DataGrid';
import { DataTabs } from './DataTabs';
import subNav from '../layout/SubNav.module.css';
import styles from './DataViewPage.module.css';

/** One collected table: its tabs, its charts in a resizable strip, and its grid. */
export function DataViewPage() {
  const { type } = useParams();
  const tableKey = type ?? 'EVENT_LOGS';
  return (
    <div className={styles.dataViewContainer}>
      <div className={subNav.subNavBar}>
        <DataTabs />
      </div>
      <div className={styles.container}>
        <ChartsStrip tableKey={tableKey} />
        <DataGrid tableKey={tableKey} />
      </div>
    </div>
  );
}
