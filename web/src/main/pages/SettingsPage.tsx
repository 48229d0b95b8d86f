import { useParams } from 'react-router';
import { AreaPlaceholder } from './AreaPlaceholder';
import { ThemeSelect } from './ThemeSelect';

export function SettingsPage() {
  const { page } = useParams();
  return <AreaPlaceholder title="Settings" base="/settings">{page === 'appearance' && <ThemeSelect />}</AreaPlaceholder>;
}
