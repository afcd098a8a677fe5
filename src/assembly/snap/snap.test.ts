import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import type { JointOrigin, SnapRef } from '../types/records';
import { candidates, classifyEdge, cylinderAxis, defaultX, resnap, topology, vertexFrame } from './index';
import { circle, plate, rod } from './snapFixture';

function expectV(p: readonly number[], q: readonly number[], digits = 5) {
  expect(p).toHaveLength(3);
  p.forEach((v, i) => expect(v).toBeCloseTo(q[i], digits));
}

// 100 x 50 x 10 with a hole of radius 5 well off the middle
const holed = () => plate(100, 50, 10, [{ x: 20, y: 25, r: 5 }]);
const TOP = 0,
  HOLE_WALL = 6;
const FRONT_TOP_EDGE = 0,
  HOLE_TOP_RIM = 12,
  HOLE_BOTTOM_RIM = 13;

describe('edges and axes of a display mesh', () => {
  it('classifies circles, lines and other polylines', () => {
    const topo = topology(holed());
    expect(topo.edges.map((e) => e.kind)).toEqual([...new Array(12).fill('line'), 'circle', 'circle']);
    expectV(topo.edges[HOLE_TOP_RIM].center!, [20, 25, 10]);
    expect(topo.edges[HOLE_TOP_RIM].radius).toBeCloseTo(5, 5);
    expect(
      classifyEdge([
        [0, 0, 0],
        [1, 0, 0],
        [2, 1, 0],
        [3, 0, 0],
        [9, 9, 0],
      ]).kind,
    ).toBe('other');
    expect(
      classifyEdge([
        [0, 0, 0],
        [0, 0, 0],
      ]).kind,
    ).toBe('other');
    expect(topology(holed()).size).toBeCloseTo(Math.hypot(100, 50, 10), 4);
  });

  it('runs a cylinder axis between the extreme vertices, whichever way the face points', () => {
    for (const dir of [
      [0, 0, 1],
      [0, 0, -1],
    ] as V3[]) {
      const axis = cylinderAxis(rod(10, 30, 15, dir), 0)!;
      expectV(axis.bottom, dir[2] > 0 ? [0, 0, 0] : [0, 0, 30]);
      expectV(axis.top, dir[2] > 0 ? [0, 0, 30] : [0, 0, 0]);
    }
    expect(cylinderAxis(rod(10, 30, 15), 1)).toBeNull();
  });

  it.each([
    [
      [0, 0, 1],
      [1, 0, 0],
    ],
    [
      [1, 0, 0],
      [0, 1, 0],
    ],
    [
      [0.99, 0.1, 0],
      [-0.100499, 0.994937, 0],
    ],
  ])('defaultX of %j is %j', (z, x) => {
    expectV(defaultX(z), x);
  });
});

