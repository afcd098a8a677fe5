import { describe, expect, it } from 'vitest';
import type { Feature, V3 } from '../../model/types';
import type { Hit } from '../geom/pickRules';
import {
  axisRefOfHit,
  circleOfEdge,
  lineOfHit,
  lineSrc,
  nearestEdge,
  nearestFace,
  pointSrc,
  refOf,
  straightLine,
  threadFromFace,
} from './refs';
import { boxMesh, circle, cylinderMesh, sketchWith } from './meshFixture';

/** A straight run of 100 points along X with point 50 pushed `off` mm sideways. */
function wobbly(off: number): Float32Array {
  const out: number[] = [];
  for (let i = 0; i < 100; i++) out.push(i, i === 50 ? off : 0, 0);
  return new Float32Array(out);
}

const box = boxMesh();
const shaft = cylinderMesh(5, 0, 20);
const bodies = [box, shaft];

// the XZ plane seen from above: x along X, y along normal × xDir = (0,1,0) × (1,0,0) = −Z
const sketch = sketchWith('s1', {
  name: 'Sketch1',
  plane: { origin: [0, 5, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
  geom: [
    { id: 'l1', k: 'line', a: [1, 2], b: [4, 2], construction: false },
    { id: 'c1', k: 'circle', c: [0, 0], r: 3, construction: false },
  ],
});
const features: Feature[] = [
  sketch,
  { id: 'wp', name: 'Point1', type: 'workPoint', point: [1, 2, 3] },
  {
    id: 'k3',
    name: '3D Sketch1',
    type: 'sketch3d',
    points: [
      [0, 0, 0],
      [0, 0, 7],
      [4, 0, 7],
    ],
  },
];
const ctx = { bodies, features };

describe('straight and circular edges', () => {
  it.each([
    ['a straight run with one point 0.0005 mm off', wobbly(0.0005), true],
    ['a run with one point 0.002 mm off', wobbly(0.002), false],
    ['a closed circle', circle([0, 0, 0], 4), false],
    ['a single point', new Float32Array([1, 2, 3]), false],
    ['two points', new Float32Array([0, 0, 0, 0, 3, 4]), true],
  ])('%s is a line: %s', (_what, poly, isLine) => {
    const line = straightLine(poly);
    expect(line != null).toBe(isLine);
    if (line) expect(line.origin).toEqual([poly[0], poly[1], poly[2]]);
  });

  it('finds the centre and normal of a full circle, and refuses points in line or too few', () => {
    const c = circleOfEdge(circle([2, 3, -1], 7.5, 48));
    expect(c).not.toBeNull();
    c!.c.forEach((v, i) => expect(v).toBeCloseTo([2, 3, -1][i], 4));
    expect(Math.abs(c!.n[1])).toBeCloseTo(1, 6);
    expect(circleOfEdge(wobbly(0))).toBeNull();
    expect(circleOfEdge(new Float32Array([1, 0, 0, 0, 0, 1, -1, 0, 0]))).toBeNull();
    // a square's corners: the first three lie on a circle the fourth misses
    expect(circleOfEdge(new Float32Array([0, 0, 0, 4, 0, 0, 4, 0, 4, 0, 0, 4, 0, 0, 2]))).toBeNull();
  });
});

describe('references by point and direction', () => {
  const edgeHit = (body: number, index: number, point: V3): Hit => ({ kind: 'edge', body, index, point });
  const faceHit = (body: number, index: number, point: V3, normal?: V3): Hit => ({
    kind: 'face',
    body,
    index,
    point,
    ...(normal ? { normal } : {}),
  });

  it.each<[string, Hit, V3 | undefined]>([
    ['a straight edge: its unit direction', edgeHit(0, 0, [5, 0, 0]), [1, 0, 0]],
    ['a circular edge: its normal', edgeHit(1, 1, [5, 20, 0]), [0, 1, 0]],
    ['a planar face: its normal', faceHit(0, 3, [5, 10, 5], [0, 1, 0]), [0, 1, 0]],
    ['a cylindrical face: its unit axis', faceHit(1, 0, [5, 10, 0]), [0, 1, 0]],
  ])('%s', (_what, hit, d) => {
    const ref = refOf(hit, bodies);
    expect(ref.body).toBe(hit.body);
    expect(ref.p).toEqual(hit.point);
    expect(Math.abs(ref.d![0])).toBeCloseTo(Math.abs(d![0]), 6);
    expect(Math.abs(ref.d![1])).toBeCloseTo(Math.abs(d![1]), 6);
    expect(Math.abs(ref.d![2])).toBeCloseTo(Math.abs(d![2]), 6);
  });

  it('keeps no direction for a freeform face or a bent edge', () => {
    const other = boxMesh();
    other.faces[0] = { ...other.faces[0], type: 'other' };
    other.edges[0] = new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 3, 5, 0, 2, 7, 1]);
    expect(refOf(faceHit(0, 0, [0, 5, 5]), [other]).d).toBeUndefined();
    expect(refOf(edgeHit(0, 0, [1, 0, 0]), [other]).d).toBeUndefined();
  });

  it('finds an edge again by its point after the edges were renumbered, and nothing 0.6 mm away', () => {
    const hit = edgeHit(0, 0, [5, 0, 0]);
    const ref = refOf(hit, bodies);
    const renumbered = boxMesh([0, 0, 0], [10, 10, 10], [11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0]);
    expect(nearestEdge([renumbered], ref)).toBe(11);
    expect(nearestEdge([box], { body: 0, p: [5, 0.4, 0] })).toBe(0);
    expect(nearestEdge([box], { body: 0, p: [5, -0.6, 0] })).toBe(-1);
    expect(nearestEdge([box], { body: 3, p: [5, 0, 0] })).toBe(-1);
  });

  it('finds a face again by its point within half a millimetre', () => {
    expect(nearestFace(bodies, { body: 0, p: [5, 10.3, 5] })).toBe(3);
    expect(nearestFace(bodies, { body: 0, p: [5, 10.6, 5] })).toBe(-1);
    expect(nearestFace(bodies, { body: 0, p: [-0.2, 4, 6] })).toBe(0);
    expect(nearestFace(bodies, { body: 9, p: [0, 0, 0] })).toBe(-1);
  });
});

