// Keeping pop-up menus inside the window: how far to shift a menu, and which way its list opens.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The gap kept between a menu and the window's edge, in pixels. */
export const EDGE_GAP = 4;

/** Smallest box around the given boxes; null for none. */
export function unionBox(boxes: Iterable<Box>): Box | null {
  let u: Box | null = null;
  for (const b of boxes) {
    u = u
      ? {
          left: Math.min(u.left, b.left),
          top: Math.min(u.top, b.top),
          right: Math.max(u.right, b.right),
          bottom: Math.max(u.bottom, b.bottom),
        }
      : { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
  }
  return u;
}

function shiftAxis(lo: number, hi: number, size: number, gap: number): number {
  if (hi - lo > size - 2 * gap) return gap - lo; // too big either way: keep its start visible
  if (lo < gap) return gap - lo;
  if (hi > size - gap) return size - gap - hi;
  return 0;
}

/** The move that brings a menu's box inside a window of the given size, leaving its position where it fits. */
export function fitShift(box: Box, width: number, height: number, gap = EDGE_GAP): [number, number] {
  return [shiftAxis(box.left, box.right, width, gap), shiftAxis(box.top, box.bottom, height, gap)];
}

export interface ListPlace {
  /** Open above the button that toggles the list. */
  up: boolean;
  /** Height to scroll within, or null when the whole list fits. */
  maxHeight: number | null;
}

/**
 * Where a list opened from a button goes: below when it fits there, else above when it fits there, else on
 * the roomier side, scrolling within the room it has.
 */
export function placeList(button: Box, listHeight: number, windowHeight: number, gap = EDGE_GAP): ListPlace {
  const below = windowHeight - gap - button.bottom;
  const above = button.top - gap;
  if (listHeight <= below) return { up: false, maxHeight: null };
  if (listHeight <= above) return { up: true, maxHeight: null };
  return above > below ? { up: true, maxHeight: Math.max(0, above) } : { up: false, maxHeight: Math.max(0, below) };
}
