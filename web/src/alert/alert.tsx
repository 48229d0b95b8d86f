import { createRoot } from 'react-dom/client';
import { ProbePanel } from '../shared/ProbePanel';

createRoot(document.getElementById('root')!).render(<ProbePanel title="Kestrune alerts" />);