describe('lines, point sources and axis references of picks', () => {
  it('maps a sketch line from its plane into the model', () => {
    const line = lineOfHit({ kind: 'sketchLine', sketch: 's1', geom: 'l1', point: [0, 0, 0] }, ctx);
    expect(line).toEqual({ origin: [1, 5, -2], dir: [3, 0, 0] });
    expect(lineOfHit({ kind: 'sketchLine', sketch: 's1', geom: 'c1', point: [0, 0, 0] }, ctx)).toBeNull();
  });

  it('takes a 3D sketch segment but not its point, and a work axis as it is', () => {
    expect(lineOfHit({ kind: 'sketch3d', sketch: 'k3', index: 1, point: [2, 0, 7] }, ctx)).toEqual({
      origin: [0, 0, 7],
      dir: [4, 0, 0],
    });
    expect(
      lineOfHit({ kind: 'sketch3d', sketch: 'k3', index: 1, label: 'vertex:1', point: [0, 0, 7] }, ctx),
    ).toBeNull();
    const axis = { origin: [1, 1, 1] as V3, dir: [0, 0, 1] as V3 };
    expect(lineOfHit({ kind: 'workAxis', axis, sketch: 'wa', point: [1, 1, 3] }, ctx)).toEqual(axis);
  });

  it.each<[string, V3, unknown]>([
    ['a work point', [1, 2, 3.000001], { el: 'workPoint', id: 'wp' }],
    ['a 3D sketch point', [4, 0, 7], { el: 'sk3', sketch: 'k3', vertex: 2 }],
    ['a body corner', [10, 10, 0], { el: 'vertex', body: 0, p: [10, 10, 0] }],
    ['the middle of an edge', [5, 10, 0], undefined],
  ])('knows where %s came from', (_what, p, src) => {
    expect(pointSrc(p, ctx)).toEqual(src);
  });

  it.each<[string, Hit, Record<string, unknown> | null]>([
    [
      'a snapped corner',
      { kind: 'point', point: [10, 10, 0] },
      { kind: 'point', src: { el: 'vertex', body: 0, p: [10, 10, 0] } },
    ],
    [
      'a 3D sketch point',
      { kind: 'sketch3d', sketch: 'k3', index: 1, label: 'vertex:1', point: [0, 0, 7] },
      { kind: 'point', src: { el: 'sk3', sketch: 'k3', vertex: 1 } },
    ],
    [
      'an origin plane',
      { kind: 'plane', plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }, point: [1, 1, 0] },
      { kind: 'plane', at: [1, 1, 0] },
    ],
    [
      'a round face',
      { kind: 'face', body: 1, index: 0, point: [5, 3, 0] },
      {
        kind: 'line',
        origin: [0, 0, 0],
        dir: [0, 1, 0],
        what: 'axis of the round face',
        src: { el: 'face', body: 1, p: [5, 3, 0], d: [0, 1, 0] },
      },
    ],
    [
      'a planar face',
      { kind: 'face', body: 0, index: 3, point: [5, 10, 5], normal: [0, 1, 0] },
      { kind: 'plane', at: [5, 10, 5], src: { el: 'face', body: 0, p: [5, 10, 5], d: [0, 1, 0] } },
    ],
    [
      'a straight edge',
      { kind: 'edge', body: 0, index: 0, point: [5, 0, 0] },
      { kind: 'line', what: 'on the edge', src: { el: 'edge', body: 0, p: [5, 0, 0], d: [1, 0, 0] } },
    ],
    [
      'a circular edge',
      { kind: 'edge', body: 1, index: 1, point: [5, 20, 0] },
      { kind: 'line', what: "through the circle's centre" },
    ],
    [
      'a work axis',
      { kind: 'workAxis', sketch: 'wa', axis: { origin: [0, 0, 0], dir: [1, 0, 0] }, point: [0, 0, 0] },
      { kind: 'line', what: 'along the work axis', src: { el: 'workAxis', id: 'wa' } },
    ],
    [
      'a sketch line',
      { kind: 'sketchLine', sketch: 's1', geom: 'l1', point: [2, 5, -2] },
      { kind: 'line', what: 'on the line', src: { el: 'sketchLine', sketch: 's1', geom: 'l1' } },
    ],
    [
      'a 3D sketch segment',
      { kind: 'sketch3d', sketch: 'k3', index: 0, point: [0, 0, 3] },
      { kind: 'line', what: 'on the line', src: { el: 'sk3', sketch: 'k3', seg: 0 } },
    ],
    ['a region', { kind: 'region', sketch: 's1', index: 0, point: [0, 5, 0] }, null],
  ])('turns %s into an axis reference', (_what, hit, want) => {
    const ref = axisRefOfHit(hit, ctx);
    if (want == null) expect(ref).toBeNull();
    else expect(ref).toMatchObject(want);
  });

  it('gives the circle centre and normal for a round edge', () => {
    const ref = axisRefOfHit({ kind: 'edge', body: 1, index: 1, point: [5, 20, 0] }, ctx);
    expect(ref?.kind).toBe('line');
    if (ref?.kind !== 'line') return;
    ref.origin.forEach((v, i) => expect(v).toBeCloseTo([0, 20, 0][i], 4));
    expect(Math.abs(ref.dir[1])).toBeCloseTo(1, 6);
  });

  it('keeps where an edge line came from, with its unit direction', () => {
    expect(lineSrc({ kind: 'edge', body: 0, index: 6, point: [10, 5, 0] }, ctx)).toEqual({
      el: 'edge',
      body: 0,
      p: [10, 5, 0],
      d: [0, 1, 0],
    });
  });
});

describe('threads picked on a round face', () => {
  it.each<[string, number, boolean, 'mm' | 'in', string]>([
    ['a 10 mm shaft', 5, false, 'mm', 'M10x1.5-6g'],
    ['an 8.4 mm bore (the M10 tap drill)', 4.2, true, 'mm', 'M10x1.5-6H'],
    ['a quarter-inch shaft in an inch part', 3.2, false, 'in', '1/4-20 UNC-2A'],
  ])('%s', (_what, r, bore, unit, designation) => {
    const t = threadFromFace([cylinderMesh(r, 2, 14, bore)], 0, 0, unit);
    expect(t).not.toBeNull();
    expect(t!.external).toBe(!bore);
    expect(t!.designation).toBe(designation);
    expect(t!.length).toBeCloseTo(12, 5);
    expect(t!.origin).toEqual([0, 2, 0]);
    expect(t!.axis).toEqual([0, 1, 0]);
  });

  it('refuses a flat face and a face the body lacks', () => {
    expect(threadFromFace([box], 0, 3, 'mm')).toBeNull();
    expect(threadFromFace([box], 0, 99, 'mm')).toBeNull();
    expect(threadFromFace([box], 4, 0, 'mm')).toBeNull();
  });
});
