import { describe, expect, it } from 'vitest';
import type { Feature } from '../../model/types';
import { boxMesh } from './meshFixture';
import { refItems } from './refItems';

const axis = { id: 'a1', name: 'A', type: 'workAxis', origin: [0, 0, 0], dir: [0, 1, 0] } as Feature;
const point = { id: 'p1', name: 'P', type: 'workPoint', point: [1, 2, 3] } as Feature;
const ucs = { id: 'u1', name: 'U', type: 'ucs', origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0] } as Feature;
const k3 = {
  id: 'k1',
  name: 'K',
  type: 'sketch3d',
  points: [
    [0, 0, 0],
    [5, 0, 0],
  ],
} as Feature;
const thread = (modeled: boolean, radius = 4) =>
  ({
    id: 't1',
    name: 'T',
    type: 'thread',
    body: 0,
    origin: [0, 0, 0],
    axis: [0, 0, 1],
    radius,
    length: 10,
    modeled,
  }) as Feature;
const tapped = (extra: Record<string, unknown>) =>
  ({
    id: 'h1',
    name: 'H',
    type: 'hole',
    body: 0,
    positions: [[5, 10, 5]],
    normal: [0, 1, 0],
    diameter: 6.8,
    depth: 6,
    through: false,
    tap: { standard: 'iso', size: 'M8', series: 'Coarse', cls: '6H', designation: 'M8x1.25-6H', pitch: 1.25, major: 8 },
    ...extra,
  }) as unknown as Feature;

describe('reference geometry', () => {
  it('draws work features, 3D sketches and cosmetic threads, and leaves out the hidden, suppressed and edited', () => {
    const items = refItems(
      [
        axis,
        point,
        ucs,
        k3,
        thread(false),
        { ...point, id: 'p2', hidden: true } as Feature,
        { ...axis, id: 'a2', suppressed: true },
      ],
      null,
      'u1',
    );
    expect(items.map((i) => [i.kind, i.id])).toEqual([
      ['axis', 'a1'],
      ['point', 'p1'],
      ['poly', 'k1'],
      ['thread', 't1'],
    ]);
    expect(items[3]).toMatchObject({ r: 4, len: 10, d: [0, 0, 1] });
  });

  it('draws no thread that is modelled or has no radius, and marks the draft and the path of a sweep', () => {
    expect(refItems([thread(true), thread(false, 0)], null, null)).toEqual([]);
    expect(refItems([axis], axis, 'a1')).toEqual([{ kind: 'axis', o: [0, 0, 0], d: [0, 1, 0], id: 'a1', sel: true }]);
    const sweep = { id: 'w', name: 'W', type: 'sweep', path: { sketch: 'k1', geom: [] } } as unknown as Feature;
    expect(refItems([k3], sweep, null)[0].sel).toBe(true);
  });

  it('draws a tapped hole’s thread down into the body: its tap length, else the depth, else through the box', () => {
    const box = [boxMesh()];
    const at = (extra: Record<string, unknown>) => refItems([tapped(extra)], null, null, box)[0];
    expect(at({})).toMatchObject({ kind: 'thread', o: [5, 10, 5], d: [0, -1, 0], r: 4, len: 6 });
    expect(at({ tap: { ...(tapped({}) as unknown as { tap: object }).tap, length: 4 } }).len).toBe(4);
    expect(at({ through: true }).len).toBeCloseTo(10, 9);
    expect(refItems([tapped({ tap: { major: 8, modeled: true } })], null, null, box)).toEqual([]);
  });
});
