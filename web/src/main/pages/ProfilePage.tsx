import { useFeatureFlags } from '../auth/FeatureFlagsProvider';
import { FEATURE_FLAG_IDS } from '../auth/featureFlags';
import styles from './PageContainer.module.css';

function ActiveFeatures() {
  const flags = useFeatureFlags();
  return (
    <div style={{ padding: '10px', border: '1px solid #ccc', borderRadius: '8px' }}>
      <h3>Active Features</h3>
      <ul style={{ listStyle: 'none', padding: 0, margin: 0 }}>
        {FEATURE_FLAG_IDS.map(([key]) => (
          <li key={key} style={{ display: 'flex', alignItems: 'center', marginBottom: '4px' }}>
            <span
              style={{
                display: 'inline-block',
                width: '10px',
                height: '10px',
                borderRadius: '50%',
                marginRight: '8px',
                background: flags[key] ? '#2ecc71' : '#e74c3c',
              }}
            />
            <span>
              <strong>{key}:</strong> {flags[key] ? 'Enabled' : 'Disabled'}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}

/** The account's features, one line per flag. */
export function ProfilePage() {
  return (
    <div className={styles.container} style={{ overflowY: 'auto' }}>
      <h2>Profile Page</h2>
      <ActiveFeatures />
    </div>
  );
}
