// Meshes made from scratch: each primitive's counts, closedness, outward facing and volume; placement; lofts
// through sketch profiles; mirrored copies.
import { describe, expect, it } from 'vitest';
import type { SketchFeature } from '../model/types';
import type { V3 } from '../sketch/types';
import {
  linearColor,
  loftSections,
  LOFT_NEEDS_TWO,
  mirrored,
  primitive,
  type PrimKind,
  type PrimParams,
} from './create';
import { bbox, holeCount, meshStats, weld, type Mesh } from './ops';
import { signedVolume } from './ops/testMeshes';

const params = (kind: PrimKind, over: Partial<PrimParams> = {}): PrimParams => ({
  kind,
  size: [40, 20, 30],
  pos: [0, 0, 0],
  rot: [0, 0, 0],
  segments: 16,
  color: '#c8ccd4',
  ...over,
});

/** Every directed edge is used once and its reverse once: closed, and consistently wound. */
function isClosedManifold(m: Mesh): boolean {
  const edges = new Map<string, number>();
  for (let t = 0; t < m.indices.length; t += 3)
    for (let k = 0; k < 3; k++) {
      const key = `${m.indices[t + k]},${m.indices[t + ((k + 1) % 3)]}`;
      edges.set(key, (edges.get(key) ?? 0) + 1);
    }
  for (const [key, count] of edges) {
    const [a, b] = key.split(',');
    if (count !== 1 || edges.get(`${b},${a}`) !== 1) return false;
  }
  return true;
}

/** The area of the regular n-gon inscribed in an ellipse of half-axes a and b. */
const ngon = (n: number, a: number, b: number) => (n / 2) * a * b * Math.sin((2 * Math.PI) / n);

describe('primitives', () => {
  // n = 16 segments; sphere m = 8 latitude steps; torus m = 8 points around the tube
  it.each<[PrimKind, number, number, number]>([
    ['box', 10, 16, 40 * 20 * 30],
    ['cylinder', 2 * 16 + 2, 4 * 16, ngon(16, 20, 15) * 20],
    // a frustum of regular polygons: h/3 (A1 + A2 + √(A1 A2))
    [
      'cone',
      2 * 16 + 2,
      4 * 16,
      (20 / 3) * (ngon(16, 20, 20) + ngon(16, 15, 15) + Math.sqrt(ngon(16, 20, 20) * ngon(16, 15, 15))),
    ],
    ['sphere', 9 * 16 + 2, 2 * 16 * 8 + 2 * 16, (4 / 3) * Math.PI * 20 * 10 * 15],
  ])(
    'a %s has %i vertices and %i triangles, is closed with caps wound as the tube, faces outwards and encloses its volume',
    (kind, v, t, vol) => {
      const m = primitive(params(kind));
      expect(meshStats(m)).toEqual({ vertices: v, triangles: t });
      expect(holeCount(m)).toBe(0);
      expect(isClosedManifold(m)).toBe(true);
      const volume = signedVolume(m);
      expect(volume).toBeGreaterThan(0);
      // the sphere's polygonal rings fall a few per cent short of the true ellipsoid
      if (kind === 'sphere') expect(volume / vol).toBeGreaterThan(0.9);
      else expect(volume / vol).toBeCloseTo(1, 4);
      expect(volume / vol).toBeLessThanOrEqual(1 + 1e-4);
    },
  );

  it('a torus has no caps, n + 1 rings and a seam whose vertices are not shared, closed once welded', () => {
    const m = primitive(params('torus', { size: [60, 10, 0], segments: 16 }));
    expect(meshStats(m)).toEqual({ vertices: 17 * 8, triangles: 2 * 16 * 8 });
    // the first and last ring lie on one another
    expect([...m.positions.slice(0, 24)].map((x) => +x.toFixed(3))).toEqual(
      [...m.positions.slice(16 * 24, 17 * 24)].map((x) => +x.toFixed(3)),
    );
    expect(holeCount(m)).toBe(2);
    const welded = weld(m);
    expect([holeCount(welded), isClosedManifold(welded)]).toEqual([0, true]);
    // Pappus: 2π R · π r², less for the polygonal tube (8 points) and ring (16)
    expect(signedVolume(welded) / (2 * Math.PI * 30 * Math.PI * 25)).toBeGreaterThan(0.85);
  });

  it('a cone with a top diameter of 0 is still closed, with a tiny top ring', () => {
    const m = primitive(params('cone', { size: [40, 30, 0] }));
    expect([holeCount(m), isClosedManifold(m), signedVolume(m) > 0]).toEqual([0, true, true]);
    const [, , , x1, y1] = bbox(m);
    expect(y1).toBeCloseTo(15, 5);
    expect(x1).toBeCloseTo(20, 5);
  });

  it.each([
    ['turned about X', [90, 0, 0] as V3, [40, 30, 20] as V3],
    ['turned about Y', [0, 90, 0] as V3, [30, 20, 40] as V3],
    ['turned about Z', [0, 0, 90] as V3, [20, 40, 30] as V3],
  ])('a box %s and moved keeps its volume and spans the turned sizes around its position', (_, rot, spans) => {
    const pos: V3 = [100, 50, -20];
    const m = primitive(params('box', { pos, rot }));
    const b = bbox(m);
    for (let k = 0; k < 3; k++) {
      expect(b[k + 3] - b[k]).toBeCloseTo(spans[k], 3);
      expect((b[k + 3] + b[k]) / 2).toBeCloseTo(pos[k], 3);
    }
    expect(signedVolume(m)).toBeCloseTo(40 * 20 * 30, 0);
  });

  it('turns X, then Y, then Z', () => {
    // X by 90° takes the box's height (Y) to Z; then Y by 90° takes that Z to X
    const b = bbox(primitive(params('box', { size: [10, 20, 30], rot: [90, 90, 0] })));
    expect([b[3] - b[0], b[4] - b[1], b[5] - b[2]].map((v) => +v.toFixed(3))).toEqual([20, 30, 10]);
  });

  it.each([
    [2, 3],
    [3.4, 3],
    [Number.NaN, 3],
    [24.6, 25],
  ])('segments %d give rings of %i points', (segments, n) => {
    expect(meshStats(primitive(params('cylinder', { segments }))).vertices).toBe(2 * n + 2);
  });

  it('colours every vertex in the linear colour of the parameter', () => {
    const m = primitive(params('box', { color: '#ff8000' }));
    const c = linearColor('#ff8000');
    expect(m.colors).toHaveLength(m.positions.length);
    for (let i = 0; i < m.colors!.length; i += 3) expect([...m.colors!.slice(i, i + 3)]).toEqual(c.map(Math.fround));
  });

  it('gives no mesh of NaNs for a size field left empty', () => {
    const m = primitive(params('box', { size: [Number.NaN, 10, 10] }));
    expect(m.positions.every(Number.isFinite)).toBe(true);
  });
});

