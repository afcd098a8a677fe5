// The overlay painter hook: the store asks the assembly viewport to redraw through the registry's live views,
// where the viewport publishes its painter while it is installed, so the store never imports the viewport.
import { liveView } from '../../environments/registry';

declare module '../../environments/registry' {
  interface LiveViews {
    /** The assembly viewport's overlay, redrawn after the store changes what it shows. */
    assemblyOverlay: { redraw(): void };
  }
}

/** Redraws the assembly overlay when the viewport has published it. */
export function drawOverlay(): void {
  liveView('assemblyOverlay')?.redraw();
}
