import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { rememberPath } from './lastPage';

export function LastPageTracker() {
  const { pathname } = useLocation();
  useEffect(() => {
    rememberPath(pathname);
  }, [pathname]);
  return null;
}
