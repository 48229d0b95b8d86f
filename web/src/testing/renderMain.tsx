import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { BrowserRouter } from 'react-router';
import { AuthenticationProvider } from '../main/auth/AuthenticationProvider';
import { FeatureFlagsProvider } from '../main/auth/FeatureFlagsProvider';
import { ConfigProvider } from '../main/config/ConfigProvider';
import { AppLayout } from '../main/layout/AppLayout';
import { ToolsProvider } from '../main/toolbox/ToolsProvider';
import { AskTobikProvider } from '../shared/ask';
import { SettingsProvider } from '../shared/settings/SettingsProvider';
import { installFakeBridge, preferenceStore } from './fakeBridge';

type Handlers = Parameters<typeof installFakeBridge>[0];

/**
 * The main window's tree at `path`, over a fake bridge: an empty preference
 * store, no tools, no table rows, a window that is not maximized and no registered device unless the
 * handlers say otherwise.
 */
export function renderMain(path: string, handlers: Handlers = {}) {
  window.history.replaceState(null, '', path);
  const bridge = installFakeBridge({
    ...preferenceStore().handlers,
    read_device_id: () => {
      throw 'No stored device ID found. Please register your device.';
    },
    get_all_toolbox_items: () => [],
    is_maximized: () => false,
    get_table_data: () => [],
    ...handlers,
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const view = render(
    <QueryClientProvider client={client}>
      <SettingsProvider>
        <AuthenticationProvider>
          <FeatureFlagsProvider>
            <ToolsProvider>
              <ConfigProvider>
                <BrowserRouter>
                  <AskTobikProvider>
                    <AppLayout />
                  </AskTobikProvider>
                </BrowserRouter>
              </ConfigProvider>
            </ToolsProvider>
          </FeatureFlagsProvider>
        </AuthenticationProvider>
      </SettingsProvider>
    </QueryClientProvider>,
  );
  return { ...bridge, view };
}

/** The commands the page has called, in order. */
export function calledCommands(invoke: ReturnType<typeof installFakeBridge>['invoke']): string[] {
  return invoke.mock.calls.map(([cmd]) => cmd);
}
