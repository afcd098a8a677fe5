// Keeps a card that floats over the 3D view off the view's chrome and off the work under it: after every frame
// of the view, and when the card or the view changes size, the card takes the place `chooseAside` finds.
import { useEffect, useState, type RefObject } from 'react';
import { liveView, useEnvironments } from '../environments/registry';
import type { Box } from '../components/ui/menuFit';
import { cardPlaces, chooseAside } from './rules/aside';
import { CUBE } from './viewCube';

/** A place in the view, px from its top-left corner. */
export interface Place {
  left: number;
  top: number;
}

/** What is not chrome among the things over the view: the canvas with the sketch's labels, the card itself,
 * the pointer's tip and the boxes that only hold chrome. */
const NOT_CHROME = ['viewport', 'viewport-canvas', 'view-dock', 'drag-tip'];

const boxOf = (el: Element): Box => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};

/** The boxes of everything else drawn over the view (beside it in the view's card too), and the view cube. */
function chromeOf(view: HTMLElement, card: HTMLElement): Box[] {
  const host = view.parentElement;
  const els = [
    ...view.children,
    ...view.querySelectorAll(':scope > .view-dock > *'),
    ...(host ? [...host.children] : []),
  ];
  const out = els
    .filter((el) => el !== card && !NOT_CHROME.some((c) => el.classList.contains(c)))
    .map(boxOf)
    .filter((b) => b.right > b.left && b.bottom > b.top);
  const v = boxOf(view);
  out.push({
    left: v.right - CUBE.margin - CUBE.size,
    top: v.top + CUBE.margin,
    right: v.right - CUBE.margin,
    bottom: v.top + CUBE.margin + CUBE.size,
  });
  return out;
}

/**
 * The place of a card inside the `.viewport` that holds it, `usual` being where its stylesheet puts it; null
 * until it has been measured. What lies under a place is what the open sketch editor reports there.
 */
export function useCardAside(ref: RefObject<HTMLElement | null>, usual: Place): Place | null {
  const [place, setPlace] = useState<Place | null>(null);
  const scene = useEnvironments((s) => s.views.scene ?? null);
  const { left: ul, top: ut } = usual;
  useEffect(() => {
    const card = ref.current;
    const view = card?.closest<HTMLElement>('.viewport');
    if (!card || !view) return;
    let frame = 0;
    const check = () => {
      frame = 0;
      const v = boxOf(view);
      const places = cardPlaces(
        v,
        { w: card.offsetWidth, h: card.offsetHeight },
        { left: ul, top: ut },
        chromeOf(view, card),
      );
      const editor = liveView('sketchEditor');
      const b = places[chooseAside(places, (p) => editor?.coverage(p) ?? 0)];
      const next = { left: Math.round(b.left - v.left), top: Math.round(b.top - v.top) };
      setPlace((was) => (was && was.left === next.left && was.top === next.top ? was : next));
    };
    const soon = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    const stop = scene?.addRenderListener(soon);
    const sizes = new ResizeObserver(soon);
    sizes.observe(card);
    sizes.observe(view);
    soon();
    return () => {
      cancelAnimationFrame(frame);
      stop?.();
      sizes.disconnect();
    };
  }, [ref, scene, ul, ut]);
  return place;
}
