// Taubin smoothing: noise goes, size stays, rims and loose vertices stay put.
import { describe, expect, it } from 'vitest';
import { meshOf, transform, type Mesh } from './mesh';
import { smooth } from './smooth';
import { sphere, wavySheet } from './testMeshes';

/** Mean and spread of the vertex distances from the origin. */
function radii(m: Mesh): { mean: number; spread: number } {
  const r: number[] = [];
  for (let i = 0; i < m.positions.length; i += 3)
    r.push(Math.hypot(m.positions[i], m.positions[i + 1], m.positions[i + 2]));
  const mean = r.reduce((s, v) => s + v, 0) / r.length;
  return { mean, spread: Math.sqrt(r.reduce((s, v) => s + (v - mean) ** 2, 0) / r.length) };
}

function noisySphere(): Mesh {
  let s = 7;
  return transform(sphere(20, 48, 25), (p) => {
    s = (Math.imul(s, 1103515245) + 12345) & 0x7fffffff;
    const f = 1 + 0.02 * (2 * (s / 0x7fffffff) - 1);
    return [p[0] * f, p[1] * f, p[2] * f];
  });
}

describe('smooth', () => {
  it('takes the noise off a sphere without shrinking it like plain averaging does', () => {
    const noisy = noisySphere();
    const before = radii(noisy);
    const taubin = radii(smooth(noisy));
    const shrinking = radii(smooth(noisy, 5, 0.5, 0));
    expect(taubin.spread).toBeLessThan(before.spread / 2);
    expect(Math.abs(taubin.mean - before.mean)).toBeLessThan(0.01 * before.mean);
    expect(before.mean - shrinking.mean).toBeGreaterThan(3 * Math.abs(taubin.mean - before.mean));
  });

  it('leaves the rim of an open scan and vertices without triangles where they are', () => {
    const sheet = wavySheet(12);
    const loose = meshOf([...sheet.positions, 500, 500, 500], sheet.indices);
    const out = smooth(loose, 10);
    const n = 13;
    for (let j = 0; j < n; j++) {
      for (let i = 0; i < n; i++) {
        const v = (j * n + i) * 3;
        const onRim = i === 0 || j === 0 || i === n - 1 || j === n - 1;
        const moved = Math.hypot(...[0, 1, 2].map((k) => out.positions[v + k] - loose.positions[v + k]));
        if (onRim) expect(moved).toBe(0);
      }
    }
    expect([...out.positions.slice(-3)]).toEqual([500, 500, 500]);
    expect(out.positions).not.toEqual(loose.positions);
    expect(out.indices).toEqual(loose.indices);
  });

  it('changes nothing with no iterations, and drops the colours', () => {
    const m = { ...sphere(5, 8, 5), colors: new Float32Array(3 * 34) };
    const out = smooth(m, 0);
    expect(out.positions).toEqual(m.positions);
    expect(out.colors).toBeUndefined();
  });
});
