import {
  Bell,
  BookOpen,
  CircleQuestionMark,
  Globe,
  LogIn,
  LogOut,
  Power,
  Settings,
  User,
  type LucideIcon,
} from 'lucide-react';
import type { AuthState } from '../auth/authState';

export type MenuAction = 'documentation' | 'website' | 'profile' | 'settings' | 'logout' | 'login' | 'quit';

export type MenuEntry =
  | { kind: 'item'; label: string; icon: LucideIcon; action?: MenuAction; disabled?: boolean }
  | { kind: 'submenu'; label: string; icon: LucideIcon; entries: MenuEntry[] }
  | { kind: 'divider' };

/** The application menu's entries, in order; Profile, Settings and Log Out only while signed in. */
export function appMenuEntries(authState: AuthState): MenuEntry[] {
  const account: MenuEntry[] =
    authState === 'authenticated'
      ? [
          { kind: 'item', label: 'Profile', icon: User, action: 'profile' },
          { kind: 'item', label: 'Settings', icon: Settings, action: 'settings' },
          { kind: 'item', label: 'Log Out', icon: LogOut, action: 'logout' },
        ]
      : [{ kind: 'item', label: 'Log In', icon: LogIn, action: 'login' }];
  return [
    { kind: 'item', label: 'Open Alerts Window', icon: Bell, disabled: true },
    {
      kind: 'submenu',
      label: 'Help & Support',
      icon: CircleQuestionMark,
      entries: [{ kind: 'item', label: 'Documentation', icon: BookOpen, action: 'documentation' }],
    },
    { kind: 'item', label: 'Visit Website', icon: Globe, action: 'website' },
    ...account,
    { kind: 'divider' },
    { kind: 'item', label: 'Quit Kestrune', icon: Power, action: 'quit' },
  ];
}