describe('candidates', () => {
  it('centres a plate with a hole on the plate, not on the hole', () => {
    const [f] = candidates(holed(), 3, { face: TOP, point: [60, 10, 10] });
    expect(f).toMatchObject({ label: 'Face centre', snap: { kind: 'planeCenter', body: 3 } });
    expectV(f.o, [50, 25, 10]);
    expectV(f.z, [0, 0, 1]);
    expectV(f.x, [1, 0, 0]);
  });

  it("centres a round end on the circle's exact centre, not on the middle of its facets", () => {
    // 15 facets: the extents reach 10 to the right but only 9.78 to the left
    const [f] = candidates(rod(10, 30, 15), 0, { face: 1, point: [1, 1, 30] });
    expect(f.o).toEqual([0, 0, 30]);
  });

  it.each([
    ['with the top face under the cursor', HOLE_TOP_RIM, TOP, [20, 25, 10], [0, 0, 1]],
    ['with the hole wall under the cursor', HOLE_TOP_RIM, HOLE_WALL, [20, 25, 10], [0, 0, 1]],
    ['on the bottom, out of the bottom face', HOLE_BOTTOM_RIM, HOLE_WALL, [20, 25, 0], [0, 0, -1]],
  ])("snaps a hole's rim %s to its centre", (_label, edge, face, o, z) => {
    const frames = candidates(holed(), 0, { face, edge, point: [25, 25, 10] });
    expect(frames).toHaveLength(1);
    expect(frames[0]).toMatchObject({ label: 'Circle centre Ø10.00', snap: { kind: 'circle', body: 0 } });
    expect(frames[0].snap.radius).toBeCloseTo(5, 5);
    expectV(frames[0].o, o);
    expectV(frames[0].z, z);
  });

  it("turns a circle's Z away from the body when no planar face holds it", () => {
    const mesh = rod(10, 30, 15);
    mesh.faces.splice(1, 2);
    const [f] = candidates(mesh, 0, { edge: 1, point: [10, 0, 0] });
    expectV(f.z, [0, 0, -1]);
  });

  it("offers a straight edge's ends and middle on the face's normal, X along the edge", () => {
    const frames = candidates(holed(), 0, { face: TOP, edge: FRONT_TOP_EDGE, point: [30, 0, 10] });
    expect(frames.map((f) => [f.label, f.snap.pos])).toEqual([
      ['Edge end', 'start'],
      ['Edge middle', 'mid'],
      ['Edge end', 'end'],
    ]);
    expectV(frames[1].o, [50, 0, 10]);
    for (const f of frames) {
      expectV(f.z, [0, 0, 1]);
      expectV(f.x, [1, 0, 0]);
    }
  });

  it('points an edge frame away from the body when the face is not square to the edge', () => {
    const mesh = holed();
    const frames = candidates(mesh, 0, { face: 3, edge: FRONT_TOP_EDGE, point: [30, 0, 10] });
    const away = frames[1].z;
    expect(Math.abs(away[0])).toBeLessThan(1e-6);
    expect(away[1]).toBeLessThan(0);
    expect(away[2]).toBeGreaterThan(0);
  });

  it('offers the bottom, middle and top of a cylinder axis', () => {
    const frames = candidates(holed(), 0, { face: HOLE_WALL, point: [25, 25, 5] });
    expect(frames.map((f) => [f.label, f.snap])).toEqual([
      ['Axis · end', { kind: 'cylAxis', body: 0, pos: 'bottom', radius: 5 }],
      ['Axis · middle', { kind: 'cylAxis', body: 0, pos: 'middle', radius: 5 }],
      ['Axis · end', { kind: 'cylAxis', body: 0, pos: 'top', radius: 5 }],
    ]);
    expectV(frames[0].o, [20, 25, 0]);
    expectV(frames[0].z, [0, 0, -1]);
    expectV(frames[1].o, [20, 25, 5]);
    expectV(frames[2].o, [20, 25, 10]);
    expectV(frames[2].z, [0, 0, 1]);
  });

  it('offers the point and the centre of any other face on its nearest triangle', () => {
    const mesh = holed();
    mesh.faces[2] = { ...mesh.faces[2], type: 'other' };
    const frames = candidates(mesh, 0, { face: 2, point: [30, 0, 4] });
    expect(frames.map((f) => [f.label, f.snap.kind])).toEqual([
      ['Point on face', 'point'],
      ['Face centre', 'faceCenter'],
    ]);
    expectV(frames[0].o, [30, 0, 4]);
    for (const f of frames) expectV(f.z, [0, -1, 0]);
  });

  it('makes a corner a vertex frame on the face under the cursor', () => {
    const f = vertexFrame(holed(), 2, [100, 50, 10], TOP);
    expect(f).toMatchObject({ label: 'Vertex', snap: { kind: 'vertex', body: 2 }, o: [100, 50, 10] });
    expectV(f.z, [0, 0, 1]);
    expectV(vertexFrame(holed(), 2, [100, 50, 10]).z, [0, 0, 1]);
  });
});

