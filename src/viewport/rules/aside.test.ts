// Where a card over the 3D view goes: off the chrome at every size of view, at its usual place while nothing is
// under it, aside when something is.
import { describe, expect, it } from 'vitest';
import type { Box } from '../../components/ui/menuFit';
import { cardPlaces, chooseAside } from './aside';

const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });
const meets = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const within = (a: Box, v: Box) => a.left >= v.left && a.right <= v.right && a.top >= v.top && a.bottom <= v.bottom;

/** A view as the window lays it out at 1280 × 800 and at 1920 × 1080, with its banner, cube, home button,
 * navigation bar and readout, in client pixels. */
const views = [
  {
    name: '1280 × 800',
    view: box(267, 226, 973, 701),
    chrome: [
      box(277, 236, 550, 286), // banner
      box(859, 236, 963, 340), // view cube
      box(895, 344, 921, 370), // home button
      box(485, 641, 755, 679), // navigation bar
      box(870, 667, 961, 683), // cursor readout
    ],
  },
  {
    name: '1920 × 1080',
    view: box(267, 226, 1613, 981),
    chrome: [
      box(277, 236, 550, 286),
      box(1499, 236, 1603, 340),
      box(1535, 344, 1561, 370),
      box(805, 921, 1075, 959),
      box(1510, 947, 1601, 963),
    ],
  },
];
const card = { w: 300, h: 120 };
const home = { left: 10, top: 70 };

describe('the places of a card over the view', () => {
  it.each(views)(
    'at $name are all inside the view and clear of its chrome, the usual one first',
    ({ view, chrome }) => {
      const places = cardPlaces(view, card, home, chrome);
      expect(places.length).toBe(4);
      expect(places[0]).toEqual(box(277, 296, 577, 416));
      for (const p of places) {
        expect(within(p, view)).toBe(true);
        expect(chrome.filter((c) => meets(p, c))).toEqual([]);
      }
    },
  );

  it('slides the usual place down past a taller banner, and the bottom ones up past the navigation bar', () => {
    const view = box(0, 0, 700, 480);
    const chrome = [box(10, 10, 400, 100), box(200, 420, 470, 458)];
    const [usual, , bottomLeft] = cardPlaces(view, card, home, chrome);
    expect(usual.top).toBe(110);
    expect(bottomLeft).toEqual(box(10, 290, 310, 410));
  });

  it('keeps only the usual place where the view is too small for any free one', () => {
    const view = box(0, 0, 320, 150);
    expect(cardPlaces(view, card, home, [box(10, 10, 200, 60)])).toEqual([box(10, 70, 310, 190)]);
  });
});

describe('the place a card takes', () => {
  const places = [box(0, 0, 10, 10), box(20, 0, 30, 10), box(0, 20, 10, 30), box(20, 20, 30, 30)];
  const under = (counts: number[]) => (b: Box) => counts[places.indexOf(b)];
  it.each([
    ['its usual place while nothing is under it', [0, 0, 0, 0], 0],
    ['the first place with nothing under it', [2, 1, 0, 0], 2],
    ['the place that covers least when every one covers something', [3, 1, 2, 1], 1],
  ])('is %s', (_, counts, want) => {
    expect(chooseAside(places, under(counts))).toBe(want);
  });
});
