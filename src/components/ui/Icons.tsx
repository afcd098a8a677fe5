// The line-icon set: `Icon` draws a named icon; feature modules add their own with `addIcons`.
import { useSyncExternalStore } from 'react';
import { ICON_ART } from './iconArt';

const art: Record<string, string[]> = { ...ICON_ART };
let version = 0;
const listeners = new Set<() => void>();

function changed(): void {
  version++;
  for (const l of listeners) l();
}

/**
 * Adds or replaces icons (name → list of path texts on the 24 × 24 grid, "F:" for filled parts); the returned
 * function takes back those still its own, and the set's own drawing of a name it replaced comes back.
 */
export function addIcons(map: Readonly<Record<string, string[]>>): () => void {
  Object.assign(art, map);
  changed();
  return () => {
    for (const [name, paths] of Object.entries(map)) {
      if (art[name] !== paths) continue;
      if (name in ICON_ART) art[name] = ICON_ART[name];
      else delete art[name];
    }
    changed();
  };
}

/** The names added to the set's own icons now (none before an environment adds its own). */
export function addedIcons(): string[] {
  return Object.keys(art).filter((name) => art[name] !== ICON_ART[name]);
}

/** The drawing of a name; an unknown name draws "more". */
export function iconPaths(name: string): string[] {
  return art[name] ?? art.more;
}

export function hasIcon(name: string): boolean {
  return name in art;
}

function subscribe(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function Icon({ name, size = 18, className }: { name: string; size?: number; className?: string }) {
  useSyncExternalStore(subscribe, () => version);
  return (
    <svg
      className={className ? `icon ${className}` : 'icon'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-icon={hasIcon(name) ? name : 'more'}
    >
      {iconPaths(name).map((d, i) =>
        d.startsWith('F:') ? <path key={i} d={d.slice(2)} fill="currentColor" stroke="none" /> : <path key={i} d={d} />,
      )}
    </svg>
  );
}
