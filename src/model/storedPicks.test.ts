import { describe, expect, it } from 'vitest';
import { centresWithNames, pickNamesFault, subRefsOf, withSubRefs } from './storedPicks';
import type { Feature, V3 } from './types';

describe('centresWithNames', () => {
  const hole = {
    positions: [
      [0, 0, 10],
      [5, 0, 10],
    ] as V3[],
    positionNames: ['e1:end', 'e2:end'],
  };

  it.each<[string, V3[], string[] | undefined]>([
    ['a centre added keeps the others their names', [...hole.positions, [9, 9, 10]], ['e1:end', 'e2:end', '']],
    ['the list cleared drops the names', [], undefined],
    ['starting over with another centre drops them', [[3, 3, 10]], undefined],
    ['a centre moved at its place loses its name', [hole.positions[0], [6, 0, 10]], ['e1:end', '']],
    ['the centres in another order keep no name', [hole.positions[1], hole.positions[0]], undefined],
  ])('%s', (_n, positions, names) => {
    const got = centresWithNames(hole, positions);
    expect({ positions: got.positions, positionNames: got.positionNames }).toEqual({ positions, positionNames: names });
  });

  it('gives a hole without names none', () => {
    expect(
      centresWithNames({ positions: hole.positions }, [...hole.positions, [1, 1, 1]]).positionNames,
    ).toBeUndefined();
  });

  // Each centre keeps the id it was given while it stays in the list, whatever its place: the hole's faces at it
  // are named by the id, so a pick on them stays on that hole when another centre goes.
  describe('ids', () => {
    const idOf = (() => {
      let n = 0;
      return (prefix: string) => `${prefix}${++n}`;
    })();
    const three = {
      positions: [
        [15, 15, 10],
        [40, 15, 10],
        [65, 15, 10],
      ] as V3[],
      positionIds: ['k1', 'k2', 'k3'],
    };

    it.each<[string, V3[], string[] | undefined]>([
      ['the first centre removed', [three.positions[1], three.positions[2]], ['k2', 'k3']],
      ['the first two swapped', [three.positions[1], three.positions[0], three.positions[2]], ['k2', 'k1', 'k3']],
      ['a centre added', [...three.positions, [90, 15, 10]], ['k1', 'k2', 'k3', 'new']],
      ['a centre moved', [three.positions[0], [41, 15, 10], three.positions[2]], ['k1', 'new', 'k3']],
      ['the list cleared', [], undefined],
    ])('%s', (_n, positions, ids) => {
      const got = centresWithNames(three, positions, () => 'new');
      expect(got.positionIds).toEqual(ids);
    });

    it('gives two centres at one point two ids', () => {
      const twice = { positions: [three.positions[0], three.positions[0]], positionIds: ['k1', 'k2'] };
      expect(centresWithNames(twice, [...twice.positions], () => 'new').positionIds).toEqual(['k1', 'k2']);
      expect(centresWithNames(twice, [twice.positions[0]], () => 'new').positionIds).toEqual(['k1']);
    });

    it('gives the centres of a hole from a file without ids new ones, all different', () => {
      const got = centresWithNames({ positions: three.positions }, [...three.positions], idOf);
      expect(got.positionIds).toHaveLength(3);
      expect(new Set(got.positionIds).size).toBe(3);
    });
  });
});

describe('the picks a feature keeps', () => {
  const edge = { body: 0, p: [1, 2, 3] as V3, name: 'e1:side:c1' };

  it.each<[string, Feature, unknown]>([
    ['a fillet its edges', { id: 'a', name: 'a', type: 'fillet', edges: [edge], radius: 1 }, [edge]],
    ['a delete-face its faces', { id: 'a', name: 'a', type: 'deleteFace', faces: [edge] }, [edge]],
    ['a flange its edge', { id: 'a', name: 'a', type: 'smFlange', edge, angle: 90, length: 10 }, [edge]],
    [
      'a flange waiting for its edge none',
      { id: 'a', name: 'a', type: 'smFlange', edge: null, angle: 90, length: 10 },
      [],
    ],
    ['a work point no list', { id: 'a', name: 'a', type: 'workPoint', point: [0, 0, 0] }, null],
  ])('of %s', (_n, f, refs) => {
    expect(subRefsOf(f)).toEqual(refs);
  });

  it("replaces a flange's edge and a shell's faces", () => {
    const moved = { ...edge, p: [4, 5, 6] as V3 };
    const flange = { id: 'a', name: 'a', type: 'smFlange', edge, angle: 90, length: 10 } as Feature;
    const shell = { id: 'b', name: 'b', type: 'shell', faces: [edge], thickness: 1 } as Feature;
    expect(withSubRefs(flange, [moved])).toEqual({ ...flange, edge: moved });
    expect(withSubRefs(shell, [moved, edge])).toEqual({ ...shell, faces: [moved, edge] });
  });
});

