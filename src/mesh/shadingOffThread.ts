// What the view and the mesh panel need of a large mesh (its shading, its count of holes), worked out in a worker:
// on a scan of millions of triangles each holds a page's thread for seconds. Until it is known the view draws the
// mesh flat-shaded by the graphics, and the panel says it is counting.
import { OFF_THREAD_TRIANGLES, type Mesh } from './ops';
import type { KnownOfMesh } from './store';
import type { ShadingAnswer } from './shading.worker';
// The worker's code travels inside the page's own script: nothing is fetched for it.
import ShadingWorker from './shading.worker?worker&inline';

/** Whether a mesh is large enough that what is known of it is worked out off the page's thread. */
export const workedOutOffThread = (mesh: Mesh): boolean => mesh.indices.length / 3 >= OFF_THREAD_TRIANGLES;

/** The work under way, by mesh: each mesh's once. */
const underWay = new WeakMap<Mesh, Promise<KnownOfMesh | null>>();

function inWorker(mesh: Mesh): Promise<KnownOfMesh | null> {
  if (typeof Worker === 'undefined') return Promise.resolve(null);
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new ShadingWorker();
    } catch {
      resolve(null);
      return;
    }
    const end = (known: KnownOfMesh | null) => {
      worker.terminate();
      resolve(known);
    };
    worker.onmessage = (e: MessageEvent<ShadingAnswer>) => {
      const a = e.data;
      if ('error' in a) {
        console.warn('mesh shading failed', a.error);
        end(null);
      } else end({ holes: a.holes, shaded: { ...a.shaded, from: mesh.positions, of: mesh.indices } });
    };
    worker.onerror = () => end(null);
    worker.onmessageerror = () => end(null);
    // copies handed over: the mesh's own arrays stay the page's, and a copy is a moment's work where the
    // structured copy of a message would hold the page far longer
    const positions = mesh.positions.slice();
    const indices = mesh.indices.slice();
    worker.postMessage({ positions, indices }, [positions.buffer, indices.buffer]);
  });
}

/** What is known of a mesh once a worker has worked it out; null where no worker could. */
export function workOutOffThread(mesh: Mesh): Promise<KnownOfMesh | null> {
  let work = underWay.get(mesh);
  if (!work) underWay.set(mesh, (work = inWorker(mesh)));
  return work;
}
