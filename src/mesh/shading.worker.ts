// A mesh's shading in the view and its count of holes, worked out off the page's thread: each seconds of work on
// a scan of millions of triangles. One message in (the mesh's arrays, handed over), one out: the shading with its
// arrays handed over, and the count; or the fault's text.
import { errorText } from '../lib/errors';
import { creasedNormals, holeCount, type ShadedMesh } from './ops';

export type ShadingAnswer = { shaded: ShadedMesh; holes: number } | { error: string };

self.onmessage = (e: MessageEvent<{ positions: Float32Array; indices: Uint32Array }>) => {
  try {
    const mesh = { positions: e.data.positions, indices: e.data.indices };
    const holes = holeCount(mesh);
    const shaded = creasedNormals(mesh);
    const buffers = new Set<ArrayBuffer>();
    for (const a of Object.values(shaded)) if (a.buffer instanceof ArrayBuffer) buffers.add(a.buffer);
    self.postMessage({ shaded, holes } satisfies ShadingAnswer, { transfer: [...buffers] });
  } catch (err) {
    self.postMessage({ error: errorText(err) } satisfies ShadingAnswer);
  }
};
