// Colours of the inspection overlays: zebra stripes, draft angle, curvature and the section plane's place.
import type { Box3 } from './camera';
import { boxCenter, isEmptyBox } from './camera';

export type Rgb = [number, number, number];

/** Zebra grey for the y component of the reflected view direction: bands of 1/6, dark and light. */
export function zebraGrey(reflectY: number): number {
  const f = 6 * reflectY - Math.floor(6 * reflectY);
  return (f >= 0.5 ? 1 : 0) * 0.92 + 0.04;
}

export const DRAFT_GREEN: Rgb = [0.2, 0.78, 0.35];
export const DRAFT_BLUE: Rgb = [0.3, 0.55, 1.0];
export const DRAFT_AMBER: Rgb = [1.0, 0.75, 0.2];
export const DRAFT_RED: Rgb = [1.0, 0.27, 0.23];

/** The sine limit of a draft angle in degrees (at least 0.1°). */
export const draftLimit = (deg: number): number => Math.sin((Math.max(0.1, deg) * Math.PI) / 180);

/**
 * The draft colour of a face whose unit normal has y component d, pulled along +Y: enough draft towards the
 * pull green, away from it blue, too little amber, and parallel to the pull red.
 */
export function draftColor(d: number, deg: number): Rgb {
  const lim = draftLimit(deg);
  if (Math.abs(d) < 0.002) return DRAFT_RED;
  if (d > lim) return DRAFT_GREEN;
  if (d < -lim) return DRAFT_BLUE;
  return DRAFT_AMBER;
}

const srgbToLinear = (c: number): number => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);

/** HSL (each 0 to 1) as linear RGB. */
export function hslLinear(h: number, s: number, l: number): Rgb {
  const hue = (p: number, q: number, t: number) => {
    t = t - Math.floor(t);
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * 6 * (2 / 3 - t);
    return p;
  };
  const q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [hue(p, q, h + 1 / 3), hue(p, q, h), hue(p, q, h - 1 / 3)].map(srgbToLinear) as Rgb;
}

/** Per-vertex curvature (how fast the normal turns per mm), averaged over the vertex's triangle edges. */
export function vertexCurvature(positions: Float32Array, normals: Float32Array, indices: Uint32Array): Float32Array {
  const n = positions.length / 3;
  const sum = new Float64Array(n);
  const count = new Uint32Array(n);
  const edge = (a: number, b: number) => {
    const L = Math.hypot(
      positions[3 * a] - positions[3 * b],
      positions[3 * a + 1] - positions[3 * b + 1],
      positions[3 * a + 2] - positions[3 * b + 2],
    );
    if (L < 1e-9) return;
    const k =
      Math.hypot(
        normals[3 * a] - normals[3 * b],
        normals[3 * a + 1] - normals[3 * b + 1],
        normals[3 * a + 2] - normals[3 * b + 2],
      ) / L;
    sum[a] += k;
    sum[b] += k;
    count[a]++;
    count[b]++;
  };
  for (let t = 0; t + 2 < indices.length; t += 3) {
    edge(indices[t], indices[t + 1]);
    edge(indices[t + 1], indices[t + 2]);
    edge(indices[t + 2], indices[t]);
  }
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) out[i] = count[i] ? sum[i] / count[i] : 0;
  return out;
}

/** The curvature scale's colour: blue where flat, through green and yellow to red from 0.2 per mm. */
export function curvatureColor(k: number): Rgb {
  const t = Math.min(1, 5 * k);
  return hslLinear(0.66 * (1 - t), 0.85, 0.5);
}

/** Vertex colours (linear RGB) of the curvature overlay. */
export function curvatureColors(positions: Float32Array, normals: Float32Array, indices: Uint32Array): Float32Array {
  const k = vertexCurvature(positions, normals, indices);
  const out = new Float32Array(k.length * 3);
  for (let i = 0; i < k.length; i++) out.set(curvatureColor(k[i]), 3 * i);
  return out;
}

/** Where the section plane cuts (x), from the box of the drawn bodies and the offset; null without bodies. */
export function sectionX(box: Box3, offset: number): number | null {
  return isEmptyBox(box) ? null : boxCenter(box)[0] + offset;
}
