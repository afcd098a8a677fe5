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
    expect(centresWithNames(hole, positions)).toEqual({ positions, positionNames: names });
  });

  it('gives a hole without names none', () => {
    expect(
      centresWithNames({ positions: hole.positions }, [...hole.positions, [1, 1, 1]]).positionNames,
    ).toBeUndefined();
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
    ['a hole with a name too many', hole(['a', 'b']), 'hole centre names that are not one text per centre'],
    ['a hole with a name that is not a text', hole([null]), 'hole centre names that are not one text per centre'],
    ['a damaged list, left to the kernel', fillet('edges'), null],
  ])('%s: %s', (_n, f, fault) => {
    expect(pickNamesFault(f)).toBe(fault);
  });
});
