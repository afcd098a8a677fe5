// The overlay-drawing hook: the assembly store asks the viewport to redraw its overlay through it.
// It imports nothing, so registration works whichever of the store and the viewport loads first.

let overlay: (() => void) | null = null;

export function setOverlayFn(fn: (() => void) | null): void {
  overlay = fn;
}

export function drawOverlay(): void {
  overlay?.();
}