describe('linear colours', () => {
  it.each<[string, V3]>([
    ['#000000', [0, 0, 0]],
    ['#ffffff', [1, 1, 1]],
    // sRGB 0x80 = 0.502 is 0.2159 linear; 0x0a sits on the linear part of the curve
    ['#80FF0a', [0.2158605, 1, 10 / 255 / 12.92]],
  ])('%s', (hex, want) => {
    linearColor(hex).forEach((v, i) => expect(v).toBeCloseTo(want[i], 6));
  });

  it.each(['', 'red', '#12345', '#1234567'])('the default grey for %j', (hex) => {
    expect(linearColor(hex)).toEqual(linearColor('#c8ccd4'));
  });
});

/** A sketch on the plane at height y (normal up) with one square region of side s, and optional others. */
function squareSketch(y: number, s: number, extra: SketchFeature['regions'] = []): SketchFeature {
  const poly: [number, number][] = [
    [-s / 2, -s / 2],
    [s / 2, -s / 2],
    [s / 2, s / 2],
    [-s / 2, s / 2],
  ];
  return {
    id: `s${y}`,
    name: `Sketch${y}`,
    type: 'sketch',
    plane: { origin: [0, y, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
    sketch: { points: [], entities: [], constraints: [] },
    geom: [],
    regions: [{ loops: [], area: s * s, poly, holes: [] }, ...extra],
  } as unknown as SketchFeature;
}

describe('lofts through sketches', () => {
  it('joins two square sections into a closed, outward frustum with n points per section', () => {
    const m = loftSections([squareSketch(0, 20), squareSketch(30, 10)], 12, '#808080');
    expect(meshStats(m)).toEqual({ vertices: 2 * 12 + 2, triangles: 4 * 12 });
    expect([holeCount(m), isClosedManifold(m)]).toEqual([0, true]);
    // the resampled squares keep their corners (12 points: 3 per side), so the frustum is exact
    expect(signedVolume(m)).toBeCloseTo((30 / 3) * (400 + 100 + 200), 3);
  });

  it('reverses a section drawn the other way round, so the loft does not twist through itself', () => {
    const turned = squareSketch(30, 10);
    turned.regions[0].poly.reverse();
    const m = loftSections([squareSketch(0, 20), turned], 12, '#808080');
    expect(signedVolume(m)).toBeCloseTo(7000, 3);
  });

  it('takes the largest region that is no island, and skips sketches without one', () => {
    const island = {
      loops: [],
      area: 10_000,
      poly: [
        [0, 0],
        [100, 0],
        [100, 100],
      ],
      holes: [],
      island: true,
    };
    const empty = { ...squareSketch(15, 5), regions: [] } as SketchFeature;
    const m = loftSections([squareSketch(0, 20, [island as never]), empty, squareSketch(30, 10)], 8, '#808080');
    const b = bbox(m);
    expect([b[3] - b[0], b[4] - b[1]]).toEqual([20, 30]);
  });

  it.each([[[]], [[squareSketch(0, 10)]], [[squareSketch(0, 10), { ...squareSketch(5, 5), regions: [] }]]])(
    'refuses fewer than two profiles',
    (sketches) => {
      expect(() => loftSections(sketches as SketchFeature[], 16, '#808080')).toThrow(LOFT_NEEDS_TWO);
    },
  );

  it('uses at least 8 points per section', () => {
    expect(meshStats(loftSections([squareSketch(0, 20), squareSketch(30, 10)], 3, '#808080')).vertices).toBe(18);
  });
});

describe('mirrored copies', () => {
  it.each([0, 1, 2] as const)('across axis %i: reflected positions, reversed triangles, same colours', (axis) => {
    const m = primitive(params('box', { pos: [10, 20, 30] }));
    const r = mirrored(m, axis, 5);
    for (let i = 0; i < m.positions.length; i++)
      expect(r.positions[i]).toBeCloseTo(i % 3 === axis ? 10 - m.positions[i] : m.positions[i], 4);
    // still facing outwards, so the same volume
    expect(signedVolume(r)).toBeCloseTo(signedVolume(m), 1);
    expect(r.colors).toEqual(m.colors);
    expect(r.colors).not.toBe(m.colors);
  });
});
