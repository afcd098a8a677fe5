// Where a card floating over the 3D view goes so that it covers none of the view's own chrome (banner, view
// cube, navigation bar, readouts) and none of the work under it: its usual place while that is clear, else the
// first free corner clear of the work, else the free place that covers the least of it.
import type { Box } from '../../components/ui/menuFit';

/** The gap kept between the card, the view's edge and the chrome, px. */
export const ASIDE_GAP = 10;

export interface Size {
  w: number;
  h: number;
}

const meets = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

const within = (a: Box, view: Box) =>
  a.left >= view.left && a.right <= view.right && a.top >= view.top && a.bottom <= view.bottom;

const at = (left: number, top: number, size: Size): Box => ({
  left,
  top,
  right: left + size.w,
  bottom: top + size.h,
});

/**
 * Slides a box up or down (dir −1 or 1) past the chrome it meets; null when it leaves the view on the way.
 */
function slide(box: Box, chrome: readonly Box[], dir: 1 | -1, view: Box, gap: number): Box | null {
  let b = box;
  // each step clears at least one box, so the chrome's count of steps is enough
  for (let i = 0; i <= chrome.length; i++) {
    if (!within(b, view)) return null;
    const hit = chrome.filter((c) => meets(b, c));
    if (hit.length === 0) return b;
    const dy =
      dir > 0
        ? Math.max(...hit.map((c) => c.bottom + gap - b.top))
        : Math.min(...hit.map((c) => c.top - gap - b.bottom));
    b = { ...b, top: b.top + dy, bottom: b.bottom + dy };
  }
  return null;
}

/**
 * The places a card of this size may take in the view, in order of preference: its usual place (slid down
 * past chrome it meets), the top right (below the view cube), the bottom left and the bottom right (above the
 * navigation bar and the readouts). A place that cannot clear the chrome inside the view is left out; the
 * usual place stays first even then, so there is always one.
 */
export function cardPlaces(
  view: Box,
  size: Size,
  usual: { left: number; top: number },
  chrome: readonly Box[],
  gap = ASIDE_GAP,
): Box[] {
  const right = view.right - gap - size.w;
  const bottom = view.bottom - gap - size.h;
  const home = at(view.left + usual.left, view.top + usual.top, size);
  const tries: [Box, 1 | -1][] = [
    [home, 1],
    [at(right, view.top + gap, size), 1],
    [at(view.left + gap, bottom, size), -1],
    [at(right, bottom, size), -1],
  ];
  const placed = tries.map(([b, dir]) => slide(b, chrome, dir, view, gap));
  const out = [placed[0] ?? home];
  for (const b of placed.slice(1)) if (b && !out.some((o) => o.left === b.left && o.top === b.top)) out.push(b);
  return out;
}

/**
 * The index of the place to take: the first with nothing of the work under it (`covered` counts what lies
 * under a box), else the one that covers least, the earlier on a tie.
 */
export function chooseAside(places: readonly Box[], covered: (b: Box) => number): number {
  let best = 0;
  let least = Infinity;
  for (let i = 0; i < places.length; i++) {
    const n = covered(places[i]);
    if (n === 0) return i;
    if (n < least) {
      least = n;
      best = i;
    }
  }
  return best;
}
