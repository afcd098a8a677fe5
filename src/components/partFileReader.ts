// Reads a part file for File › Open: the core's answer arrives as bytes, told as it comes, and a worker
// decodes, parses and reads it whole (the environments' keys by their own readers), handing back its arrays
// without copying them, so a large file keeps the page drawing and answering. Where no worker can start (a
// page without workers, a worker that fails to load) the same reading runs here.
import { loadTextBytes, type Arrived } from '../kernel/api';
import { parseTextAnswer } from '../model/fileText';
import { readPartRoot, type OpenedDocument, type OpenedPart, type ShareReader } from '../model/partFile';

type Opened = OpenedPart | OpenedDocument;
type Answer = { opened: Opened } | { error: string };

/** The file read by a worker; null when no worker could do it (nothing of the file was judged). */
function readInWorker(bytes: ArrayBuffer, path: string, formats: readonly string[]): Promise<Answer | null> {
  if (typeof Worker === 'undefined') return Promise.resolve(null);
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./partFile.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      resolve(null);
      return;
    }
    const end = (answer: Answer | null) => {
      worker.terminate();
      resolve(answer);
    };
    worker.onmessage = (e: MessageEvent<Answer>) => end(e.data);
    worker.onerror = () => end(null);
    worker.onmessageerror = () => end(null);
    // copied, not handed over: the bytes stay here for the reading on this thread should the worker fail
    worker.postMessage({ bytes, path, formats: [...formats] });
  });
}

/**
 * The part (or an environment's own document) at `path`, read through the core and checked whole; throws
 * the core's or the file's fault. `readers` are the registered environments' (for the reading here).
 */
export async function readPartFileAt(
  path: string,
  arrived: Arrived,
  readers: readonly ShareReader[],
  formats: readonly string[],
): Promise<Opened> {
  const bytes = await loadTextBytes(path, arrived);
  const answer = await readInWorker(bytes, path, formats);
  if (!answer) return readPartRoot(parseTextAnswer(bytes), path, readers, formats);
  if ('error' in answer) throw new Error(answer.error);
  return answer.opened;
}
