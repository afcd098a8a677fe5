// Reads a mesh file in a worker, so no file under the import limits holds the page's thread: a glTF scene of
// 100,000 nodes is walked there while the page goes on drawing. Where no worker can start (a page without
// workers, a worker that fails to load) the same reading runs here.
import { holeCount, type Mesh, type ShadingOf } from '../ops';
import type { MeshFileAnswer } from './meshFile.worker';
import { readMeshFile } from './read';
import { workerStarter } from '../../lib/workerCode';

const startMeshFileWorker = workerStarter(() => import('./meshFile.worker?worker&inline'));

/** The file read by a worker; null when no worker could start (nothing of the file was judged). */
async function readThere(name: string, bytes: ArrayBuffer, progress: (done: number) => void): Promise<ReadFile | null> {
  const worker = await startMeshFileWorker();
  if (!worker) return null;
  return new Promise((resolve, reject) => {
    const end = () => worker.terminate();
    // once the worker has said it runs, the file is its: a worker that then stops (out of memory) ends the read
    let started = false;
    const stopped = () => {
      end();
      if (started) reject(new Error(`the reader stopped while reading ${name}: it needs more memory than it has`));
      else resolve(null);
    };
    worker.onmessage = (e: MessageEvent<MeshFileAnswer>) => {
      const answer = e.data;
      started = true;
      if ('progress' in answer) return progress(answer.progress);
      end();
      if ('error' in answer) reject(new Error(answer.error));
      else {
        const { mesh, holes, shaded } = answer;
        resolve({ mesh, holes, shaded: { ...shaded, from: mesh.positions, of: mesh.indices } });
      }
    };
    worker.onerror = stopped;
    worker.onmessageerror = stopped;
    // copied, not handed over: the bytes stay here for the reading on this thread should the worker fail
    worker.postMessage({ name, bytes });
  });
}

/** A mesh file read: the mesh and its count of holes. */
export interface ReadFile {
  mesh: Mesh;
  holes: number;
  /** The view's shading of the mesh, when the worker worked it out. */
  shaded?: ShadingOf;
}

/** The mesh of a file's bytes, read in a worker where one starts; throws the file's fault. */
export async function readMeshFileOffThread(
  name: string,
  bytes: ArrayBuffer,
  progress: (done: number) => void = () => {},
): Promise<ReadFile> {
  const there = await readThere(name, bytes, progress);
  if (there) return there;
  const mesh = await readMeshFile(name, new Uint8Array(bytes), undefined, progress);
  return { mesh, holes: holeCount(mesh) };
}
