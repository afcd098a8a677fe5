// Counting a mesh's triangles and boundary loops.
import { describe, expect, it } from 'vitest';
import { holeCount, meshStats, type Mesh } from './ops';

const mesh = (positions: number[], indices: number[]): Mesh => ({
  positions: new Float32Array(positions),
  indices: new Uint32Array(indices),
});

/** An open tube of n sides: two rims, each a boundary loop. */
function tube(n: number): Mesh {
  const positions: number[] = [];
  const indices: number[] = [];
  for (let i = 0; i < n; i++) {
    const a = (2 * Math.PI * i) / n;
    positions.push(Math.cos(a), 0, Math.sin(a), Math.cos(a), 1, Math.sin(a));
    const j = (i + 1) % n;
    indices.push(2 * i, 2 * i + 1, 2 * j, 2 * j, 2 * i + 1, 2 * j + 1);
  }
  return mesh(positions, indices);
}

const cube = () =>
  mesh(
    [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1],
    [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7],
  );

describe('holeCount', () => {
  it.each<[string, Mesh, number]>([
    ['a closed cube', cube(), 0],
    [
      'a cube without its top',
      mesh([...cube().positions], [...cube().indices.slice(0, 6), ...cube().indices.slice(12)]),
      1,
    ],
    ['an open tube', tube(12), 2],
    ['a lone triangle', mesh([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2]), 1],
    ['two separate triangles', mesh([0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0], [0, 1, 2, 3, 4, 5]), 2],
    ['an empty mesh', mesh([], []), 0],
  ])('%s has %i boundary loops', (_what, m, loops) => {
    expect(holeCount(m)).toBe(loops);
  });
});

describe('meshStats', () => {
  it('counts vertices and triangles', () => {
    expect(meshStats(tube(12))).toEqual({ vertices: 24, triangles: 24 });
    expect(meshStats(cube())).toEqual({ vertices: 8, triangles: 12 });
  });
});
