// A mesh file read off the page's thread: its bytes in, the checked mesh out with its arrays handed over (not
// copied), the share done told meanwhile, or the fault's text. A scene of many nodes keeps the page drawing and
// answering while it is read.
import { errorText } from '../../lib/errors';
import { creasedNormals, holeCount, type Mesh, type ShadedMesh } from '../ops';
import { readMeshFile } from './read';

/** What the worker says: the share done, or the mesh read with its count of holes, or the fault. */
export type MeshFileAnswer =
  { progress: number } | { mesh: Mesh; holes: number; shaded: ShadedMesh } | { error: string };

self.onmessage = async (e: MessageEvent<{ name: string; bytes: ArrayBuffer }>) => {
  const { name, bytes } = e.data;
  // the page learns the worker runs: from now on a failure is the file's, never a cause to read it there
  self.postMessage({ progress: 0 } satisfies MeshFileAnswer);
  let told = 0;
  const progress = (done: number) => {
    const pct = Math.floor(done * 100);
    if (pct === told) return;
    told = pct;
    self.postMessage({ progress: done } satisfies MeshFileAnswer);
  };
  try {
    const mesh = await readMeshFile(name, new Uint8Array(bytes), undefined, progress);
    const buffers = new Set<ArrayBuffer>();
    for (const a of Object.values(mesh))
      if (ArrayBuffer.isView(a) && a.buffer instanceof ArrayBuffer) buffers.add(a.buffer);
    // counted here too: on a mesh of millions of triangles the count alone would hold the page
    const holes = holeCount(mesh);
    // and the view's shading, which is as much work again
    const shaded = creasedNormals(mesh);
    for (const a of Object.values(shaded)) if (a.buffer instanceof ArrayBuffer) buffers.add(a.buffer);
    self.postMessage({ mesh, holes, shaded } satisfies MeshFileAnswer, { transfer: [...buffers] });
  } catch (err) {
    self.postMessage({ error: errorText(err) } satisfies MeshFileAnswer);
  }
};
