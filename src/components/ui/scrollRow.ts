// A row that scrolls sideways when too narrow (the ribbon's panels, the document tabs): whether it holds more
// before or after what it shows, which of its items show only in part at its edges (those are hidden, so no
// word shows cut), and how far a press on one of its cues pages it.

/** A stretch along the row, in client pixels. */
export interface Span {
  left: number;
  right: number;
}

/** Half a pixel of rounding is still whole. */
const SLACK = 0.5;

/** Whether the row holds more before (left of) and after (right of) what it shows. */
export function moreOf(
  scrollLeft: number,
  scrollWidth: number,
  clientWidth: number,
): { before: boolean; after: boolean } {
  return { before: scrollLeft > SLACK, after: scrollLeft + clientWidth < scrollWidth - SLACK };
}

/**
 * Per item, whether it would show only in part: it meets the row's box without lying inside the stretch its
 * cues leave visible (an item wholly under a cue counts too). An item wider than the stretch is never hidden
 * (it could never show whole).
 */
export function cutItems(visible: Span, box: Span, items: readonly Span[]): boolean[] {
  const width = visible.right - visible.left;
  return items.map(
    (s) =>
      s.right - s.left <= width + SLACK &&
      s.left < box.right - SLACK &&
      s.right > box.left + SLACK &&
      (s.left < visible.left - SLACK || s.right > visible.right + SLACK),
  );
}

/**
 * How far to scroll (added to the scroll position) to show the next page: forward, the first page not wholly
 * shown after the visible stretch's start moves to that start; backward, the last one not wholly shown before
 * its end moves to that end. A page wider than the stretch moves by the stretch's width; 0 when there is nothing
 * more that way.
 */
export function pageBy(visible: Span, pages: readonly Span[], dir: 1 | -1): number {
  const width = visible.right - visible.left;
  if (dir > 0) {
    const next = pages.find((p) => p.right > visible.right + SLACK);
    if (!next) return 0;
    const d = next.left - visible.left;
    return d > SLACK ? d : width;
  }
  const prev = [...pages].reverse().find((p) => p.left < visible.left - SLACK);
  if (!prev) return 0;
  const d = prev.right - visible.right;
  return d < -SLACK ? d : -width;
}

/** How far to scroll so that an item shows whole (its start first when it is wider than the stretch). */
export function revealBy(visible: Span, item: Span): number {
  if (item.left < visible.left || item.right - item.left > visible.right - visible.left)
    return item.left - visible.left;
  if (item.right > visible.right) return item.right - visible.right;
  return 0;
}
