import { QueryClient } from '@tanstack/react-query';

/**
 * One query cache per window. Data younger than 5 s counts as fresh; every
 * query with a user refetches every 30 s while the page is visible. Every
 * query asks this machine's back end, so losing the network pauses none.
 */
export const queryClient = new QueryClient({
  defaultOptions: {
    queries: {
      staleTime: 5000,
      refetchInterval: 30000,
      refetchIntervalInBackground: false,
      gcTime: 30000,
      refetchOnWindowFocus: true,
      refetchOnMount: true,
      retry: 1,
      retryDelay: 1000,
      networkMode: 'always',
    },
  },
});
