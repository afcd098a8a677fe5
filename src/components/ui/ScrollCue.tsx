// The cues of a row that scrolls sideways (the ribbon's panels, the document tabs): a button at each end while
// the row holds more that way, which pages it, and items that would show only in part marked `data-cut` (the
// stylesheet hides them) so that no label shows cut at an edge.
import { useCallback, useEffect, useLayoutEffect, useState, type RefObject } from 'react';
import { Icon } from './Icons';
import { cutItems, moreOf, pageBy, revealBy, type Span } from './scrollRow';

/** A cue's width, px. */
const CUE_WIDTH = 22;

const spanOf = (el: Element): Span => {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right };
};

/** The part of the row its own overlays leave free: the children marked `data-edge` ("start" or "end") stick
 * to its ends over the items. */
function visibleSpan(row: HTMLElement): Span {
  const v = spanOf(row);
  for (const el of row.querySelectorAll<HTMLElement>(':scope > [data-edge]')) {
    const r = el.getBoundingClientRect();
    if (r.width === 0) continue;
    if (el.dataset.edge === 'start') v.left = Math.max(v.left, r.right);
    else v.right = Math.min(v.right, r.left);
  }
  return v;
}

export interface ScrollRow {
  before: boolean;
  after: boolean;
  /** Shows the next page that way. */
  page(dir: 1 | -1): void;
  /** Scrolls the row so that this item of it shows whole. */
  reveal(el: Element): void;
}

/** Follows a sideways scrolling row: `items` (a selector) may be hidden in part, `pages` are what a cue pages by. */
export function useScrollRow(ref: RefObject<HTMLElement | null>, items: string, pages: string): ScrollRow {
  const [more, setMore] = useState({ before: false, after: false });
  const update = useCallback(() => {
    const row = ref.current;
    if (!row) return;
    const m = moreOf(row.scrollLeft, row.scrollWidth, row.clientWidth);
    setMore((was) => (was.before === m.before && was.after === m.after ? was : m));
    const els = [...row.querySelectorAll(items)];
    const cut = cutItems(visibleSpan(row), spanOf(row), els.map(spanOf));
    els.forEach((el, i) => el.toggleAttribute('data-cut', cut[i]));
  }, [ref, items]);
  // after every render of the row's owner: its items or the cues may have come, gone or changed size
  useLayoutEffect(update);
  useEffect(() => {
    const row = ref.current;
    if (!row) return;
    row.addEventListener('scroll', update, { passive: true });
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    sizes?.observe(row);
    return () => {
      row.removeEventListener('scroll', update);
      sizes?.disconnect();
    };
  }, [ref, update]);
  const page = useCallback(
    (dir: 1 | -1) => {
      const row = ref.current;
      if (!row) return;
      row.scrollLeft += pageBy(visibleSpan(row), [...row.querySelectorAll(pages)].map(spanOf), dir);
      // at once rather than on the scroll event a frame later, so that no frame shows an item cut
      update();
    },
    [ref, pages, update],
  );
  const reveal = useCallback(
    (el: Element) => {
      const row = ref.current;
      if (!row) return;
      // room for the cues that scrolling may bring, so that they do not cover the item once they show
      const v = visibleSpan(row);
      const room = row.scrollWidth > row.clientWidth ? CUE_WIDTH : 0;
      row.scrollLeft += revealBy({ left: v.left + room, right: v.right - room }, spanOf(el));
      update();
    },
    [ref, update],
  );
  return { ...more, page, reveal };
}

/** The cue at one end of a row: shown while the row holds more that way; a press pages it. */
export function ScrollCue({ row, side, what }: { row: ScrollRow; side: 'before' | 'after'; what: string }) {
  if (!row[side]) return null;
  const label = `More ${what} to the ${side === 'before' ? 'left' : 'right'}`;
  return (
    <button
      type="button"
      className={`scroll-cue ${side}`}
      data-edge={side === 'before' ? 'start' : 'end'}
      style={{ width: CUE_WIDTH }}
      title={label}
      aria-label={label}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => row.page(side === 'before' ? -1 : 1)}
    >
      <Icon name="chevron" size={16} />
    </button>
  );
}
