// The mesh tools' tool-tip scenes: one per mesh picture key, and each shows what its operation does.
import { describe, expect, it } from 'vitest';
import { MESH_TIP_IMAGES, MESH_TOOLS } from '../../src/mesh/tips';
import { bbox, holeCount, meshStats, type Mesh } from '../../src/mesh/ops';
import { meshTips } from './meshTips';

const tips = await meshTips();
const scene = (key: string) => tips.find((t) => t.key === MESH_TOOLS[key as keyof typeof MESH_TOOLS].key)!.scans;
const triangles = (ms: Mesh[]) => ms.reduce((n, m) => n + meshStats(m).triangles, 0);

describe('mesh tool-tip scenes', () => {
  it('name each mesh picture key once, all before-and-after scenes of meshes alone', () => {
    expect(tips.map((t) => t.key).sort()).toEqual(Object.keys(MESH_TIP_IMAGES).sort());
    for (const t of tips) {
      expect(MESH_TIP_IMAGES[t.key], t.key).toBe('ab');
      expect([...t.before, ...t.added], t.key).toEqual([]);
      expect(t.scans.before.length, t.key).toBeGreaterThan(0);
      expect(t.scans.after.length, t.key).toBeGreaterThan(0);
    }
  });

  it.each(tips.map((t) => [t.key, t.scans] as const))('%s: whole triangles of existing vertices', (_, s) => {
    for (const m of [...s.before, ...s.after]) {
      expect(m.indices.length % 3).toBe(0);
      expect(Math.max(...m.indices)).toBeLessThan(m.positions.length / 3);
    }
  });

  it('Repair drops the loose flakes, Fill Holes closes every hole, Reduce keeps far fewer triangles', () => {
    const repairs = scene('mesh.repair');
    expect(triangles(repairs.after)).toBeLessThan(triangles(repairs.before));
    expect(triangles(repairs.after)).toBeGreaterThan(0.9 * triangles(repairs.before));
    const fills = scene('mesh.fillHoles');
    expect(holeCount(fills.before[0])).toBeGreaterThanOrEqual(2);
    expect(holeCount(fills.after[0])).toBe(0);
    const reduces = scene('mesh.reduce');
    expect(triangles(reduces.after)).toBeLessThan(0.2 * triangles(reduces.before));
  });

  it('Plane Cut keeps one side of the plane, Mirror Copy adds the mirror image, Scale grows the box', () => {
    const cuts = scene('mesh.planeCut');
    expect(bbox(cuts.after[0])[1]).toBeGreaterThan(bbox(cuts.before[0])[1] + 10);
    const mirrors = scene('mesh.mirrorCopy');
    expect(mirrors.after).toHaveLength(2);
    const [a, b] = mirrors.after.map(bbox);
    expect(b[0]).toBeCloseTo(-a[3], 4);
    const scales = scene('mesh.scale');
    const [s0, s1] = [scales.before[0], scales.after[0]].map(bbox);
    expect(s1[3] - s1[0]).toBeCloseTo(1.5 * (s0[3] - s0[0]), 4);
  });
});
