// A mesh's shading in the view and its count of holes, worked out off the page's thread: each seconds of work on
// a scan of millions of triangles. Messages in: the lengths of the mesh's positions and indices, then their values
// in pieces (each copied by the page in a moment of its own, handed over); once all have come, one out: the
// shading with its arrays handed over, and the count; or the fault's text.
import { errorText } from '../lib/errors';
import { creasedNormals, holeCount, type ShadedMesh } from './ops';

export type ShadingRequest =
  | { positions: number; indices: number }
  | { array: 'positions' | 'indices'; at: number; values: Float32Array | Uint32Array };
export type ShadingAnswer = { shaded: ShadedMesh; holes: number } | { error: string };

let mesh: { positions: Float32Array; indices: Uint32Array } | null = null;
let left = 0;

function workOut(m: { positions: Float32Array; indices: Uint32Array }): void {
  try {
    const holes = holeCount(m);
    const shaded = creasedNormals(m);
    const buffers = new Set<ArrayBuffer>();
    for (const a of Object.values(shaded)) if (a.buffer instanceof ArrayBuffer) buffers.add(a.buffer);
    self.postMessage({ shaded, holes } satisfies ShadingAnswer, { transfer: [...buffers] });
  } catch (err) {
    self.postMessage({ error: errorText(err) } satisfies ShadingAnswer);
  }
}

self.onmessage = (e: MessageEvent<ShadingRequest>) => {
  const m = e.data;
  if ('positions' in m && typeof m.positions === 'number') {
    mesh = { positions: new Float32Array(m.positions), indices: new Uint32Array(m.indices) };
    left = m.positions + m.indices;
  } else if ('array' in m && mesh) {
    mesh[m.array].set(m.values, m.at);
    left -= m.values.length;
  }
  if (mesh && left === 0) {
    const whole = mesh;
    mesh = null;
    workOut(whole);
  }
};
