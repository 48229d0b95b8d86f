import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { calledCommands, renderMain } from '../../testing/renderMain';
import type { AuthState } from '../auth/authState';
import { appMenuEntries } from './appMenuEntries';
import { DOCUMENTATION_URL, WEBSITE_URL } from './makerLinks';

const menuLabels = (state: AuthState) =>
  appMenuEntries(state).map((entry) => (entry.kind === 'divider' ? '---' : entry.label));

const SIGNED_OUT = ['Open Alerts Window', 'Help & Support', 'Visit Website', 'Log In', '---', 'Quit Kestrune'];
const SIGNED_IN = ['Open Alerts Window', 'Help & Support', 'Visit Website', 'Profile', 'Settings', 'Log Out', '---', 'Quit Kestrune'];

afterEach(() => vi.restoreAllMocks());

function silenceAuthErrors() {
  vi.spyOn(console, 'error').mockImplementation(() => {});
}

/** A signed-in start: a stored device and a reachable service. */
const signedIn = {
  read_device_id: () => 'device-1',
  send_telemetry: () => null,
  read_entitlements: () => ['ask-tobik'],
};

function windowHandlers(maximized = { value: false }) {
  return {
    is_maximized: () => maximized.value,
    maximize: () => {
      maximized.value = true;
      return null;
    },
    unmaximize: () => {
      maximized.value = false;
      return null;
    },
    minimize: () => null,
    close: () => null,
    exit_app: () => null,
    'plugin:opener|open_url': () => null,
  };
}

const openMenu = () => fireEvent.click(screen.getByRole('button', { name: /Kestrune Logo/ }));
const menuItems = () =>
  screen
    .getAllByRole('button')
    .filter((b) => b.className.includes('appMenuItem'))
    .map((b) => b.textContent);

