import { Activity, CodeXml, Cog, Grip, Pin, Play, Shield, TrendingUp, Wifi, type LucideIcon } from 'lucide-react';

const ICONS: Record<string, LucideIcon> = {
  all: Grip,
  applications: Play,
  configuration: Cog,
  diagnostics: Activity,
  network: Wifi,
  performance: TrendingUp,
  security: Shield,
  advanced: CodeXml,
  pinned: Pin,
};

/** A category's icon (any letter case); an unknown category gets the icon of "all". */
export function CategoryIcon({ category, className }: { category: string; className?: string }) {
  const Icon = ICONS[category.toLowerCase()] ?? Grip;
  const filled = category.toLowerCase() === 'pinned';
  return <Icon className={className} fill={filled ? 'currentColor' : 'none'} aria-hidden />;
}
