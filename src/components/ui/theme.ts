// The rule that picks the interface theme, and the hook that applies it to the document root.
import { useSyncExternalStore } from 'react';
import { useStore } from '../../model/store';

export type ThemeOption = 'dark' | 'light' | 'system';

const QUERY = '(prefers-color-scheme: light)';

function systemLight(): boolean {
  return typeof matchMedia === 'function' && matchMedia(QUERY).matches;
}

/** The effective theme of an option; "system" follows the operating system's light or dark preference. */
export function resolveTheme(option: ThemeOption, prefersLight: boolean = systemLight()): 'dark' | 'light' {
  if (option === 'system') return prefersLight ? 'light' : 'dark';
  return option === 'light' ? 'light' : 'dark';
}

function subscribeSystem(onChange: () => void): () => void {
  if (typeof matchMedia !== 'function') return () => undefined;
  const mq = matchMedia(QUERY);
  mq.addEventListener('change', onChange);
  return () => mq.removeEventListener('change', onChange);
}

/** The effective theme; written to the root's data-theme while rendering, so the same pass already sees it. */
export function useTheme(): 'dark' | 'light' {
  const option = useStore((s) => s.options.theme);
  const prefersLight = useSyncExternalStore(subscribeSystem, systemLight, () => false);
  const theme = resolveTheme(option, prefersLight);
  if (typeof document !== 'undefined' && document.documentElement.dataset.theme !== theme) {
    document.documentElement.dataset.theme = theme;
  }
  return theme;
}