describe('application menu', () => {
  it.each([
    ['none', SIGNED_OUT],
    ['started', SIGNED_OUT],
    ['emailSent', SIGNED_OUT],
    ['codeSent', SIGNED_OUT],
    ['authenticated', SIGNED_IN],
  ] as [AuthState, string[]][])('lists its entries for the state %s', (state, labels) => {
    expect(menuLabels(state)).toEqual(labels);
  });

  it('offers Log In when signed out and the account entries when signed in', async () => {
    silenceAuthErrors();
    renderMain('/dashboard', windowHandlers());
    openMenu();
    expect(menuItems()).toEqual(SIGNED_OUT.filter((l) => l !== '---' && l !== 'Documentation'));
    expect((screen.getByRole('button', { name: 'Open Alerts Window' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('closes on a press outside it and on its own button; reopens with Help & Support collapsed', async () => {
    silenceAuthErrors();
    const { invoke } = renderMain('/dashboard', windowHandlers());
    openMenu();
    expect(screen.getByRole('button', { name: /Kestrune Logo/ }).getAttribute('aria-expanded')).toBe('true');
    fireEvent.mouseDown(screen.getByRole('main'));
    expect(screen.queryByRole('button', { name: 'Visit Website' })).toBeNull();

    openMenu();
    openMenu();
    expect(screen.queryByRole('button', { name: 'Visit Website' })).toBeNull();

    openMenu();
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'Help & Support' }).parentElement!);
    fireEvent.click(screen.getByRole('button', { name: 'Documentation' }));
    expect(screen.queryByRole('button', { name: 'Help & Support' })).toBeNull();
    openMenu();
    expect(screen.queryByRole('button', { name: 'Documentation' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Visit Website' }));
    await waitFor(() =>
      expect(invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:opener|open_url').map(([, args]) => args)).toEqual([
        { url: DOCUMENTATION_URL },
        { url: WEBSITE_URL },
      ]),
    );
  });

  it('signed in: Profile and Settings navigate, Log Out offers Log In again, Quit calls exit_app', async () => {
    const { invoke } = renderMain('/dashboard', { ...windowHandlers(), ...signedIn });
    await waitFor(() => expect(calledCommands(invoke)).toContain('read_entitlements'));
    openMenu();
    await waitFor(() => expect(menuItems()).toContain('Profile'));
    fireEvent.click(screen.getByRole('button', { name: 'Profile' }));
    expect(window.location.pathname).toBe('/profile');
    openMenu();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(window.location.pathname).toBe('/settings/appearance');
    openMenu();
    fireEvent.click(screen.getByRole('button', { name: 'Log Out' }));
    openMenu();
    expect(menuItems()).toContain('Log In');
    fireEvent.click(screen.getByRole('button', { name: 'Quit Kestrune' }));
    await waitFor(() => expect(calledCommands(invoke).at(-1)).toBe('exit_app'));
  });
});

describe('main navigation', () => {
  it.each([
    ['/data/TASK_INFO', 'Data View'],
    ['/DATA/TASK_INFO', 'Data View'],
    ['/dashboard', 'Dashboard'],
    ['/toolbox/network', 'Toolbox'],
    ['/profile', null],
  ])('on %s the active link is %s', (path, active) => {
    silenceAuthErrors();
    renderMain(path, windowHandlers());
    const nav = screen.getByRole('navigation', { name: 'Main navigation' });
    const current = within(nav)
      .getAllByRole('link')
      .filter((link) => link.getAttribute('aria-current') === 'page')
      .map((link) => link.textContent);
    expect(current).toEqual(active ? [active] : []);
  });
});

// The style sheets are not applied here: mark the element as the title row's CSS does.
function dragRegion(element: Element) {
  (element as HTMLElement).style.setProperty('--app-region', 'drag');
  return element;
}

describe('window buttons and the title row', () => {
  it('the middle button acts on the queried state and labels itself from the answer', async () => {
    silenceAuthErrors();
    const state = { value: true };
    const { invoke } = renderMain('/dashboard', windowHandlers(state));
    const middle = await screen.findByRole('button', { name: 'Restore' });
    state.value = false; // changed behind the page's back
    fireEvent.click(middle);
    await waitFor(() => expect(state.value).toBe(true));
    expect(screen.getByRole('button', { name: 'Restore' })).toBeTruthy();
    expect(calledCommands(invoke).filter((c) => /maxim/.test(c))).toEqual(['is_maximized', 'is_maximized', 'maximize']);
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(calledCommands(invoke).slice(-2)).toEqual(['minimize', 'close']));
  });

  it.each([
    ['the free row, a drag region that the host window handles', () => dragRegion(document.querySelector('[class*="titleRow"]')!), false],
    ['an unlabelled element outside the drag region', () => document.querySelector('[class*="titleRow"]')!, true],
    ['a navigation link', () => screen.getByRole('link', { name: 'Toolbox' }), true],
    ['the icon inside a window button', () => screen.getByRole('button', { name: 'Minimize' }).firstElementChild!, true],
    ['the logo', () => screen.getByAltText('Kestrune Logo'), true],
    ['a window button itself', () => screen.getByRole('button', { name: 'Minimize' }), false],
    ['the navigation element', () => screen.getByRole('navigation', { name: 'Main navigation' }), false],
  ])('a double-click on %s toggles maximize: %s', async (_case, target, toggles) => {
    silenceAuthErrors();
    const state = { value: false };
    const { invoke } = renderMain('/dashboard', windowHandlers(state));
    await waitFor(() => expect(calledCommands(invoke)).toContain('is_maximized'));
    await act(async () => {
      fireEvent.doubleClick(target());
      await new Promise((settled) => setTimeout(settled, 20));
    });
    expect(state.value).toBe(toggles);
    expect(calledCommands(invoke).filter((c) => c === 'is_maximized')).toHaveLength(toggles ? 2 : 1);
    // The button's label is not updated by the row.
    expect(screen.getByRole('button', { name: 'Maximize' })).toBeTruthy();
  });
});
