// Region growing and the plane and cylinder fits on sampled surfaces.
import { describe, expect, it } from 'vitest';
import type { V3 } from '../../sketch/types';
import { eigenSymmetric3, fitCylinder, fitPlane, growRegion } from './fit';
import { meshOf, transform, type Mesh } from './mesh';
import { cube, tube, wavySheet } from './testMeshes';

const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const unit = (a: V3): V3 => {
  const l = Math.hypot(...a);
  return [a[0] / l, a[1] / l, a[2] / l];
};

/** A small repeatable noise in −amplitude … amplitude. */
function noise(amplitude: number): () => number {
  let s = 12345;
  return () => {
    s = (Math.imul(s, 1103515245) + 12345) & 0x7fffffff;
    return amplitude * (2 * (s / 0x7fffffff) - 1);
  };
}

/** Rotation taking +y to `axis` (through the plane of the two), then a move to `at`. */
function placeAlong(axis: V3, at: V3): (p: V3) => V3 {
  const a = unit(axis);
  const c = a[1];
  const k = unit(Math.abs(c) > 0.9999 ? [1, 0, 0] : [a[2], 0, -a[0]]);
  const s = Math.sqrt(Math.max(0, 1 - c * c));
  return (p) => {
    // Rodrigues' rotation about k by the angle between +y and the axis
    const kxp: V3 = [k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]];
    const kp = dot(k, p);
    return [0, 1, 2].map((i) => p[i] * c + kxp[i] * s + k[i] * kp * (1 - c) + at[i]) as V3;
  };
}

describe('eigenSymmetric3', () => {
  it.each<[string, number[]]>([
    ['a diagonal matrix', [3, 0, 0, 0, 1, 0, 0, 0, 2]],
    ['a full matrix', [4, 1, -2, 1, 2, 0, -2, 0, 3]],
    ['a matrix with a repeated eigenvalue', [2, 1, 0, 1, 2, 0, 0, 0, 3]],
  ])('decomposes %s: ascending values, unit vectors with M v = λ v', (_what, m) => {
    const { values, vectors } = eigenSymmetric3(m);
    expect(values[0]).toBeLessThanOrEqual(values[1]);
    expect(values[1]).toBeLessThanOrEqual(values[2]);
    vectors.forEach((v, i) => {
      expect(Math.hypot(...v)).toBeCloseTo(1, 12);
      for (let r = 0; r < 3; r++) {
        expect(m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2]).toBeCloseTo(values[i] * v[r], 10);
      }
    });
  });
});

describe('growRegion', () => {
  it.each<[string, Mesh, number, number, number]>([
    ['a cube face stops at its edges', cube(), 0, 6, 2],
    ['a finely divided tube follows its curvature at 25 degrees', tube(48, 10, 30, 4), 0, 25, 48 * 6],
    ['a coarse tube stops at 6 degrees', tube(8, 10, 30, 4), 0, 6, 6],
    ['a wavy sheet is grown whole at 25 degrees', wavySheet(20), 7, 25, 800],
  ])('on %s', (_what, m, seed, angle, count) => {
    const region = growRegion(m, seed, angle);
    expect(region[0]).toBe(seed);
    expect(new Set(region).size).toBe(count);
  });

  it.each<[string, number, number]>([
    ['a seed past the last triangle', 12, 200000],
    ['a negative seed', -1, 200000],
    ['a seed that is not a whole number', 0.5, 200000],
    ['no room at all', 0, 0],
  ])('gives nothing for %s', (_what, seed, maxTris) => {
    expect(growRegion(cube(), seed, 6, maxTris)).toEqual([]);
  });

  it('collects at most maxTris triangles', () => {
    expect(growRegion(wavySheet(20), 0, 45, 37)).toHaveLength(37);
  });
});

describe('fitPlane', () => {
  it.each<[string, V3, V3, number]>([
    ['a level plane', [0, 0, 1], [0, 0, 5], 0],
    ['a tilted plane with scan noise', [1, 2, 3], [10, -4, 2], 0.05],
    ['a nearly vertical plane', [1, 0.01, 0], [-3, 3, 3], 0.02],
  ])('finds %s', (_what, normal, at, amplitude) => {
    const jitter = noise(amplitude);
    const place = placeAlong(normal, at);
    // a 40 × 40 mm sheet across +y, then turned so that +y becomes the normal
    const sheet = transform(wavySheet(16, 40), ([x, , z]) => place([x - 20, jitter(), z - 20]));
    const fit = fitPlane(
      sheet,
      Array.from({ length: 512 }, (_, t) => t),
    );
    expect(Math.abs(dot(fit.normal, unit(normal)))).toBeCloseTo(1, 4);
    expect(
      Math.abs(dot([fit.origin[0] - at[0], fit.origin[1] - at[1], fit.origin[2] - at[2]], unit(normal))),
    ).toBeLessThan(amplitude + 1e-5);
    // uniform noise of ±a has a standard deviation of a / √3
    expect(fit.rms).toBeLessThan(amplitude * 0.65 + 1e-4);
    if (amplitude > 0) expect(fit.rms).toBeGreaterThan(amplitude / 4);
  });
});

/** A cylinder wall of radius r along `axis` through `at`, 60 mm long, with radial noise. */
function cylinderScan(r: number, axis: V3, at: V3, amplitude: number, sweepDeg = 360): Mesh {
  const jitter = noise(amplitude);
  const place = placeAlong(axis, at);
  return transform(tube(64, r, 60, 12, sweepDeg), ([x, y, z]) => {
    const f = (r + jitter()) / r;
    return place([x * f, y - 30, z * f]);
  });
}

describe('fitCylinder', () => {
  it.each<[string, V3, V3, number, number]>([
    ['a whole shaft along y', [0, 1, 0], [0, 0, 0], 0, 360],
    ['a whole shaft along z', [0, 0, 1], [5, 5, 5], 0, 360],
    ['a tilted bore with scan noise', [1, -2, 0.5], [30, 10, -20], 0.02, 360],
    ['a third of a shaft with scan noise', [0.3, 0.2, 1], [0, 0, 0], 0.02, 120],
  ])('finds radius 10 and the axis of %s', (_what, axis, at, amplitude, sweep) => {
    const scan = cylinderScan(10, axis, at, amplitude, sweep);
    const fit = fitCylinder(
      scan,
      Array.from({ length: scan.indices.length / 3 }, (_, t) => t),
    );
    expect(Math.abs(fit.radius - 10)).toBeLessThan(amplitude + 0.01);
    expect(Math.abs(dot(fit.axis, unit(axis)))).toBeCloseTo(1, 3);
    const off: V3 = [fit.origin[0] - at[0], fit.origin[1] - at[1], fit.origin[2] - at[2]];
    const along = dot(off, unit(axis));
    expect(Math.hypot(...off.map((v, i) => v - along * unit(axis)[i]))).toBeLessThan(0.05);
    expect(fit.rms).toBeLessThan(amplitude + 1e-3);
  });

  it('gives no finite radius for a flat patch', () => {
    const flat = wavySheet(4, 10);
    const level = meshOf(
      flat.positions.map((v, i) => (i % 3 === 1 ? 0 : v)),
      flat.indices,
    );
    const fit = fitCylinder(
      level,
      Array.from({ length: 32 }, (_, t) => t),
    );
    expect(Number.isFinite(fit.radius) && fit.radius > 0 && fit.radius < 1e6).toBe(false);
  });
});
