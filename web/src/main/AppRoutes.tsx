import { Navigate, Route, Routes } from 'react-router';
import { DashboardRoute } from './dashboard/DashboardRoute';
import { DataViewPage } from './dataView/DataViewPage';
import { NotFound } from './pages/NotFound';
import { ProfilePage } from './pages/ProfilePage';
import { SettingsPage } from './settings/SettingsPage';
import { LastPageRedirect } from './routing/LastPageRedirect';
import { ToolboxPage } from './toolbox/ToolboxPage';

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Navigate to="/dashboard" replace />} />
      <Route path="/dashboard" element={<DashboardRoute />} />
      <Route path="/profile" element={<ProfilePage />} />
      <Route path="/toolbox">
        <Route index element={<LastPageRedirect base="/toolbox" />} />
        <Route path=":category" element={<ToolboxPage />} />
      </Route>
      <Route path="/settings">
        <Route index element={<LastPageRedirect base="/settings" />} />
        <Route path=":page" element={<SettingsPage />} />
      </Route>
      <Route path="/data">
        <Route index element={<LastPageRedirect base="/data" />} />
        <Route path=":type" element={<DataViewPage />} />
      </Route>
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}
