import { describe, expect, it } from 'vitest';
import {
  curvatureColor,
  curvatureColors,
  DRAFT_AMBER,
  DRAFT_BLUE,
  DRAFT_GREEN,
  DRAFT_RED,
  draftColor,
  sectionX,
  vertexCurvature,
  zebraGrey,
} from './overlays';
import { emptyBox } from './camera';

const sin = (deg: number) => Math.sin((deg * Math.PI) / 180);

describe('draft colours (pull along +Y)', () => {
  it.each([
    ['a vertical wall', 0, 1, DRAFT_RED],
    ['a face tilted 5° towards the pull at a 1° draft', sin(5), 1, DRAFT_GREEN],
    ['a face tilted 5° away from the pull', -sin(5), 1, DRAFT_BLUE],
    ['a face tilted 0.5° at a 1° draft', sin(0.5), 1, DRAFT_AMBER],
    ['the same face at a 0.2° draft', sin(0.5), 0.2, DRAFT_GREEN],
    ['a top face', 1, 1, DRAFT_GREEN],
    ['a bottom face', -1, 1, DRAFT_BLUE],
    ['a draft of 0 works as 0.1°: just past it is green', 0.0025, 0, DRAFT_GREEN],
    ['nearly parallel to the pull stays red whatever the angle', 0.0019, 0, DRAFT_RED],
  ] as const)('%s', (_, d, deg, want) => {
    expect(draftColor(d, deg)).toEqual(want);
  });
});

describe('zebra bands', () => {
  it.each([
    [0, 0.04],
    [0.05, 0.04],
    [1 / 12 + 0.001, 0.96],
    [1 / 6 + 0.01, 0.04],
    [-0.01, 0.96],
  ])('reflected y %f is grey %f', (y, grey) => {
    expect(zebraGrey(y)).toBeCloseTo(grey, 9);
  });
});

/** A strip around a cylinder of radius r (axis Z), vertex normals radial. */
function cylinderStrip(r: number, n = 24) {
  const pos: number[] = [];
  const nor: number[] = [];
  for (let i = 0; i <= n; i++) {
    const a = (Math.PI / 2) * (i / n);
    for (const z of [0, 5]) {
      pos.push(r * Math.cos(a), r * Math.sin(a), z);
      nor.push(Math.cos(a), Math.sin(a), 0);
    }
  }
  const idx: number[] = [];
  for (let i = 0; i < n; i++) {
    const a = 2 * i;
    idx.push(a, a + 2, a + 1, a + 1, a + 2, a + 3);
  }
  return { p: new Float32Array(pos), n: new Float32Array(nor), i: new Uint32Array(idx) };
}

/** A band of a ball of radius r: every edge turns the normal at exactly 1 / r per mm. */
function ballBand(r: number, rings = 6, around = 16) {
  const pos: number[] = [];
  const nor: number[] = [];
  for (let i = 0; i < rings; i++) {
    const lat = -1 + (2 * (i + 0.5)) / rings;
    for (let j = 0; j < around; j++) {
      const lon = (2 * Math.PI * j) / around;
      const n = [Math.cos(lat) * Math.cos(lon), Math.sin(lat), Math.cos(lat) * Math.sin(lon)];
      nor.push(...n);
      pos.push(...n.map((c) => c * r));
    }
  }
  const idx: number[] = [];
  for (let i = 0; i + 1 < rings; i++)
    for (let j = 0; j < around; j++) {
      const a = i * around + j;
      const b = i * around + ((j + 1) % around);
      idx.push(a, b, a + around, b, b + around, a + around);
    }
  return { p: new Float32Array(pos), n: new Float32Array(nor), i: new Uint32Array(idx) };
}

const dominant = (c: readonly number[]) => c.indexOf(Math.max(...c));

describe('curvature', () => {
  it('a flat face is blue everywhere', () => {
    const p = new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0]);
    const n = new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1]);
    const c = curvatureColors(p, n, new Uint32Array([0, 1, 2, 2, 1, 3]));
    for (let v = 0; v < 4; v++) expect(dominant([...c.slice(3 * v, 3 * v + 3)])).toBe(2);
  });

  it('a 2 mm ball turns its normal at 0.5 per mm everywhere and is red', () => {
    const s = ballBand(2);
    const k = vertexCurvature(s.p, s.n, s.i);
    for (const v of k) expect(v).toBeCloseTo(0.5, 5);
    const c = curvatureColors(s.p, s.n, s.i);
    for (let v = 0; v < k.length; v++) expect(dominant([...c.slice(3 * v, 3 * v + 3)])).toBe(0);
  });

  it('a 2 mm fillet: edges across it turn at 1 / r, edges along it not at all, so vertices average between', () => {
    const k = vertexCurvature(cylinderStrip(2).p, cylinderStrip(2).n, cylinderStrip(2).i);
    for (const v of k) {
      expect(v).toBeGreaterThan(0.05);
      expect(v).toBeLessThan(0.5);
    }
  });

  it('a gentle bend sits between the ends of the scale', () => {
    const s = cylinderStrip(40);
    const c = curvatureColors(s.p, s.n, s.i);
    const mid = [...c.slice(0, 3)];
    expect(dominant(mid)).not.toBe(0);
    expect(mid).not.toEqual(curvatureColor(0));
  });

  it('the scale ends at 0.2 per mm; degenerate edges and lone vertices count nothing', () => {
    expect(curvatureColor(0.2)).toEqual(curvatureColor(5));
    const p = new Float32Array([0, 0, 0, 0, 0, 0, 1, 0, 0, 9, 9, 9]);
    const n = new Float32Array([0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0]);
    const k = vertexCurvature(p, n, new Uint32Array([0, 1, 2]));
    expect(k[0]).toBe(0);
    expect(k[3]).toBe(0);
  });
});

describe('section plane', () => {
  it('cuts at the bodies’ middle plus the offset; without bodies it stays', () => {
    expect(sectionX({ min: [0, 0, 0], max: [10, 4, 4] }, 0)).toBe(5);
    expect(sectionX({ min: [0, 0, 0], max: [10, 4, 4] }, -7.5)).toBe(-2.5);
    expect(sectionX(emptyBox(), 3)).toBeNull();
  });
});