describe('resnap', () => {
  const origin = (o: V3, z: V3, x: V3, snap: SnapRef): JointOrigin => ({ occ: 'o1', o, z, x, snap });
  const rim = origin([20, 25, 10], [0, 0, 1], [1, 0, 0], { kind: 'circle', body: 0, radius: 5 });

  it('follows a hole that moved 10 mm', () => {
    const moved = resnap(plate(100, 50, 10, [{ x: 30, y: 25, r: 5 }]), rim)!;
    expectV(moved.o, [30, 25, 10]);
    expectV(moved.z, [0, 0, 1]);
    expect(moved.snap).toEqual(rim.snap);
    expect(moved.occ).toBe('o1');
  });

  it.each([
    ['20 mm away, within a quarter of the reach, wins', 40, [40, 25, 10]],
    ['40 mm away, beyond a quarter of the reach, loses', 60, [20, 25, 10]],
  ])('a hole of the old diameter %s over the resized hole', (_label, other, o) => {
    const edited = plate(100, 50, 10, [
      { x: 20, y: 25, r: 6 },
      { x: other, y: 25, r: 5 },
    ]);
    expectV(resnap(edited, rim)!.o, o);
  });

  it('finds a face centre again on a thicker plate', () => {
    const o = origin([50, 25, 10], [0, 0, 1], [0, 1, 0], { kind: 'planeCenter', body: 0 });
    const r = resnap(plate(100, 50, 12, []), o)!;
    expectV(r.o, [50, 25, 12]);
    expectV(r.x, [0, 1, 0]);
  });

  it.each([
    ['top', [0, 0, 30], [0, 0, 1], [0, 0, 40]],
    ['bottom', [0, 0, 0], [0, 0, -1], [0, 0, 0]],
    ['middle', [0, 0, 15], [0, 0, 1], [0, 0, 20]],
  ])('keeps the %s of a longer cylinder axis, whichever way its face points', (pos, o, z, now) => {
    const before = origin(o as V3, z as V3, [1, 0, 0], { kind: 'cylAxis', body: 0, pos: pos as 'top', radius: 10 });
    for (const dir of [
      [0, 0, 1],
      [0, 0, -1],
    ] as V3[]) {
      const r = resnap(rod(10, 40, 15, dir), before)!;
      expectV(r.o, now);
      expectV(r.z, z);
    }
  });

  it('takes edge ends in the sense of the old X, and keeps Z', () => {
    const wider = plate(110, 50, 10, []);
    for (const [pos, o] of [
      ['start', [0, 0, 10]],
      ['end', [110, 0, 10]],
    ] as const) {
      const before = origin([0, 0, 10], [0, -1, 0], [1, 0, 0], { kind: 'edgePoint', body: 0, pos });
      const r = resnap(wider, before)!;
      expectV(r.o, o);
      expectV(r.z, [0, -1, 0]);
    }
    const reversed = origin([100, 0, 10], [0, -1, 0], [-1, 0, 0], { kind: 'edgePoint', body: 0, pos: 'start' });
    expectV(resnap(wider, reversed)!.o, [110, 0, 10]);
  });

  it('leaves an origin without a snap point within reach, or on a free point, as it was', () => {
    const far = origin([5000, 0, 0], [0, 0, 1], [1, 0, 0], { kind: 'vertex', body: 0 });
    expect(resnap(holed(), far)).toBeNull();
    expect(resnap(holed(), { ...rim, snap: { kind: 'point', body: 0 } })).toBeNull();
    expect(resnap(holed(), { ...rim, snap: undefined })).toBeNull();
  });

  it('makes the kept X square to a new Z', () => {
    const o = origin([50, 25, 10], [0, 0, 1], [1, 0, 1], { kind: 'planeCenter', body: 0 });
    expectV(resnap(holed(), o)!.x, [1, 0, 0]);
  });
});

it('builds its circles closed', () => {
  expect(circle([0, 0, 0], 1, 4, true)).toHaveLength(5);
});
