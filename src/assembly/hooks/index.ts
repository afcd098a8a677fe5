// The overlay painter hook: the store asks the assembly viewport to redraw through it. It imports nothing,
// so the viewport and the store can be loaded in either order.
let painter: (() => void) | null = null;

/** Registers the painter of the assembly overlay (null removes it). */
export function setOverlayFn(fn: (() => void) | null): void {
  painter = fn;
}

/** Redraws the assembly overlay when a painter is registered. */
export function drawOverlay(): void {
  painter?.();
}
