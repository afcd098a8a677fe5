// Meshes the mesh operation tests share: a cube, its triangle soup, an open tube, a sphere, a wavy sheet and two
// dented boxes that touch along an edge.
import { meshOf, type Mesh } from './mesh';
import type { V3 } from '../../sketch/types';

const CUBE_CORNERS = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1];
const CUBE_TRIANGLES = [
  0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7,
];

/** The unit cube, 8 shared corners, triangles counter-clockwise from outside. */
export const cube = (): Mesh => meshOf(CUBE_CORNERS, CUBE_TRIANGLES);

/** Two unit cubes meeting along the edge x = 1, y = 1, sharing its two vertices: that edge has four triangles. */
export function cubesOnAnEdge(): Mesh {
  const a = cube();
  const b = cube().positions.map((c, i) => (i % 3 === 2 ? c : c + 1));
  const both = [...a.indices, ...[...a.indices].map((v) => v + 8)];
  return meshOf(
    [...a.positions, ...b.filter((_, i) => ![0, 1, 2, 12, 13, 14].includes(i))],
    both.map((v) => (v === 8 ? 2 : v === 12 ? 6 : v > 12 ? v - 2 : v > 8 ? v - 1 : v)),
  );
}

/** The same cube as an STL file holds it: three vertices of its own per triangle. */
export function cubeSoup(): Mesh {
  const positions = CUBE_TRIANGLES.flatMap((v) => CUBE_CORNERS.slice(v * 3, v * 3 + 3));
  return meshOf(positions, positions.map((_, i) => i).slice(0, CUBE_TRIANGLES.length));
}

/**
 * An open tube along +y of `sides` sides and `rings` rings, facing outwards, without caps; with a sweep
 * under 360 degrees, an open strip of that arc.
 */
export function tube(sides: number, radius = 1, height = 1, rings = 2, sweepDeg = 360): Mesh {
  const positions: number[] = [];
  const indices: number[] = [];
  const columns = sweepDeg < 360 ? sides + 1 : sides;
  for (let r = 0; r < rings; r++) {
    for (let i = 0; i < columns; i++) {
      const a = (((sweepDeg * Math.PI) / 180) * i) / sides;
      positions.push(radius * Math.cos(a), (height * r) / (rings - 1), -radius * Math.sin(a));
    }
  }
  for (let r = 0; r + 1 < rings; r++) {
    for (let i = 0; i < sides; i++) {
      const a = r * columns + i;
      const b = r * columns + ((i + 1) % columns);
      indices.push(a, b, b + columns, a, b + columns, a + columns);
    }
  }
  return meshOf(positions, indices);
}

/** A closed UV sphere about `centre`, facing outwards: 2 · sides · (bands − 1) triangles. */
export function sphere(
  radius: number,
  sides: number,
  bands: number,
  centre: [number, number, number] = [0, 0, 0],
): Mesh {
  const positions: number[] = [centre[0], centre[1] - radius, centre[2]];
  const indices: number[] = [];
  for (let k = 1; k < bands; k++) {
    const lat = (Math.PI * k) / bands - Math.PI / 2;
    for (let i = 0; i < sides; i++) {
      const a = (2 * Math.PI * i) / sides;
      positions.push(
        centre[0] + radius * Math.cos(lat) * Math.cos(a),
        centre[1] + radius * Math.sin(lat),
        centre[2] - radius * Math.cos(lat) * Math.sin(a),
      );
    }
  }
  const top = positions.length / 3;
  positions.push(centre[0], centre[1] + radius, centre[2]);
  const ring = (k: number, i: number) => 1 + (k - 1) * sides + (i % sides);
  for (let i = 0; i < sides; i++) indices.push(0, ring(1, i + 1), ring(1, i));
  for (let k = 1; k + 1 < bands; k++) {
    for (let i = 0; i < sides; i++) {
      indices.push(ring(k, i), ring(k, i + 1), ring(k + 1, i + 1), ring(k, i), ring(k + 1, i + 1), ring(k + 1, i));
    }
  }
  for (let i = 0; i < sides; i++) indices.push(top, ring(bands - 1, i), ring(bands - 1, i + 1));
  return meshOf(positions, indices);
}

