// Counting a mesh's boundary loops and closing them.
import { describe, expect, it } from 'vitest';
import { fillHoles, fillHolesMessage, fillHolesReport, holeCount } from './boundary';
import { meshOf, meshStats, type Mesh } from './mesh';
import { cube, signedVolume, sphere, tube } from './testMeshes';

const openTop = () => meshOf([...cube().positions], [...cube().indices.slice(0, 6), ...cube().indices.slice(12)]);

describe('holeCount', () => {
  it.each<[string, Mesh, number]>([
    ['a closed cube', cube(), 0],
    ['a cube without its top', openTop(), 1],
    ['an open tube', tube(12), 2],
    ['a lone triangle', meshOf([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2]), 1],
    ['two separate triangles', meshOf([0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0], [0, 1, 2, 3, 4, 5]), 2],
    ['an empty mesh', meshOf([], []), 0],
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

/** Whether every triangle from index `from` on faces away from `inside` (its normal along centroid − inside). */
function facesOutwards(m: Mesh, from: number, inside: [number, number, number]): boolean {
  const p = m.positions;
  for (let t = from * 3; t < m.indices.length; t += 3) {
    const [a, b, c] = [0, 1, 2].map((k) => m.indices[t + k] * 3);
    const u = [p[b] - p[a], p[b + 1] - p[a + 1], p[b + 2] - p[a + 2]];
    const v = [p[c] - p[a], p[c + 1] - p[a + 1], p[c + 2] - p[a + 2]];
    const n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
    const out = [0, 1, 2].map((k) => (p[a + k] + p[b + k] + p[c + k]) / 3 - inside[k]);
    if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] <= 0) return false;
  }
  return true;
}

describe('fillHoles', () => {
  it('closes an open tube with a centre vertex and a fan per rim, facing outwards like the wall', () => {
    const open = tube(16, 5, 20);
    const filled = fillHoles(open);
    expect(meshStats(filled)).toEqual({ vertices: 34, triangles: 64 });
    expect(holeCount(filled)).toBe(0);
    expect(signedVolume(filled)).toBeGreaterThan(0);
    expect(facesOutwards(filled, 32, [0, 10, 0])).toBe(true);
  });

  it.each<[string, Mesh, number, [number, number, number]]>([
    ['a cube without its top', openTop(), 4, [0.5, 0.5, 0.5]],
    [
      'a sphere with a cap cut away',
      meshOf(sphere(10, 12, 8).positions, sphere(10, 12, 8).indices.slice(36)),
      12,
      [0, 0, 0],
    ],
  ])('closes %s with a fan facing outwards', (_what, m, rim, inside) => {
    const report = fillHolesReport(m);
    expect(report).toMatchObject({ filled: 1, open: 0 });
    expect(meshStats(report.mesh).triangles).toBe(meshStats(m).triangles + rim);
    expect(holeCount(report.mesh)).toBe(0);
    expect(signedVolume(report.mesh)).toBeGreaterThan(0);
    expect(facesOutwards(report.mesh, meshStats(m).triangles, inside)).toBe(true);
  });

  it.each<[number, number, number]>([
    [5000, 2, 0],
    [16, 2, 0],
    [15, 0, 2],
  ])('with at most %i edges fills %i rims of 16 and leaves %i open', (maxEdges, filled, open) => {
    const report = fillHolesReport(tube(16), maxEdges);
    expect(report).toMatchObject({ filled, open });
    expect(holeCount(report.mesh)).toBe(open);
  });
});

/** A sphere with two of the triangles round one vertex taken out, sharing only that vertex. */
function touchingHoles(): Mesh {
  const ball = sphere(10, 12, 8);
  const idx = [...ball.indices];
  const around = (v: number) =>
    [...Array(idx.length / 3).keys()].filter((t) => idx.slice(3 * t, 3 * t + 3).includes(v));
  const corners = (t: number) => idx.slice(3 * t, 3 * t + 3);
  for (let v = 0; ; v++) {
    const ts = around(v);
    for (const a of ts)
      for (const b of ts) {
        const shared = corners(a).filter((c) => corners(b).includes(c));
        if (a < b && shared.length === 1) {
          return meshOf(
            ball.positions,
            idx.filter((_, i) => Math.floor(i / 3) !== a && Math.floor(i / 3) !== b),
          );
        }
      }
  }
}

describe('fillHoles where holes touch or a boundary does not close', () => {
  it('closes two holes that touch at one vertex as two loops, each fan facing outwards', () => {
    const m = touchingHoles();
    expect(holeCount(m)).toBe(2);
    const report = fillHolesReport(m);
    expect(report).toMatchObject({ filled: 2, open: 0 });
    expect(holeCount(report.mesh)).toBe(0);
    expect(meshStats(report.mesh).triangles).toBe(meshStats(m).triangles + 6);
    expect(facesOutwards(report.mesh, meshStats(m).triangles, [0, 0, 0])).toBe(true);
  });

  it('splits two triangles touching at a vertex into their own rims, as it does lone triangles', () => {
    const bowTie = meshOf([0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0], [0, 1, 2, 0, 3, 4]);
    expect(holeCount(bowTie)).toBe(2);
    expect(fillHolesReport(bowTie)).toMatchObject({ filled: 2, open: 0 });
  });

  it('leaves a boundary that does not come back to its start open and counts it, rather than fanning it', () => {
    // two triangles on one edge wound the same way along it: their rims run into each other
    const crossed = meshOf([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0], [0, 1, 2, 0, 1, 3]);
    const report = fillHolesReport(crossed);
    expect(report).toMatchObject({ filled: 0, open: 2, kinds: { tooLarge: 0, nonManifold: 0, winding: 2 } });
    expect([...report.mesh.indices]).toEqual([...crossed.indices]);
  });

  it('tells a boundary stopped by an edge of three triangles from one too large to fill', () => {
    // a fin on the edge 0–1 of a rhombus: the edge has three triangles
    const fin = meshOf([0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0.5, 0, 1], [0, 1, 2, 1, 0, 3, 0, 1, 4]);
    expect(fillHolesReport(fin)).toMatchObject({ filled: 1, open: 1, kinds: { nonManifold: 1, winding: 0 } });
    expect(fillHolesReport(tube(12), 11)).toMatchObject({ filled: 0, open: 2, kinds: { tooLarge: 2 } });
  });
});

describe('fillHolesMessage', () => {
  it.each<[number, [number, number, number], string]>([
    [3, [0, 0, 0], 'Filled 3 hole(s)'],
    [0, [0, 0, 0], 'Filled 0 hole(s)'],
    [1, [2, 0, 0], 'Filled 1 hole(s), 2 left open (2 too large to fill)'],
    [1234, [0, 0, 0], 'Filled 1,234 hole(s)'],
    [
      32,
      [2, 20, 8],
      'Filled 32 hole(s), 30 left open (2 too large to fill, 20 at non-manifold edges, 8 where neighbouring triangles are wound against each other) - use Repair, then Fill Holes again',
    ],
    [0, [0, 1, 0], 'Filled 0 hole(s), 1 left open (1 at non-manifold edges) - use Repair, then Fill Holes again'],
  ])('counts the holes filled first, then those left open by kind (%i filled, %j open)', (filled, open, text) => {
    const [tooLarge, nonManifold, winding] = open;
    const kinds = { tooLarge, nonManifold, winding };
    expect(
      fillHolesMessage({ filled, open: tooLarge + nonManifold + winding, kinds }, (n) => n.toLocaleString('en-US')),
    ).toBe(text);
  });
});

/**
 * The unit cube with its top in two halves along x = 0.5 whose seam was divided at different places: the left
 * half's side at y = 1/3 and 2/3, the right half's at y = 1/2, or (with `sameSplit`) at 1/3 and 2/3 too but on
 * vertices of its own, as Repair leaves them where it split an edge of more than two triangles. The seam is a
 * crack: a boundary loop without width.
 */
function crackedCube(sameSplit = false): Mesh {
  const corners = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1];
  // 8 and 9 end the seam; 10, 11 divide the left side; 12 (or 13, 14) the right side
  const seam = [0.5, 0, 1, 0.5, 1, 1, 0.5, 1 / 3, 1, 0.5, 2 / 3, 1, 0.5, 0.5, 1, 0.5, 1 / 3, 1, 0.5, 2 / 3, 1];
  const sides = [
    [0, 2, 1, 0, 3, 2], // bottom
    [0, 4, 7, 0, 7, 3], // x = 0
    [1, 2, 6, 1, 6, 5], // x = 1
    [0, 1, 5, 0, 5, 8, 0, 8, 4], // y = 0, through the seam's end 8
    [2, 3, 7, 2, 7, 9, 2, 9, 6], // y = 1, through 9
    [4, 8, 10, 4, 10, 11, 4, 11, 9, 4, 9, 7], // the top's left half
  ].flat();
  const right = sameSplit ? [5, 6, 9, 5, 9, 14, 5, 14, 13, 5, 13, 8] : [8, 5, 12, 5, 6, 12, 6, 9, 12];
  return meshOf([...corners, ...seam], [...sides, ...right]);
}

/** How many edges have one triangle, two running them opposite ways, or anything else. */
function edgeUses(m: Mesh): { open: number; paired: number; other: number } {
  const uses = new Map<string, number[]>();
  for (let t = 0; t < m.indices.length; t += 3) {
    for (let k = 0; k < 3; k++) {
      const [a, b] = [m.indices[t + k], m.indices[t + ((k + 1) % 3)]];
      const key = `${Math.min(a, b)},${Math.max(a, b)}`;
      uses.set(key, [...(uses.get(key) ?? []), a < b ? 1 : -1]);
    }
  }
  const count = { open: 0, paired: 0, other: 0 };
  for (const u of uses.values()) {
    if (u.length === 1) count.open++;
    else if (u.length === 2 && u[0] + u[1] === 0) count.paired++;
    else count.other++;
  }
  return count;
}

/** The smallest ratio of a triangle's area to its longest side squared. */
function leanest(m: Mesh): number {
  let least = Infinity;
  for (let t = 0; t < m.indices.length; t += 3) {
    const [a, b, c] = [0, 1, 2].map((k) => [...m.positions.subarray(m.indices[t + k] * 3, m.indices[t + k] * 3 + 3)]);
    const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
    const area = Math.hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]) / 2;
    const longest = Math.max(Math.hypot(...u), Math.hypot(...v), Math.hypot(b[0] - c[0], b[1] - c[1], b[2] - c[2]));
    least = Math.min(least, area / longest ** 2);
  }
  return least;
}

describe('fillHoles on a crack', () => {
  // Mended fault: a crack was filled with a fan of triangles without area (Repair's splits left several in
  // video_part.stl), and Mesh to Solid could not make faces of them.
  it.each<[string, boolean, number]>([
    ['rims divided at different places', false, 3],
    ['rims divided at the same places on vertices of their own', true, 0],
  ])('zips a crack with %s shut instead of fanning it', (_what, sameSplit, splits) => {
    const cracked = crackedCube(sameSplit);
    expect(holeCount(cracked)).toBe(1);
    const report = fillHolesReport(cracked);
    expect(report).toMatchObject({ filled: 1, open: 0 });
    expect(holeCount(report.mesh)).toBe(0);
    expect(edgeUses(report.mesh)).toMatchObject({ open: 0, other: 0 });
    expect(meshStats(report.mesh).triangles).toBe(meshStats(cracked).triangles + splits);
    expect(leanest(report.mesh)).toBeGreaterThan(0.05);
    expect(signedVolume(report.mesh)).toBeCloseTo(1, 6);
  });
});
