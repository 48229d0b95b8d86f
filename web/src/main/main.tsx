import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../shared/styles/global.css';
import './brandFont.css';
import { MainRoot } from './MainRoot';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <MainRoot />
  </StrictMode>,
);
