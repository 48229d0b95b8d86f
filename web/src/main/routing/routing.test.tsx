import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { renderMain } from '../../testing/renderMain';
import { lastPageTarget, rememberPath } from './lastPage';
import { formatSegmentLabel, subPageLinks } from './navigation';

describe('last-page rules', () => {
  it.each([
    ['nothing stored', '/toolbox', null, '/toolbox/applications'],
    ['nothing stored', '/settings', null, '/settings/appearance'],
    ['nothing stored', '/data', null, '/data/EVENT_LOGS'],
    ['a visited sub-page', '/toolbox', '/toolbox/network', '/toolbox/network'],
    ['a segment outside the allowed list', '/toolbox', '/toolbox/pinned', '/toolbox/pinned'],
    ['a value outside the area', '/data', '/dashboard', '/data/EVENT_LOGS'],
    ['an area without memory', '/profile', null, '/dashboard'],
  ])('with %s, %s leads to the right page', (_case, base, stored, target) => {
    const key = { '/toolbox': 'toolbox:lastCategory', '/settings': 'settings:lastPage', '/data': 'data:lastType' }[base];
    if (key && stored) localStorage.setItem(key, stored);
    expect(lastPageTarget(base)).toBe(target);
  });

  it.each([
    ['/toolbox/security', 'toolbox:lastCategory', '/toolbox/security'],
    ['/data/TASK_INFO', 'data:lastType', '/data/TASK_INFO'],
    ['/settings', 'settings:lastPage', '/settings/startup'],
    ['/dashboard', null, null],
  ])('visiting %s stores the path under its area only when it is a sub-page', (path, key, expected) => {
    localStorage.setItem('settings:lastPage', '/settings/startup');
    rememberPath(path);
    if (key) expect(localStorage.getItem(key)).toBe(expected);
    expect(Object.keys(localStorage).sort()).toEqual(
      [...new Set(['settings:lastPage', ...(key ? [key] : [])])].sort(),
    );
  });
});

describe('navigation helpers', () => {
  it.each([
    ['applications', 'Applications'],
    ['EVENT_LOGS', 'EVENT LOGS'],
    ['task_info', 'Task Info'],
    ['', ''],
  ])('formatSegmentLabel(%j) is %j', (segment, label) => {
    expect(formatSegmentLabel(segment)).toBe(label);
  });

  it('subPageLinks gives one link per allowed segment, none for other bases', () => {
    const links = subPageLinks('/toolbox');
    expect(links).toHaveLength(8);
    expect(links[0]).toEqual({ to: '/toolbox/all', label: 'All' });
    expect(subPageLinks('/profile')).toEqual([]);
  });
});

// Signed in, so that the menu offers Settings.
function renderApp(path: string) {
  return renderMain(path, { read_device_id: () => 'device-1', send_telemetry: () => null, read_entitlements: () => [] });
}

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;

describe('main window routes', () => {
  it('opens "/" as the dashboard, replacing the history entry', () => {
    const entries = window.history.length;
    renderApp('/');
    expect(window.location.pathname).toBe('/dashboard');
    expect(window.history.length).toBe(entries);
    expect(heading()).toBe('Dashboard');
  });

  it.each(['/dashboard/extra', '/nowhere', '/toolbox/a/b'])('shows "Not Found" under the title bar for %s', (path) => {
    renderApp(path);
    expect(screen.getByRole('main').textContent).toBe('Not Found');
    expect(screen.getByRole('navigation', { name: 'Main navigation' })).toBeTruthy();
  });

  it('the navigation returns to the last sub-page of an area', async () => {
    renderApp('/dashboard');
    fireEvent.click(screen.getByRole('link', { name: 'Toolbox' }));
    expect(window.location.pathname).toBe('/toolbox/applications');
    fireEvent.click(screen.getByRole('link', { name: 'Network' }));
    expect(localStorage.getItem('toolbox:lastCategory')).toBe('/toolbox/network');
    fireEvent.click(screen.getByRole('link', { name: 'Data View' }));
    expect(window.location.pathname).toBe('/data/EVENT_LOGS');
    expect(screen.getByRole('link', { name: 'Data View' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('link', { name: 'Toolbox' }));
    expect(window.location.pathname).toBe('/toolbox/network');
    expect(screen.getByRole('link', { name: 'Network' }).className).toContain('folderTabActive');
    await act(async () => {});
  });

  it.each([
    [null, '/settings/appearance'],
    ['/settings/startup', '/settings/startup'],
  ])('the menu\'s Settings, after a visit to %s, leads to %s', async (visited, expected) => {
    renderApp(visited ?? '/dashboard');
    fireEvent.click(screen.getByRole('link', { name: 'Dashboard' }));
    fireEvent.click(screen.getByRole('button', { name: /Kestrune Logo/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Settings' }));
    expect(window.location.pathname).toBe(expected);
    expect(localStorage.getItem('settings:lastPage')).toBe(expected);
  });
});
