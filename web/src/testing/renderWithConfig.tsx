import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { ConfigProvider } from '../main/config/ConfigProvider';
import { SettingsProvider } from '../shared/settings/SettingsProvider';

/** The main window's providers around a test's tree, with a cache of its own that does not retry. */
export function configWrapper(path = '/') {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  function Wrapper({ children }: { children: ReactNode }) {
    return (
      <QueryClientProvider client={client}>
        <SettingsProvider>
          <ConfigProvider>
            <MemoryRouter initialEntries={[path]}>{children}</MemoryRouter>
          </ConfigProvider>
        </SettingsProvider>
      </QueryClientProvider>
    );
  }
  return { client, wrapper: Wrapper };
}

export function renderWithConfig(ui: ReactNode, path?: string) {
  const { client, wrapper } = configWrapper(path);
  return { client, ...render(ui, { wrapper }) };
}

export function renderHookWithConfig<T>(hook: () => T, path?: string) {
  const { client, wrapper } = configWrapper(path);
  return { client, ...renderHook(hook, { wrapper }) };
}
