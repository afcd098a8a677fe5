// The preview during a drag: recomputing only what moved vertices reach gives the very poles and mesh of a
// full recomputation by subdivision.
import { describe, expect, it } from 'vitest';
import { PRIM_DEFAULTS, primitive } from '../cage';
import { LivePreview } from './live';
import { planPatches, planPolesOf, polesOf } from './patches';
import { tessellate } from './tessellate';
import { cube, creasedCube, grid, refinedCube } from './testCages';
import type { CageData, Patches, V3 } from './types';

/** The patches of the whole cage subdivided, as the drag's preview computes them. */
function subdivided(cage: CageData): Patches {
  const plan = planPatches(cage)!;
  return { poles: polesOf(planPolesOf(plan, cage.verts)), face: plan.face };
}

/** A closed box of 3 a side with each quad split into two triangles, moved a little off its grid. */
function triangleBox(): CageData {
  const c = primitive({ ...PRIM_DEFAULTS.box, faces: [3, 3, 3] });
  return {
    verts: c.verts.map(([x, y, z], i) => [x + Math.sin(i), y + Math.cos(3 * i), z] as V3),
    faces: c.faces.flatMap(([a, b, d, e]) => [[a, b, d], [a, d, e]]), // prettier-ignore
  };
}

const fan: CageData = {
  verts: [[0, 0, 1], ...Array.from({ length: 10 }, (_, k) => [2 * Math.cos((k * Math.PI) / 5), 2 * Math.sin((k * Math.PI) / 5), 0] as V3)],
  faces: [[0, 1, 2, 3], [0, 3, 4, 5], [0, 5, 6, 7], [0, 7, 8, 9], [0, 9, 10, 1]],
}; // prettier-ignore

describe('LivePreview', () => {
  it.each([
    ['a refined box', refinedCube(1), [0, 13, 25], 2],
    ['a creased box', creasedCube(), [5, 1], 4],
    ['a regular open grid', grid(5, 4), [7, 0, 29], 8],
    ['a fan round an extraordinary vertex', fan, [0, 4], 4],
    // closed without creases: planned from the cage's own topology
    ['a cube', cube(), [6, 0], 2],
    ['a closed box of triangles', triangleBox(), [0, 1, 9, 30, 55], 2],
  ])('gives the poles and mesh of a full recompute after moves of %s', (_, cage, moves, res) => {
    const live = new LivePreview(cage, res);
    const verts = cage.verts.slice();
    let step = 0;
    for (const v of moves)
      for (const d of [
        [0.3, -0.2, 0.5],
        [1.1, 0.4, -0.7],
      ]) {
        verts[v] = [verts[v][0] + d[0] + step, verts[v][1] + d[1], verts[v][2] + d[2]];
        step += 0.01;
        const changed = live.move(verts, [v]);
        const full = subdivided({ ...cage, verts });
        expect(live.patches.poles).toEqual(full.poles);
        const t = tessellate(full, res);
        expect(live.tess.positions).toEqual(t.positions);
        expect(live.tess.normals).toEqual(t.normals);
        expect(changed.length).toBeGreaterThan(0);
      }
  });

  it('recomputes only a region of a large cage for one moved vertex', () => {
    const cage = refinedCube(3);
    const live = new LivePreview(cage, 2);
    const verts = cage.verts.slice();
    verts[10] = [verts[10][0] + 1, verts[10][1], verts[10][2]];
    const changed = live.move(verts, [10]);
    expect(live.patches.poles.length).toBe(6144);
    expect(changed.length).toBeLessThan(400);
    expect(live.patches.poles).toEqual(subdivided({ ...cage, verts }).poles);
  });
});