/**
 * A closed box from `lo` to `hi`, each side an n × n grid whose inner points are pushed out (or in) by up to
 * `dent` mm, facing outwards; welded, so its edges are shared by the sides that meet there.
 */
export function dentedBox(lo: V3, hi: V3, n: number, dent: number): Mesh {
  const positions: number[] = [];
  const indices: number[] = [];
  const made = new Map<string, number>();
  const vertex = (p: V3) => {
    const key = p.join();
    let v = made.get(key);
    if (v === undefined) {
      v = positions.length / 3;
      made.set(key, v);
      positions.push(...p);
    }
    return v;
  };
  for (let axis = 0; axis < 3; axis++) {
    for (const out of [false, true]) {
      const [u, w] = [(axis + 1) % 3, (axis + 2) % 3];
      const at = (i: number, j: number) => {
        const p: V3 = [0, 0, 0];
        const inner = i > 0 && i < n && j > 0 && j < n;
        p[axis] = (out ? hi[axis] : lo[axis]) + (inner ? (out ? dent : -dent) * Math.sin(i * 1.7 + j * 2.3) : 0);
        p[u] = lo[u] + ((hi[u] - lo[u]) * i) / n;
        p[w] = lo[w] + ((hi[w] - lo[w]) * j) / n;
        return vertex(p);
      };
      for (let i = 0; i < n; i++) {
        for (let j = 0; j < n; j++) {
          const [a, b, c, d] = [at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)];
          indices.push(...(out ? [a, b, c, a, c, d] : [a, c, b, a, d, c]));
        }
      }
    }
  }
  return meshOf(positions, indices);
}

/**
 * Two dented boxes whose corner edges lie on one line, each closed on vertices of its own: a scan whose edge of
 * four triangles was mended into two edges of two, at the same place.
 */
export function boxesOnAnEdge(n = 16, dent = 1): Mesh {
  const a = dentedBox([0, 0, 0], [10, 10, 40], n, dent);
  const b = dentedBox([10, 10, 0], [20, 20, 40], n, dent);
  const base = a.positions.length / 3;
  return meshOf([...a.positions, ...b.positions], [...a.indices, ...Array.from(b.indices, (v) => v + base)]);
}

/** A square sheet of n × n cells in x, z with a gentle wave in y: an open scan with one rim. */
export function wavySheet(n: number, size = 100): Mesh {
  const positions: number[] = [];
  const indices: number[] = [];
  for (let j = 0; j <= n; j++) {
    for (let i = 0; i <= n; i++) {
      const x = (size * i) / n;
      const z = (size * j) / n;
      positions.push(x, 3 * Math.sin(x / 15) * Math.cos(z / 20), z);
    }
  }
  for (let j = 0; j < n; j++) {
    for (let i = 0; i < n; i++) {
      const a = j * (n + 1) + i;
      indices.push(a, a + n + 1, a + 1, a + 1, a + n + 1, a + n + 2);
    }
  }
  return meshOf(positions, indices);
}

/** Signed volume Σ a · (b × c) / 6: positive for a closed mesh whose triangles face outwards. */
export function signedVolume(mesh: Mesh): number {
  const p = mesh.positions;
  let sum = 0;
  for (let t = 0; t < mesh.indices.length; t += 3) {
    const [a, b, c] = [0, 1, 2].map((k) => mesh.indices[t + k] * 3);
    sum +=
      p[a] * (p[b + 1] * p[c + 2] - p[b + 2] * p[c + 1]) -
      p[a + 1] * (p[b] * p[c + 2] - p[b + 2] * p[c]) +
      p[a + 2] * (p[b] * p[c + 1] - p[b + 1] * p[c]);
  }
  return sum / 6;
}
