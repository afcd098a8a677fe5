// A row that scrolls sideways: whether it holds more either way, which items would show cut at its edges, and
// how a cue pages it without skipping an item.
import { describe, expect, it } from 'vitest';
import { cutItems, moreOf, pageBy, revealBy, type Span } from './scrollRow';

const span = (left: number, right: number): Span => ({ left, right });

describe('a scrolling row', () => {
  it.each([
    ['fits: nothing more either way', 0, 500, 500, { before: false, after: false }],
    ['at its start: more after', 0, 900, 500, { before: false, after: true }],
    ['in the middle: more both ways', 120, 900, 500, { before: true, after: true }],
    ['at its end: more before', 400, 900, 500, { before: true, after: false }],
    ['half a pixel short of its end still counts as the end', 399.6, 900, 500, { before: true, after: false }],
  ])('%s', (_, scrollLeft, scrollWidth, clientWidth, want) => {
    expect(moreOf(scrollLeft, scrollWidth, clientWidth)).toEqual(want);
  });

  it('hides the items the visible stretch cuts or a cue covers, and no other', () => {
    // the row's box runs from 70 to 460; cues cover it up to 100 and from 400
    const visible = span(100, 400);
    const items = [
      span(0, 60), // wholly before the box: not shown anyway
      span(20, 90), // cut by the box, the rest under the cue
      span(80, 130), // cut at the start
      span(130, 200), // whole
      span(200, 400.4), // whole within rounding
      span(380, 450), // cut at the end
      span(405, 455), // wholly under the cue at the end
      span(470, 540), // wholly after the box
    ];
    expect(cutItems(visible, span(70, 460), items)).toEqual([false, true, true, false, false, true, true, false]);
  });

  it('never hides an item wider than the stretch', () => {
    expect(cutItems(span(100, 200), span(100, 200), [span(50, 260)])).toEqual([false]);
  });
});

describe('paging by a cue', () => {
  // panels of 200 px from 0; 500 px show from 30 (a cue of 30 px at the start)
  const pages = [0, 1, 2, 3, 4].map((i) => span(i * 200 - 170, i * 200 + 30));
  const visible = span(30, 530);
  it('forward brings the first panel cut at the end to the start, so none is skipped', () => {
    // panels at 30-230 and 230-430 show whole; 430-630 is cut
    expect(pageBy(visible, pages, 1)).toBe(400);
  });

  it('backward brings the last panel cut at the start to the end', () => {
    const later = pages.map((p) => span(p.left - 400, p.right - 400));
    // now panels 3 and 4 show at 30-430; panel 2 (-170-30) lies just before the start
    expect(pageBy(visible, later, -1)).toBe(-500);
  });

  it('moves by the stretch when the next panel is wider than it, and not at all when there is no more', () => {
    expect(pageBy(visible, [span(30, 300), span(300, 1000)], 1)).toBe(270);
    expect(pageBy(visible, [span(30, 1000)], 1)).toBe(500);
    expect(pageBy(visible, [span(30, 300), span(300, 500)], 1)).toBe(0);
    expect(pageBy(visible, [span(30, 300)], -1)).toBe(0);
  });

  it.each([
    ['cut at the end: its end to the end', span(480, 560), 30],
    ['cut at the start: its start to the start', span(10, 90), -20],
    ['whole: nothing', span(100, 200), 0],
  ])('reveals an item %s', (_, item, want) => {
    expect(revealBy(visible, item)).toBe(want);
  });
});
