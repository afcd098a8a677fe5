import { describe, expect, it } from 'vitest';
import { Vector3 } from 'three';
import type { Motion, PlaneDef } from '../model/types';
import { SketchBuilder } from '../sketch/builder';
import { poseAt } from '../sketch/drive';
import { solve } from '../sketch/solver';
import { planeFrame, planePoint } from './geom/planeFrame';
import { bodyMatrices, linkOf, relinkBody } from './drivePose';

/** A crank of length 10 about a fixed pivot at (5, 0), driven by its angle, with a slider point on it. */
function crank() {
  const b = new SketchBuilder();
  const A = b.point(5, 0, true);
  const B = b.point(15, 0);
  const l = b.line(A, B);
  b.con('distance', [l], { value: 10 });
  const angle = b.con('angle', [l], { value: 0, s: 1 });
  return { sk: solve(b.sk).sketch, A, B, l, angle };
}

const plane: PlaneDef = { origin: [1, 2, 3], xDir: [0, 0, 1], normal: [1, 0, 0] };
const f = planeFrame(plane);
const world = (x: number, y: number) => new Vector3(...planePoint(f, x, y));

describe("the model drive's body matrices", () => {
  const m = crank();
  const pose = poseAt(m.sk, m.angle, 90)!;
  const motion: Motion = {
    sketch: 's1',
    links: [
      { body: 1, key: 'arm', ref: m.l, kind: 'line' },
      { body: 0, key: 'slide', ref: m.B, kind: 'point' },
    ],
  };

  it('turns a body linked to a line with it and shifts one linked to a point', () => {
    const mats = bodyMatrices(motion, 's1', plane, m.sk, pose, [{ key: 'slide' }, { key: 'arm' }, { key: 'base' }]);
    expect(mats[2]).toBeNull();
    // the crank's far end goes from (15, 0) to (5, 10) in the sketch plane
    const tip = world(15, 0).applyMatrix4(mats[1]!);
    expect(tip.distanceTo(world(5, 10))).toBeLessThan(1e-6);
    const pivot = world(5, 0).applyMatrix4(mats[1]!);
    expect(pivot.distanceTo(world(5, 0))).toBeLessThan(1e-6);
    // the point link only shifts: a point beside it keeps its offset
    const beside = world(16, 1).applyMatrix4(mats[0]!);
    expect(beside.distanceTo(world(6, 11))).toBeLessThan(1e-6);
  });

  it('follows the bodies by their keys after bodies were added or removed before them', () => {
    const added = bodyMatrices(motion, 's1', plane, m.sk, pose, [{ key: 'new' }, { key: 'slide' }, { key: 'arm' }]);
    expect(added[0]).toBeNull();
    expect(world(15, 0).applyMatrix4(added[2]!).distanceTo(world(5, 10))).toBeLessThan(1e-6);
    expect(added[1]).not.toBeNull();
    const removed = bodyMatrices(motion, 's1', plane, m.sk, pose, [{ key: 'arm' }]);
    expect(world(15, 0).applyMatrix4(removed[0]!).distanceTo(world(5, 10))).toBeLessThan(1e-6);
    // a link whose body is gone moves nothing
    expect(bodyMatrices(motion, 's1', plane, m.sk, pose, [{ key: 'x' }, { key: 'y' }])).toEqual([null, null]);
  });

  it('reads links saved without a key by their body position, and nothing for another sketch', () => {
    const old: Motion = { sketch: 's1', links: [{ body: 1, ref: m.l, kind: 'line' }] };
    const mats = bodyMatrices(old, 's1', plane, m.sk, pose, [{ key: 'a' }, { key: 'b' }]);
    expect(mats[0]).toBeNull();
    expect(mats[1]).not.toBeNull();
    expect(bodyMatrices(old, 's2', plane, m.sk, pose, [{ key: 'a' }, { key: 'b' }])).toEqual([null, null]);
    expect(bodyMatrices(old, 's1', plane, m.sk, null, [{ key: 'a' }, { key: 'b' }])).toEqual([null, null]);
  });

  it('relinking replaces one body’s link, stores its key, and Fixed removes it', () => {
    const bodies = [{ key: 'new' }, { key: 'slide' }, { key: 'arm' }];
    const next = relinkBody(motion, 's1', 2, { ref: m.B, kind: 'point' }, bodies);
    expect(next.links).toEqual([
      { body: 0, key: 'slide', ref: m.B, kind: 'point' },
      { body: 2, key: 'arm', ref: m.B, kind: 'point' },
    ]);
    expect(linkOf(next, 's1', 2, bodies)).toMatchObject({ kind: 'point' });
    expect(relinkBody(next, 's1', 1, null, bodies).links).toEqual([{ body: 2, key: 'arm', ref: m.B, kind: 'point' }]);
    // choosing a dimension of another sketch starts a new motion
    expect(relinkBody(next, 's9', 0, { ref: 'l', kind: 'line' }, bodies)).toEqual({
      sketch: 's9',
      links: [{ body: 0, key: 'new', ref: 'l', kind: 'line' }],
    });
  });
});
