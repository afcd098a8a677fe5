// Reads a part file for File › Open: the core's answer arrives as bytes, told as it comes, and a worker
// decodes, parses and reads it whole (each registered environment's keys by its reader where the worker holds
// it), handing back its arrays without copying them, so a large file keeps the page drawing and answering.
// The registered readers the worker does not hold (an environment registered at run time) read here, from
// the keys the worker sends back. Where no worker can start (a page without workers, a worker that fails to
// load) the file is read again and the whole reading runs here.
import { loadTextBytes, type Arrived } from '../kernel/api';
import { byLayer } from '../environments/registry';
import { parseTextAnswer } from '../model/fileText';
import { readPartRoot, type OpenedDocument, type OpenedPart, type ShareReader } from '../model/partFile';
import type { WorkerAnswer, WorkerRequest } from './partFile.worker';
import { workerStarter } from '../lib/workerCode';

const startPartFileWorker = workerStarter(() => import('./partFile.worker?worker&inline'));

type Opened = OpenedPart | OpenedDocument;

/** The file read by a worker; null when no worker could do it (nothing of the file was judged). */
async function readInWorker(request: WorkerRequest): Promise<WorkerAnswer | null> {
  const worker = await startPartFileWorker();
  if (!worker) return null;
  return new Promise((resolve) => {
    const end = (answer: WorkerAnswer | null) => {
      worker.terminate();
      resolve(answer);
    };
    worker.onmessage = (e: MessageEvent<WorkerAnswer>) => end(e.data);
    worker.onerror = () => end(null);
    worker.onmessageerror = () => end(null);
    // handed over, not copied: copying a large file's bytes into the message held the page for most of a second;
    // should the worker fail, the file is read again for the reading on this thread
    try {
      worker.postMessage(request, [request.bytes]);
    } catch {
      end(null);
    }
  });
}

/** The registering environment's id of each reader (null for a reader no environment registers). */
function readerIds(readers: readonly ShareReader[]): (string | null)[] {
  const ids = new Map<ShareReader, string>();
  for (const env of byLayer()) if (env.document?.read) ids.set(env.document.read, env.id);
  return readers.map((r) => ids.get(r) ?? null);
}

/**
 * The part (or an environment's own document) at `path`, read through the core and checked whole; throws
 * the core's or the file's fault. `readers` are the registered environments' (the registry's `fileReaders`).
 */
export async function readPartFileAt(
  path: string,
  arrived: Arrived,
  readers: readonly ShareReader[],
  formats: readonly string[],
): Promise<Opened> {
  const bytes = await loadTextBytes(path, arrived);
  const answer = await readInWorker({ bytes, path, formats: [...formats], readers: readerIds(readers) });
  if (!answer) return readPartRoot(parseTextAnswer(await loadTextBytes(path, arrived)), path, readers, formats);
  if ('error' in answer) throw new Error(answer.error);
  if (!('reads' in answer)) return answer.opened;
  const { rest } = answer;
  const reads = answer.reads.map((share, i) => share ?? readers[i](rest ?? {}));
  return {
    kind: 'part',
    doc: answer.opened.doc,
    shares: Object.assign({}, ...reads.map((r) => r.keys)) as OpenedPart['shares'],
    leftOut: reads.flatMap((r) => (r.leftOut ? [r.leftOut] : [])),
  };
}
