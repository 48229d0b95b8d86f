import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../shared/styles/global.css';
import { AlertRoot } from './AlertRoot';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AlertRoot />
  </StrictMode>,
);
