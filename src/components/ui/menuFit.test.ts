import { describe, expect, it } from 'vitest';
import { fitShift, placeList, unionBox } from './menuFit';

const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });

describe('fitShift', () => {
  it.each([
    ['inside: stays', box(100, 100, 300, 200), [0, 0]],
    ['past the right edge: moves left', box(900, 100, 1100, 200), [-104, 0]],
    ['past the left edge: moves right', box(-50, 100, 150, 200), [54, 0]],
    ['past the bottom: moves up', box(100, 900, 300, 1010), [0, -14]],
    ['past the top and the left: moves down and right', box(-10, -20, 100, 50), [14, 24]],
    ['taller than the window: its top stays visible', box(100, 300, 300, 1400), [0, -296]],
  ] as const)('%s', (_, b, want) => {
    expect(fitShift(b, 1000, 1000)).toEqual(want);
  });

  it('the shifted box lies inside the window', () => {
    for (const [x, y] of [
      [0, 0],
      [999, 999],
      [500, 995],
      [3, 600],
    ]) {
      const b = box(x - 250, y - 110, x + 250, y + 90);
      const [dx, dy] = fitShift(b, 1000, 1000);
      expect(b.left + dx).toBeGreaterThanOrEqual(4);
      expect(b.right + dx).toBeLessThanOrEqual(996);
      expect(b.top + dy).toBeGreaterThanOrEqual(4);
      expect(b.bottom + dy).toBeLessThanOrEqual(996);
    }
  });
});

describe('placeList', () => {
  const button = (top: number) => box(0, top, 100, top + 30);
  it.each([
    ['fits below', 100, 300, { up: false, maxHeight: null }],
    ['fits only above', 700, 300, { up: true, maxHeight: null }],
    ['fits neither, more room above: scrolls above', 600, 700, { up: true, maxHeight: 596 }],
    ['fits neither, more room below: scrolls below', 200, 900, { up: false, maxHeight: 766 }],
  ] as const)('%s', (_, top, height, want) => {
    expect(placeList(button(top), height, 1000)).toEqual(want);
  });
});

describe('unionBox', () => {
  it('spans every box, and is null for none', () => {
    expect(unionBox([box(10, 20, 30, 40), box(-5, 25, 15, 60)])).toEqual(box(-5, 20, 30, 60));
    expect(unionBox([])).toBeNull();
  });
});