describe('pickNamesFault', () => {
  const fillet = (edges: unknown) => ({ id: 'a', name: 'a', type: 'fillet', edges, radius: 1 }) as Feature;
  const hole = (positionNames: unknown) =>
    ({ id: 'h', name: 'h', type: 'hole', positions: [[0, 0, 0]], positionNames }) as unknown as Feature;
  const src = (extra: object) => ({ el: 'edge', body: 0, p: [0, 0, 0], ...extra });
  const workPlane = (base: object | undefined, hinge: object | undefined) =>
    ({
      id: 'w',
      name: 'w',
      type: 'workPlane',
      ...(base ? { baseSrc: src(base) } : {}),
      ...(hinge ? { axisSrc: src(hinge) } : {}),
    }) as unknown as Feature;
  const workAxis = (refs: unknown) => ({ id: 'x', name: 'x', type: 'workAxis', refs }) as unknown as Feature;
  const sketch = (entities: unknown) =>
    ({ id: 's', name: 's', type: 'sketch', sketch: { points: [], entities, constraints: [] } }) as unknown as Feature;

  it.each<[string, Feature, string | null]>([
    ['picks without names', fillet([{ body: 0, p: [0, 0, 0] }]), null],
    ['picks with names', fillet([{ body: 0, p: [0, 0, 0], name: 'e1:end' }]), null],
    ['a hole with one name per centre', hole(['']), null],
    ['a hole without names', hole(undefined), null],
    [
      'a name that is a number',
      fillet([{ body: 0, p: [0, 0, 0], name: 7 }]),
      'a picked element whose name is not a text',
    ],
    ["picks with their bodies' keys", fillet([{ body: 0, bodyKey: 'e1', p: [0, 0, 0] }]), null],
    [
      "a body's key that is a number",
      fillet([{ body: 0, bodyKey: 1, p: [0, 0, 0] }]),
      "a picked element whose body's key is not a text",
    ],
    ['a hole with a name too many', hole(['a', 'b']), 'hole centre names that are not one text per centre'],
    ['a hole with a name that is not a text', hole([null]), 'hole centre names that are not one text per centre'],
    ['a damaged list, left to the kernel', fillet('edges'), null],
    ['a work plane with named picks', workPlane({ name: 'e1:top' }, { name: 'e1:side' }), null],
    ['a work plane without picks', workPlane(undefined, undefined), null],
    [
      'a work plane base named by a number',
      workPlane({ name: 5 }, undefined),
      'a picked element whose name is not a text',
    ],
    [
      'a work plane hinge named by null',
      workPlane(undefined, { name: null }),
      'a picked element whose name is not a text',
    ],
    ['a work axis with a named reference', workAxis([{ kind: 'point' }, { kind: 'line', src: { name: 'e1' } }]), null],
    [
      'a work axis reference named by a list',
      workAxis([{ kind: 'line', src: { name: [] } }]),
      'a picked element whose name is not a text',
    ],
    ['a work axis whose references are damaged, left to the kernel', workAxis('refs'), null],
    ['a sketch with a named projection', sketch([{ kind: 'line' }, { kind: 'line', srcM: { name: 'e1:edge' } }]), null],
    [
      'a projection named by a number',
      sketch([{ kind: 'point', srcM: { name: 7 } }]),
      'a picked element whose name is not a text',
    ],
    ['a sketch whose entities are damaged, left to the kernel', sketch('entities'), null],
    ['a hole with one id per centre', { ...hole(undefined), positionIds: ['k1'] } as Feature, null],
    [
      'a hole with an id too many',
      { ...hole(undefined), positionIds: ['k1', 'k2'] } as Feature,
      'hole centre ids that are not one text per centre',
    ],
    [
      'a hole with an id that is not a text',
      { ...hole(undefined), positionIds: [3] } as unknown as Feature,
      'hole centre ids that are not one text per centre',
    ],
  ])('%s: %s', (_n, f, fault) => {
    expect(pickNamesFault(f)).toBe(fault);
  });
});
