// The status line of long file operations: what they do and how long they have run, told again every second.
import { listen } from '../kernel/api';
import { useStore } from '../model/store';

/** How long an open runs before it says how far it is: a quick one shows nothing. */
export const OPEN_PROGRESS_MS = 300;
/** How often the status line is told again while an open runs, so it never times out meanwhile. */
export const OPEN_PROGRESS_EVERY_MS = 1000;

/**
 * The status line while a long file operation runs: `initial` once it has run a moment, told again every second
 * so that it never times out, and each later text as the operation goes on. A message the user is shown
 * meanwhile is left alone; the line is cleared when the operation ends, unless it says something else.
 */
export function progressLine(initial: string): { set(text: string): void; done(): void } {
  let text = initial;
  let ours: unknown = null;
  const show = () => {
    const now = useStore.getState().message;
    if (now !== null && now !== ours) return;
    useStore.getState().toast(text, 'info');
    ours = useStore.getState().message;
  };
  let every: ReturnType<typeof setInterval> | undefined;
  const start = setTimeout(() => {
    show();
    every = setInterval(show, OPEN_PROGRESS_EVERY_MS);
  }, OPEN_PROGRESS_MS);
  return {
    set(next) {
      if (next === text) return;
      text = next;
      if (every !== undefined) show();
    },
    done() {
      clearTimeout(start);
      clearInterval(every);
      if (ours !== null && useStore.getState().message === ours) useStore.getState().clearMessage();
    },
  };
}

/** A step of a kernel call as the core tells the page ("kernel-progress"). */
interface KernelStep {
  command?: string;
  path?: string;
  step?: string;
  allowed?: number;
}

/**
 * The status line while a part (or an assembly, by `command`) is exported to `path`: how long it has run, and what
 * the core does meanwhile: "Exporting NAME… rebuilding the part · 12 s", then "Exporting NAME… writing the file ·
 * 40 s of up to 240 s".
 */
export function exportingProgress(name: string, path: string, command = 'export_model'): { done(): void } {
  const started = Date.now();
  let step: KernelStep = {};
  const text = () => {
    const s = Math.round((Date.now() - started) / 1000);
    const doing =
      step.step === 'writing'
        ? ` writing the file · ${s} s${step.allowed ? ` of up to ${step.allowed} s` : ''}`
        : step.step === 'rebuilding'
          ? ` rebuilding the part · ${s} s`
          : ` ${s} s`;
    return `Exporting ${name}…${doing}`;
  };
  const line = progressLine(text());
  const off = listen<KernelStep>('kernel-progress', (p) => {
    if (p?.command !== command || p.path !== path) return;
    step = p;
    line.set(text());
  });
  const every = setInterval(() => line.set(text()), OPEN_PROGRESS_EVERY_MS);
  return {
    done() {
      clearInterval(every);
      off();
      line.done();
    },
  };
}
