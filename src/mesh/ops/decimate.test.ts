// Reduction with meshoptimizer's simplifier: fewer triangles, the rim of an open scan untouched, a closed
// mesh (also OpenCASCADE's sample scans, repaired and filled) still closed.
import { existsSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { fillHoles, holeCount } from './boundary';
import { decimate } from './decimate';
import { mendTopology } from './mend';
import { meshOf, meshStats, type Mesh } from './mesh';
import { repair } from './repair';
import { boxesOnAnEdge, sphere, wavySheet } from './testMeshes';
import { readMeshFile } from '../import/read';

const key = (p: ArrayLike<number>, v: number) => `${p[v * 3]},${p[v * 3 + 1]},${p[v * 3 + 2]}`;

/** The positions of the vertices on the sheet's rim. */
function rim(m: Mesh, n: number): string[] {
  const out: string[] = [];
  for (let j = 0; j <= n; j++) {
    for (let i = 0; i <= n; i++)
      if (i === 0 || j === 0 || i === n || j === n) out.push(key(m.positions, j * (n + 1) + i));
  }
  return out;
}

/** The edges not run once each way: open, of three or more triangles, or between neighbours wound apart. */
function unsoundEdges(m: Mesh): number {
  const runs = new Map<string, number>();
  for (let t = 0; t < m.indices.length; t += 3) {
    for (let k = 0; k < 3; k++) {
      const [a, b] = [m.indices[t + k], m.indices[t + ((k + 1) % 3)]];
      const key = a < b ? `${a},${b}` : `${b},${a}`;
      runs.set(key, (runs.get(key) ?? 0) + (a < b ? 1 : 1000));
    }
  }
  return [...runs.values()].filter((r) => r !== 1001).length;
}

/**
 * The vertices where two or more fans of triangles meet (a pinched vertex): each vertex's triangles joined through
 * the edges out of it that two of them share.
 */
function pinchedVertices(m: Mesh): number[] {
  const spokes = new Map<number, [number, number][]>();
  for (let t = 0; t < m.indices.length; t += 3) {
    for (let k = 0; k < 3; k++) {
      const v = m.indices[t + k];
      const list = spokes.get(v) ?? [];
      list.push([m.indices[t + ((k + 1) % 3)], m.indices[t + ((k + 2) % 3)]]);
      spokes.set(v, list);
    }
  }
  const pinched: number[] = [];
  for (const [v, fans] of spokes) {
    // grow one fan from the first triangle across shared spokes; anything left over is a second fan
    const reached = new Set<number>([fans[0][0], fans[0][1]]);
    const left = new Set(fans.slice(1));
    for (let grown = true; grown;) {
      grown = false;
      for (const f of left) {
        if (!reached.has(f[0]) && !reached.has(f[1])) continue;
        reached.add(f[0]).add(f[1]);
        left.delete(f);
        grown = true;
      }
    }
    if (left.size) pinched.push(v);
  }
  return pinched;
}

describe('decimate', () => {
  it.each([0.5, 0.2])('with ratio %f never touches the border vertices of an open scan', async (ratio) => {
    const sheet = wavySheet(40);
    const reduced = await decimate(sheet, ratio);
    const kept = new Set(Array.from({ length: reduced.positions.length / 3 }, (_, v) => key(reduced.positions, v)));
    for (const p of rim(sheet, 40)) expect(kept.has(p)).toBe(true);
    expect(meshStats(reduced).triangles).toBeLessThan(meshStats(sheet).triangles * (ratio + 0.1));
    expect(holeCount(reduced)).toBe(1);
  });

  it.each<[string, Mesh, number]>([
    ['a sphere', sphere(20, 64, 33), 0.1],
    ['a sphere to nearly nothing', sphere(20, 64, 33), 0],
  ])('reduces %s and keeps it closed and compact', async (_what, m, ratio) => {
    const reduced = await decimate(m, ratio);
    const { vertices, triangles } = meshStats(reduced);
    expect(triangles).toBeLessThan(meshStats(m).triangles * (ratio + 0.05));
    expect(triangles).toBeGreaterThan(0);
    expect(holeCount(reduced)).toBe(0);
    expect(unsoundEdges(reduced)).toBe(0);
    expect(new Set(reduced.indices).size).toBe(vertices);
  });

  it.each([0.5, 0.2])(
    'Reduce opens a closed mesh: two closed boxes on one edge stay closed at ratio %f, every edge between two triangles',
    async (ratio) => {
      // the simplifier joins the boxes' copies of the shared edge by position, and left alone it gives edges of
      // four triangles there
      const boxes = boxesOnAnEdge();
      expect(unsoundEdges(boxes)).toBe(0);
      const reduced = await decimate(boxes, ratio);
      expect(unsoundEdges(reduced)).toBe(0);
      expect(holeCount(reduced)).toBe(0);
      expect(meshStats(reduced).triangles).toBeLessThan(meshStats(boxes).triangles * (ratio + 0.05));
    },
  );

  it('keeps more than the target when the error bound comes first', async () => {
    // a sharp saw-tooth sheet cannot lose much without moving more than 5 % of its size
    const n = 20;
    const sheet = wavySheet(n);
    const saw = meshOf(
      sheet.positions.map((v, i) => (i % 3 === 1 ? (Math.floor(i / 3) % 2) * 30 : v)),
      sheet.indices,
    );
    const reduced = await decimate(saw, 0.01);
    expect(meshStats(reduced).triangles).toBeGreaterThan(4 * 0.01 * meshStats(saw).triangles);
  });

  it('leaves an empty mesh empty', async () => {
    expect(meshStats(await decimate(meshOf([], []), 0.5))).toEqual({ vertices: 0, triangles: 0 });
  });
});

// OpenCASCADE's sample scans (Debian's occt-misc), brought to a closed mesh as Repair and Fill Holes do: the part
// that the simplifier left with eight holes, and the one where it joined a third and fourth triangle to an edge
const SAMPLES = '/usr/share/opencascade/data/stl';
describe.skipIf(!existsSync(`${SAMPLES}/video_part.stl`))('Reduce of a closed sample scan', () => {
  it.each(['video_part.stl', 'TR12J_OCC64K.stl'])(
    'keeps the repaired and filled %s closed when reduced to half',
    async (name) => {
      const read = await readMeshFile(name, new Uint8Array(readFileSync(`${SAMPLES}/${name}`)));
      const closed = fillHoles(mendTopology(repair(read)).mesh);
      expect(unsoundEdges(closed)).toBe(0);
      const reduced = await decimate(closed, 0.5);
      expect(holeCount(reduced)).toBe(0);
      expect(unsoundEdges(reduced)).toBe(0);
      expect(meshStats(reduced).triangles).toBeLessThanOrEqual(Math.ceil(meshStats(closed).triangles * 0.51));
    },
    60_000,
  );

  it('Reduce pinches a vertex: TR12J_OCC.stl repaired, filled and reduced to a tenth has no vertex between two fans', async () => {
    // the simplifier alone leaves three vertices there each carrying two fans, with every edge still sound
    const name = 'TR12J_OCC.stl';
    const read = await readMeshFile(name, new Uint8Array(readFileSync(`${SAMPLES}/${name}`)));
    const closed = fillHoles(mendTopology(repair(read)).mesh);
    expect(pinchedVertices(closed)).toEqual([]);
    const reduced = await decimate(closed, 0.1);
    expect(pinchedVertices(reduced)).toEqual([]);
    expect(unsoundEdges(reduced)).toBe(0);
    expect(holeCount(reduced)).toBe(0);
    expect(meshStats(reduced).triangles).toBeLessThanOrEqual(Math.ceil(meshStats(closed).triangles * 0.11));
  }, 60_000);
});
