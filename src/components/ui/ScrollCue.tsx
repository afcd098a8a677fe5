// The cues of a row that scrolls sideways (the ribbon's panels, the document tabs): a button at each end while
// the row holds more that way, which pages it, and items that would show only in part marked `data-cut` (the
// stylesheet hides them) so that no label shows cut at an edge.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { Icon } from './Icons';
import { cutItems, moreOf, pageBy, revealBy, type Span } from './scrollRow';

/** A cue's width, px. */
const CUE_WIDTH = 22;

const spanOf = (el: Element): Span => {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right };
};

/** Which of the row's cues are in the page now. */
function cuesDrawn(row: HTMLElement): { before: boolean; after: boolean } {
  return {
    before: row.querySelector(':scope > .scroll-cue.before') !== null,
    after: row.querySelector(':scope > .scroll-cue.after') !== null,
  };
}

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
  // An item just scrolled into view whose cues were about to come or go, and the cues it waits for: the cues take
  // their room in the row and move its items, so the item is shown again once they are drawn.
  const showing = useRef<{ el: Element; before: boolean; after: boolean; passes: number } | null>(null);
  const update = useCallback(() => {
    const row = ref.current;
    if (!row) return;
    const m = moreOf(row.scrollLeft, row.scrollWidth, row.clientWidth);
    setMore((was) => (was.before === m.before && was.after === m.after ? was : m));
    const els = [...row.querySelectorAll(items)];
    const cut = cutItems(visibleSpan(row), spanOf(row), els.map(spanOf));
    els.forEach((el, i) => el.toggleAttribute('data-cut', cut[i]));
  }, [ref, items]);
  const show = useCallback(
    (el: Element, passes: number) => {
      const row = ref.current;
      if (!row) return;
      // room for the cues that scrolling may bring, so that they do not cover the item once they show
      const v = visibleSpan(row);
      const room = row.scrollWidth > row.clientWidth ? CUE_WIDTH : 0;
      row.scrollLeft += revealBy({ left: v.left + room, right: v.right - room }, spanOf(el));
      const m = moreOf(row.scrollLeft, row.scrollWidth, row.clientWidth);
      const drawn = cuesDrawn(row);
      showing.current =
        passes > 0 && (m.before !== drawn.before || m.after !== drawn.after) ? { el, ...m, passes: passes - 1 } : null;
      update();
    },
    [ref, update],
  );
  // after every render of the row's owner: its items or the cues may have come, gone or changed size
  useLayoutEffect(() => {
    const row = ref.current;
    const wait = showing.current;
    if (row && wait) {
      const drawn = cuesDrawn(row);
      if (drawn.before === wait.before && drawn.after === wait.after) {
        showing.current = null;
        if (wait.el.isConnected) show(wait.el, wait.passes);
      }
    }
    update();
  });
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
  // the cues a scroll brings move the items once more at most each way
  const reveal = useCallback((el: Element) => show(el, 2), [show]);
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
