// Every environment's reader of its part-file keys, found by where it lives: a `fileKeys.ts` beside the
// environment exporting `readFileKeys`. The page's file reader runs them off the page's thread, where the
// registry's functions cannot go; they are the same functions the environments register as their shares'
// `read`.
import type { ShareReader } from '../model/partFile';

const modules = import.meta.glob<ShareReader>('../*/fileKeys.ts', { eager: true, import: 'readFileKeys' });

/** The readers, in the order of their folders' names. */
export const FILE_KEY_READERS: readonly ShareReader[] = Object.keys(modules)
  .sort()
  .map((path) => modules[path]);
