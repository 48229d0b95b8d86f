import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { inlineStyles } from './build-tools/inlineStyles.ts';

// Two pages, one per window. Everything both pages import lands in one shared
// chunk named after ThemeWatcher, which both pages preload.
export default defineConfig({
  plugins: [react(), inlineStyles(import.meta.dirname)],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    rolldownOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        alert: resolve(import.meta.dirname, 'indexAlert.html'),
      },
      output: {
        codeSplitting: {
          groups: [{ name: 'ThemeWatcher', minShareCount: 2 }],
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testSetup.ts'],
    // The whole suite runs in parallel, also on a busy machine.
    testTimeout: 30000,
    css: { modules: { classNameStrategy: 'non-scoped' } },
  },
});
