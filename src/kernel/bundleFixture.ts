// Builds rebuild bundles and mesh blobs byte by byte, as the core writes them, for the tests.
import type { FeatureStatus } from './bundle';

/** A feature status as the core writes it: references as their 14 numbers. */
export type WireStatus = Omit<FeatureStatus, 'refs'> & { refs?: (number[] | null)[] };

/** A mesh blob: magic, vertices (positions, normals), triangles, face records and edge polylines. */
export function meshBlob(
  positions: number[],
  indices: number[],
  faces: number[] = [],
  edges: number[][] = [],
): Uint8Array {
  const nv = positions.length / 3;
  const nt = indices.length / 3;
  const words: ['u' | 'f', number][] = [
    ['u', 0x314d524b],
    ['u', nv],
  ];
  for (const p of positions) words.push(['f', p]);
  for (let i = 0; i < positions.length; i++) words.push(['f', 0]);
  words.push(['u', nt]);
  for (const i of indices) words.push(['u', i]);
  for (let t = 0; t < nt; t++) words.push(['u', faces[t] ?? 0]);
  const nf = Math.max(0, ...faces.map((f) => f + 1));
  words.push(['u', nf]);
  for (let f = 0; f < nf; f++) {
    words.push(['u', 0]);
    for (let k = 0; k < 10; k++) words.push(['f', 0]);
  }
  words.push(['u', edges.length]);
  for (const e of edges) {
    words.push(['u', e.length / 3]);
    for (const v of e) words.push(['f', v]);
  }
  const out = new Uint8Array(words.length * 4);
  const view = new DataView(out.buffer);
  words.forEach(([k, v], i) => (k === 'u' ? view.setUint32(i * 4, v, true) : view.setFloat32(i * 4, v, true)));
  return out;
}

/** A bundle: the JSON header's length, the header, spaces up to a multiple of 4, body count, blobs. */
export function bundle(header: unknown, blobs: Uint8Array[]): ArrayBuffer {
  const head = new TextEncoder().encode(JSON.stringify(header));
  const padded = (4 + head.length + 3) & ~3;
  const size = padded + 4 + blobs.reduce((n, b) => n + 4 + b.length, 0);
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  view.setUint32(0, head.length, true);
  out.set(head, 4);
  out.fill(0x20, 4 + head.length, padded);
  let at = padded;
  view.setUint32(at, blobs.length, true);
  at += 4;
  for (const b of blobs) {
    view.setUint32(at, b.length, true);
    out.set(b, at + 4);
    at += 4 + b.length;
  }
  return out.buffer;
}
