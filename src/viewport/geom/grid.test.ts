import { describe, expect, it } from 'vitest';
import {
  axisLabelsApart,
  gridLabels,
  gridLines,
  gridNumber,
  groundLayout,
  sketchLayout,
  type GridLayout,
} from './grid';
import { namedView } from './camera';

const near = (v: number, m: number) => Math.abs(v / m - Math.round(v / m)) < 1e-6;

describe('ground grid layout', () => {
  it.each([
    // view (mm across the larger side), perspective, snap step, unit
    [400, false, 1, 1],
    [400, true, 1, 1],
    [10, false, 0.2, 1],
    [5000, false, 50, 1],
    [400, false, 25.4, 25.4],
  ])(
    'view %f (perspective %s, snap %f, unit %f mm): round spacing, at most ~150 lines a side',
    (view, persp, snap, unit) => {
      const l = groundLayout(view, persp, snap, { x: 0, y: 0 }, unit);
      expect(l.extent).toBeCloseTo(view * (persp ? 3 : 1.6), 9);
      expect(l.step).toBeGreaterThanOrEqual(snap * (1 - 1e-12));
      expect(l.step).toBeGreaterThanOrEqual((l.extent / 150) * (1 - 1e-12));
      const m = l.step / unit / 10 ** Math.floor(Math.log10(l.step / unit) + 1e-12);
      expect([1, 2, 5, 10].some((k) => Math.abs(m - k) < 1e-9)).toBe(true);
      expect(l.big).toBeCloseTo(5 * l.step, 9);
      expect(Math.log2(l.half) % 1).toBe(0);
      expect(l.half).toBeGreaterThanOrEqual(l.extent);
    },
  );

  it('the centre follows the target on multiples of the major spacing', () => {
    const l = groundLayout(400, false, 1, { x: 137, y: -262 });
    expect(near(l.cx, l.big) && near(l.cy, l.big)).toBe(true);
    expect(Math.abs(l.cx - 137)).toBeLessThanOrEqual(l.big / 2);
    expect(Math.abs(l.cy + 262)).toBeLessThanOrEqual(l.big / 2);
  });

  it('a sketch grid keeps the snap step and reaches 1.6 views', () => {
    const l = sketchLayout(300, 5, { x: 12, y: 13 });
    expect([l.step, l.big, l.cx, l.cy, l.half]).toEqual([5, 25, 0, 25, 512]);
  });
});

describe('grid lines', () => {
  const l: GridLayout = { step: 2, big: 10, cx: 10, cy: -20, half: 16, lim: 40 };
  const { minor, major } = gridLines(l);
  const xs = (segs: number[]) => segs.filter((_, i) => i % 4 === 0 && segs[i] === segs[i + 2]).map((_, i, a) => a[i]);

  it('run every step, majors on multiples of the major spacing and only there', () => {
    for (let i = 0; i < major.length; i += 4) {
      const v = major[i] === major[i + 2] ? major[i] : major[i + 1];
      expect(near(v, l.big)).toBe(true);
    }
    for (let i = 0; i < minor.length; i += 4) {
      const v = minor[i] === minor[i + 2] ? minor[i] : minor[i + 1];
      expect(near(v, l.step)).toBe(true);
      expect(near(v, l.big)).toBe(false);
    }
  });

  it('cover the square around the centre, extended to whole major cells', () => {
    const all = [...xs(major), ...xs(minor)].sort((a, b) => a - b);
    expect(all[0]).toBe(-10);
    expect(all[all.length - 1]).toBe(30);
    expect(all.length).toBe(21);
    // the vertical lines span the same extended range in y
    expect([major[1], major[3] + 0]).toEqual([-40, 0]);
  });
});

describe('grid numbers and labels', () => {
  it.each([
    [12.5, 1, '12.5'],
    [25.4, 25.4, '1'],
    [-50.8, 25.4, '-2'],
    [1 / 3, 1, '0.3333'],
    [100000, 1, '100000'],
    [-0.00001, 1, '0'],
  ])('%f mm in a unit of %f mm reads "%s"', (mm, unit, text) => {
    expect(gridNumber(mm, unit)).toBe(text);
  });

  it('are placed along both axes at every major spacing up to the limit, both signs', () => {
    const l: GridLayout = { step: 2, big: 10, cx: 0, cy: 0, half: 64, lim: 35 };
    const labels = gridLabels(l);
    expect(
      labels
        .filter((p) => p.y === 0)
        .map((p) => p.x)
        .sort((a, b) => a - b),
    ).toEqual([-30, -20, -10, 10, 20, 30]);
    expect(
      labels
        .filter((p) => p.x === 0)
        .map((p) => p.text)
        .sort(),
    ).toEqual(['-10', '-20', '-30', '10', '20', '30']);
  });

  it('leave out the axis whose line is far off the view', () => {
    const l: GridLayout = { step: 2, big: 10, cx: 500, cy: 20, half: 64, lim: 35 };
    const labels = gridLabels(l);
    expect(labels.length).toBe(6);
    expect(labels.every((p) => p.y === 0)).toBe(false);
    expect(labels.every((p) => p.x === 0)).toBe(true);
  });

  it('read in inches in an inch document', () => {
    const l: GridLayout = { step: 25.4, big: 127, cx: 0, cy: 0, half: 512, lim: 254 };
    expect(gridLabels(l, 25.4).map((p) => p.text)).toContain('10');
  });
});

// Mended fault: face-on views (Front, Right…) showed the labels of the ground axis pointing at the viewer, all
// one on top of another at the origin
describe('labels along an axis that points at the viewer', () => {
  // the view of 400 mm across 1500 pixels, its ground grid's layout
  const wpp = 400 / 1500;
  const { big } = groundLayout(400, false, 1, { x: 0, y: 0 });
  it.each([
    ['front', true, false],
    ['back', true, false],
    ['right', false, true],
    ['left', false, true],
    ['top', true, true],
    ['bottom', true, true],
    ['iso', true, true],
  ])('the %s view shows the ground grid’s X labels: %s, Z labels: %s', (name, xShown, zShown) => {
    const [dx, , dz] = namedView(name).dir;
    expect(axisLabelsApart(dx, big, wpp)).toBe(xShown);
    expect(axisLabelsApart(dz, big, wpp)).toBe(zShown);
  });

  it.each([
    [3, false],
    [30, true],
  ])('are hidden still a few degrees off face-on and shown again once turned away: %i° off, shown %s', (deg, shown) => {
    expect(axisLabelsApart(Math.cos((deg * Math.PI) / 180), big, wpp)).toBe(shown);
  });
});
