import { Navigate } from 'react-router';
import { lastPageTarget } from './lastPage';

export function LastPageRedirect({ base }: { base: string }) {
  return <Navigate to={lastPageTarget(base)} replace />;
}
