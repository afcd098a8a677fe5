// What the view and the mesh panel need of a large mesh (its shading, its count of holes), worked out in a worker:
// on a scan of millions of triangles each holds a page's thread for seconds. Until it is known the view draws the
// mesh flat-shaded by the graphics, and the panel says it is counting.
import { OFF_THREAD_TRIANGLES, type Mesh } from './ops';
import type { KnownOfMesh } from './store';
import type { ShadingAnswer, ShadingRequest } from './shading.worker';
import { workerStarter } from '../lib/workerCode';
import { nextTask } from '../lib/idle';

const startShadingWorker = workerStarter(() => import('./shading.worker?worker&inline'));

/** Whether a mesh is large enough that what is known of it is worked out off the page's thread. */
export const workedOutOffThread = (mesh: Mesh): boolean => mesh.indices.length / 3 >= OFF_THREAD_TRIANGLES;

/** How many values cross to the worker at a time: a megabyte, copied in a moment. */
const PIECE = 1 << 18;

/**
 * The mesh's arrays copied to the worker a piece at a time, a moment apart, each copy handed over: the mesh's own
 * arrays stay the page's, and copying them whole at once held the page for most of a second.
 */
async function sendMesh(worker: Worker, mesh: Mesh): Promise<void> {
  const request = (m: ShadingRequest, transfer: Transferable[] = []) => worker.postMessage(m, transfer);
  request({ positions: mesh.positions.length, indices: mesh.indices.length });
  for (const array of ['positions', 'indices'] as const) {
    const all = mesh[array];
    for (let at = 0; at < all.length; at += PIECE) {
      await nextTask();
      const values = all.slice(at, at + PIECE);
      request({ array, at, values }, [values.buffer]);
    }
  }
}

/** The work under way, by mesh: each mesh's once. */
const underWay = new WeakMap<Mesh, Promise<KnownOfMesh | null>>();

async function inWorker(mesh: Mesh): Promise<KnownOfMesh | null> {
  const worker = await startShadingWorker();
  if (!worker) return null;
  return new Promise((resolve) => {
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
    void sendMesh(worker, mesh).catch(() => end(null));
  });
}

/** What is known of a mesh once a worker has worked it out; null where no worker could. */
export function workOutOffThread(mesh: Mesh): Promise<KnownOfMesh | null> {
  let work = underWay.get(mesh);
  if (!work) underWay.set(mesh, (work = inWorker(mesh)));
  return work;
}
