// Mending what keeps a mesh's holes from closing: edges of three or more triangles and windings that disagree.
import { describe, expect, it } from 'vitest';
import { fillHolesReport, holeCount } from './boundary';
import { mendTopology } from './mend';
import { flip, meshOf, meshStats, type Mesh } from './mesh';
import { cube, cubesOnAnEdge, signedVolume, tube } from './testMeshes';

/** The mesh with the given triangles turned over. */
function turned(mesh: Mesh, triangles: readonly number[]): Mesh {
  const indices = mesh.indices.slice();
  for (const t of triangles) [indices[t * 3 + 1], indices[t * 3 + 2]] = [indices[t * 3 + 2], indices[t * 3 + 1]];
  return { positions: mesh.positions.slice(), indices };
}

/** Every edge used by two triangles is run in opposite directions by them. */
function windingsAgree(mesh: Mesh): boolean {
  const seen = new Set<string>();
  for (let t = 0; t < mesh.indices.length; t += 3) {
    for (let k = 0; k < 3; k++) {
      const key = `${mesh.indices[t + k]},${mesh.indices[t + ((k + 1) % 3)]}`;
      if (seen.has(key)) return false;
      seen.add(key);
    }
  }
  return true;
}

// a fin standing on the edge 0–1 of a rhombus: that edge has three triangles
const fin = () => meshOf([0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0.5, 0, 1], [0, 1, 2, 1, 0, 3, 0, 1, 4]);

describe('mendTopology', () => {
  it.each<[string, Mesh, number]>([
    ['a cube with two triangles wound against their neighbours', turned(cube(), [3, 8]), 2],
    ['a cube wound inside out', flip(cube()), 12],
    ['a clean cube', cube(), 0],
  ])('turns %s to face outwards', (_label, mesh, count) => {
    const out = mendTopology(mesh);
    expect(out.turned).toBe(count);
    expect(out.split).toBe(0);
    expect(windingsAgree(out.mesh)).toBe(true);
    expect(signedVolume(out.mesh)).toBeCloseTo(1, 9);
    expect(meshStats(out.mesh)).toEqual(meshStats(mesh));
  });

  it('turns the minority of an open tube so both rims close and fill', () => {
    const wrong = turned(tube(12), [5]);
    expect(fillHolesReport(wrong).kinds.winding).toBeGreaterThan(0);
    const out = mendTopology(wrong);
    expect(out.turned).toBe(1);
    const filled = fillHolesReport(out.mesh);
    expect(filled).toMatchObject({ filled: 2, open: 0 });
    expect(holeCount(filled.mesh)).toBe(0);
  });

  it('splits an edge of three triangles where the rim runs into it, so every boundary closes', () => {
    const out = mendTopology(fin());
    expect(out.split).toBe(1);
    expect(out.crowded).toBe(0);
    const filled = fillHolesReport(out.mesh);
    expect(filled.open).toBe(0);
    expect(holeCount(filled.mesh)).toBe(0);
    // the triangles stay where they were: only vertices are copied
    expect(meshStats(out.mesh)).toEqual({ vertices: 7, triangles: 3 });
  });

  it('leaves a closed mesh whose two bodies touch along an edge closed', () => {
    const welded = cubesOnAnEdge();
    expect(holeCount(welded)).toBe(0);
    const out = mendTopology(welded);
    expect(out.split).toBe(0);
    expect(out.crowded).toBe(1);
    expect(holeCount(out.mesh)).toBe(0);
  });
});
