// The part-file readers the page's file reader can run off its thread, by the id of the environment that
// registers them: a `fileKeys.ts` in the environment's folder (named as its id) exporting `readFileKeys`.
// The registry decides which readers a file is read with; the worker runs those of them it holds, and the
// page runs the rest (an environment registered at run time has none here).
import type { ShareReader } from '../model/partFile';

const modules = import.meta.glob<ShareReader>('../*/fileKeys.ts', { eager: true, import: 'readFileKeys' });

/** The readers the worker holds, by environment id (the folder's name). */
export const WORKER_FILE_READERS: Readonly<Record<string, ShareReader>> = Object.fromEntries(
  Object.entries(modules).map(([path, read]) => [path.split('/')[1], read]),
);
