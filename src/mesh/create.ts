// Meshes made from scratch: primitives and lofts built from rings of points joined into a tube and capped,
// and mirrored copies.
import type { PlaneDef, SketchFeature } from '../model/types';
import type { V3 } from '../sketch/types';
import type { Mesh } from './ops';

export type PrimKind = 'box' | 'cylinder' | 'cone' | 'sphere' | 'torus';

export const PRIM_KINDS: readonly PrimKind[] = ['box', 'cylinder', 'cone', 'sphere', 'torus'];

export interface PrimParams {
  kind: PrimKind;
  /**
   * mm. Box: the three sizes; cylinder: diameter along X, height, diameter along Z; cone: bottom diameter,
   * height, top diameter; sphere: the three diameters; torus: ring diameter and tube diameter.
   */
  size: V3;
  pos: V3;
  /** Degrees, applied about X, then Y, then Z. */
  rot: V3;
  segments: number;
  color: string;
}

const DEFAULT_COLOR = '#c8ccd4';

/** The linear (not sRGB-encoded) colour of "#rrggbb"; the default grey for a text that is no such colour. */
export function linearColor(hex: string): V3 {
  const m = /^#([0-9a-f]{6})$/i.exec(typeof hex === 'string' ? hex.trim() : '');
  const digits = (m ? m[1] : DEFAULT_COLOR.slice(1)).toLowerCase();
  return [0, 2, 4].map((i) => {
    const c = parseInt(digits.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as V3;
}

/** A positive finite size, or the fallback; so a cleared field never makes a mesh of NaNs. */
const finite = (v: number, fallback = 0): number => (Number.isFinite(v) ? v : fallback);

/** A ring of n points at height y around the Y axis: angle 2π·i/n as (cos·rx, y, −sin·rz). */
function ellipse(n: number, rx: number, rz: number, y: number): V3[] {
  return Array.from({ length: n }, (_, i) => {
    const a = (2 * Math.PI * i) / n;
    return [Math.cos(a) * rx, y, -Math.sin(a) * rz] as V3;
  });
}

/**
 * Rings of equal size joined into a tube, each ring's points in order; with caps, the first and last ring are
 * closed by a fan around their mean point. The fans are wound the way the tube's triangles run along the
 * rings' edges, so every edge is used once in each direction and the mesh can be turned outwards as a whole.
 */
function joinRings(rings: V3[][], caps: boolean): { positions: number[]; indices: number[] } {
  const n = rings[0].length;
  const positions = rings.flat(1).flat();
  const indices: number[] = [];
  for (let r = 0; r + 1 < rings.length; r++) {
    const base = r * n;
    for (let i = 0; i < n; i++) {
      const a = base + i;
      const b = base + ((i + 1) % n);
      indices.push(a, b + n, b, a, a + n, b + n);
    }
  }
  if (caps) {
    const cap = (ring: V3[], base: number, first: boolean) => {
      const centre = [0, 1, 2].map((k) => ring.reduce((s, p) => s + p[k], 0) / ring.length);
      const c = positions.length / 3;
      positions.push(...centre);
      for (let i = 0; i < n; i++) {
        const a = base + i;
        const b = base + ((i + 1) % n);
        indices.push(...(first ? [c, a, b] : [c, b, a]));
      }
    };
    cap(rings[0], 0, true);
    cap(rings[rings.length - 1], (rings.length - 1) * n, false);
  }
  return { positions, indices };
}

/** Σ a · (b × c) over the triangles: six times the enclosed volume, negative when the triangles face inwards. */
function signedVolume(p: ArrayLike<number>, idx: ArrayLike<number>): number {
  let v = 0;
  for (let t = 0; t + 2 < idx.length; t += 3) {
    const a = idx[t] * 3,
      b = idx[t + 1] * 3,
      c = idx[t + 2] * 3;
    v +=
      p[a] * (p[b + 1] * p[c + 2] - p[b + 2] * p[c + 1]) +
      p[a + 1] * (p[b + 2] * p[c] - p[b] * p[c + 2]) +
      p[a + 2] * (p[b] * p[c + 1] - p[b + 1] * p[c]);
  }
  return v;
}

/** Reverses every triangle in place. */
function reverse(indices: Uint32Array): void {
  for (let t = 0; t + 2 < indices.length; t += 3) {
    const s = indices[t + 1];
    indices[t + 1] = indices[t + 2];
    indices[t + 2] = s;
  }
}

/** The finished mesh: coloured per vertex, and turned to face outwards. */
function finish(positions: ArrayLike<number>, indices: ArrayLike<number>, color: string): Mesh {
  const mesh: Mesh = { positions: Float32Array.from(positions), indices: Uint32Array.from(indices) };
  if (signedVolume(mesh.positions, mesh.indices) < 0) reverse(mesh.indices);
  const rgb = linearColor(color);
  const colors = new Float32Array(mesh.positions.length);
  for (let i = 0; i < colors.length; i += 3) colors.set(rgb, i);
  mesh.colors = colors;
  return mesh;
}

/** The rings of a primitive in its own frame, Y up, and whether they are capped. */
function primitiveRings(kind: PrimKind, size: V3, n: number): { rings: V3[][]; caps: boolean } {
  const [sx, sy, sz] = size;
  switch (kind) {
    case 'box': {
      const x = sx / 2,
        z = sz / 2;
      const square = (y: number): V3[] => [
        [-x, y, z],
        [x, y, z],
        [x, y, -z],
        [-x, y, -z],
      ];
      return { rings: [square(-sy / 2), square(sy / 2)], caps: true };
    }
    case 'cylinder':
      return { rings: [ellipse(n, sx / 2, sz / 2, -sy / 2), ellipse(n, sx / 2, sz / 2, sy / 2)], caps: true };
    case 'cone': {
      // a zero top diameter becomes a tiny ring, so the cone stays a closed tube
      const top = Math.max(sz / 2, 0.001);
      return { rings: [ellipse(n, sx / 2, sx / 2, -sy / 2), ellipse(n, top, top, sy / 2)], caps: true };
    }
    case 'sphere': {
      const m = Math.max(4, Math.round(n / 2));
      const rings = [ellipse(n, 0.0001, 0.0001, -sy / 2)];
      for (let k = 1; k < m; k++) {
        const t = (Math.PI * k) / m - Math.PI / 2;
        rings.push(ellipse(n, (Math.cos(t) * sx) / 2, (Math.cos(t) * sz) / 2, (Math.sin(t) * sy) / 2));
      }
      rings.push(ellipse(n, 0.0001, 0.0001, sy / 2));
      return { rings, caps: true };
    }
    case 'torus': {
      const R = sx / 2,
        r = sy / 2;
      const m = Math.max(3, Math.round(n / 2));
      const rings: V3[][] = [];
      for (let k = 0; k <= n; k++) {
        const a = (2 * Math.PI * k) / n;
        rings.push(
          Array.from({ length: m }, (_, i) => {
            const t = (2 * Math.PI * i) / m;
            const d = R + r * Math.cos(t);
            return [Math.cos(a) * d, r * Math.sin(t), -Math.sin(a) * d] as V3;
          }),
        );
      }
      // the first and last ring coincide: no caps
      return { rings, caps: false };
    }
  }
}

/** The rotation about X, then Y, then Z (degrees), followed by the move to pos. */
function placer(pos: V3, rot: V3): (p: V3) => V3 {
  const [ax, ay, az] = rot.map((d) => (finite(d) * Math.PI) / 180);
  const [cx, sx, cy, sy, cz, sz] = [Math.cos(ax), Math.sin(ax), Math.cos(ay), Math.sin(ay), Math.cos(az), Math.sin(az)];
  return ([x, y, z]) => {
    [y, z] = [y * cx - z * sx, y * sx + z * cx];
    [x, z] = [x * cy + z * sy, -x * sy + z * cy];
    [x, y] = [x * cz - y * sz, x * sz + y * cz];
    return [x + finite(pos[0]), y + finite(pos[1]), z + finite(pos[2])];
  };
}

/** A primitive mesh: closed (the torus up to its seam), coloured, facing outwards. */
export function primitive(params: PrimParams): Mesh {
  const n = Math.max(3, Math.round(finite(params.segments, 3)));
  const size = params.size.map((v) => Math.abs(finite(v))) as V3;
  const { rings, caps } = primitiveRings(params.kind, size, n);
  const place = placer(params.pos, params.rot);
  const { positions, indices } = joinRings(
    rings.map((ring) => ring.map(place)),
    caps,
  );
  return finish(positions, indices, params.color);
}

// ---- loft --------------------------------------------------------------------------------------------

const sub = (a: V3, b: V3): V3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const cross = (a: V3, b: V3): V3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

const onPlane = (pl: PlaneDef, [x, y]: readonly number[]): V3 => {
  const v = cross(pl.normal, pl.xDir);
  return [0, 1, 2].map((k) => pl.origin[k] + x * pl.xDir[k] + y * v[k]) as V3;
};

/** The outer polygon of the sketch's largest region that is not an island, on the sketch plane; null without one. */
function sectionOf(sk: SketchFeature): V3[] | null {
  let best: SketchFeature['regions'][number] | null = null;
  for (const r of sk.regions ?? [])
    if (!r.island && r.poly?.length >= 3 && (!best || Math.abs(r.area) > Math.abs(best.area))) best = r;
  return best ? best.poly.map((p) => onPlane(sk.plane, p)) : null;
}

/** The closed polygon started at its lowest point and resampled to n points at equal steps of arc length. */
function resample(poly: V3[], n: number): V3[] {
  let low = 0;
  for (let i = 1; i < poly.length; i++) if (poly[i][1] < poly[low][1] - 1e-9) low = i;
  const pts = [...poly.slice(low), ...poly.slice(0, low)];
  const lengths = pts.map((p, i) => Math.hypot(...sub(pts[(i + 1) % pts.length], p)));
  const total = lengths.reduce((a, b) => a + b, 0);
  const out: V3[] = [];
  let seg = 0;
  let walked = 0;
  for (let k = 0; k < n; k++) {
    const s = (total * k) / n;
    while (seg < pts.length - 1 && walked + lengths[seg] < s) walked += lengths[seg++];
    const a = pts[seg];
    const b = pts[(seg + 1) % pts.length];
    const t = lengths[seg] > 0 ? (s - walked) / lengths[seg] : 0;
    out.push([0, 1, 2].map((i) => a[i] + (b[i] - a[i]) * t) as V3);
  }
  return out;
}

/** The sum of (pᵢ − c) × (pᵢ₊₁ − c) about the centroid: which way the polygon turns, and its plane. */
function turning(poly: V3[]): V3 {
  const c = [0, 1, 2].map((k) => poly.reduce((s, p) => s + p[k], 0) / poly.length) as V3;
  const sum: V3 = [0, 0, 0];
  poly.forEach((p, i) => {
    const w = cross(sub(p, c), sub(poly[(i + 1) % poly.length], c));
    for (let k = 0; k < 3; k++) sum[k] += w[k];
  });
  return sum;
}

export const LOFT_NEEDS_TWO = 'pick at least two sketches with a closed profile';

/** A closed mesh through the sketches' largest profiles, in the given order. */
export function loftSections(sketches: readonly SketchFeature[], samples: number, color: string): Mesh {
  const sections = sketches.map(sectionOf).filter((s): s is V3[] => s !== null);
  if (sections.length < 2) throw new Error(LOFT_NEEDS_TWO);
  const n = Math.max(8, Math.round(finite(samples, 8)));
  const ref = turning(sections[0]);
  const rings = sections.map((s) => resample(dot(turning(s), ref) < 0 ? [...s].reverse() : s, n));
  const { positions, indices } = joinRings(rings, true);
  return finish(positions, indices, color);
}

/** The mesh mirrored across the plane normal to an axis (0, 1, 2) at offset; colours copied. */
export function mirrored(mesh: Mesh, axis: 0 | 1 | 2, offset: number): Mesh {
  const positions = mesh.positions.slice();
  for (let i = axis; i < positions.length; i += 3) positions[i] = 2 * offset - positions[i];
  const indices = mesh.indices.slice(0, mesh.indices.length - (mesh.indices.length % 3));
  reverse(indices);
  const out: Mesh = { positions, indices };
  if (mesh.colors) out.colors = mesh.colors.slice();
  return out;
}
