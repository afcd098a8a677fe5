// The line-icon set: `Icon` draws a named icon; feature modules add their own with `addIcons`.
import { create } from 'zustand';
import { ICON_ART } from './iconArt';

/** The icon table: the set's own drawings and those added; written only by `addIcons` and its take-back. */
const useIcons = create<{ art: Readonly<Record<string, string[]>> }>()(() => ({ art: { ...ICON_ART } }));

const art = () => useIcons.getState().art;

/**
 * Adds or replaces icons (name → list of path texts on the 24 × 24 grid, "F:" for filled parts); the returned
 * function takes back those still its own, and the set's own drawing of a name it replaced comes back.
 */
export function addIcons(map: Readonly<Record<string, string[]>>): () => void {
  useIcons.setState({ art: { ...art(), ...map } });
  return () => {
    const next = { ...art() };
    for (const [name, paths] of Object.entries(map)) {
      if (next[name] !== paths) continue;
      if (name in ICON_ART) next[name] = ICON_ART[name];
      else delete next[name];
    }
    useIcons.setState({ art: next });
  };
}

/** The names added to the set's own icons now (none before an environment adds its own). */
export function addedIcons(): string[] {
  const now = art();
  return Object.keys(now).filter((name) => now[name] !== ICON_ART[name]);
}

/** The drawing of a name; an unknown name draws "more". */
export function iconPaths(name: string): string[] {
  const now = art();
  return now[name] ?? now.more;
}

export function hasIcon(name: string): boolean {
  return name in art();
}

export function Icon({ name, size = 18, className }: { name: string; size?: number; className?: string }) {
  useIcons((s) => s.art);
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
