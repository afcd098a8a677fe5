// Start-up in the main window: reports progress into the splash, then asks the core to show the main window.
import { hasKernel, invoke } from './kernel/api';

/** Sends one progress step to the splash window without waiting; a failure is ignored. */
export function status(text: string, pct: number): void {
  invoke('splash_status', { text, pct }).catch(() => undefined);
}

/** Two animation frames, or 60 ms, whichever comes first: a hidden window may get no frames at all. */
export function frame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 60);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

/** The kernel warm-up; replaced by the warm-up rebuilds once the rebuild engine is linked in. */
export let warmKernel: () => Promise<void> = async () => undefined;

export function setWarmKernel(warm: () => Promise<void>): void {
  warmKernel = warm;
}

export async function boot(): Promise<void> {
  if (!hasKernel()) return;
  const t0 = performance.now();
  await frame();
  status('Interface loaded', 35);
  if (document.fonts?.ready) await document.fonts.ready;
  status('Starting the OpenCASCADE kernel…', 50);
  try {
    await warmKernel();
  } catch (e) {
    console.warn('kernel warm-up failed', e);
  }
  status('Preparing the viewport…', 90);
  await frame();
  status('Ready', 100);
  await new Promise((r) => setTimeout(r, Math.max(150, 1200 - (performance.now() - t0))));
  await invoke('app_ready', {}).catch(() => undefined);
}
