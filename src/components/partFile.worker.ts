// The page's file reader off its thread: a part file's text decoded, parsed and read whole here (each
// registered environment's keys by its reader, where this worker holds it), so the page goes on drawing and
// answering while a large file is read. One message in (the core's answer and the registered readers' ids),
// one out: the opened file with its arrays handed over, not copied, or the fault's text. The keys no reader
// here looked at travel back beside it when a registered reader is not held here, for the page to read.
import { parseTextAnswer } from '../model/fileText';
import { readPartRoot } from '../model/partFile';
import type { DocumentData } from '../model/types';
import type { FileShare, OpenedFile } from '../environments/registry';
import { WORKER_FILE_READERS } from './fileKeyReaders';
import { errorText } from '../lib/errors';

/** What the page sends: the core's answer, and the ids of the registered readers in their order (null: no id). */
export interface WorkerRequest {
  bytes: ArrayBuffer;
  path: string;
  formats: string[];
  readers: (string | null)[];
}

/** A reader's share as it travels: what it left out told by its text. */
export type SentShare = { keys: OpenedFile; leftOut?: { what: string; error: string } };

/** The opened file; for a part, each registered reader's share (null: not held here) and the keys left to read. */
export type WorkerAnswer =
  | { opened: { kind: 'document'; data: Record<string, unknown> } }
  | {
      opened: { kind: 'part'; doc: DocumentData };
      reads: (SentShare | null)[];
      rest: OpenedFile | null;
    }
  | { error: string };

/** The buffers behind the typed arrays of a record tree, each once. */
function buffersOf(value: unknown, found = new Set<ArrayBuffer>()): Set<ArrayBuffer> {
  if (ArrayBuffer.isView(value)) {
    if (value.buffer instanceof ArrayBuffer) found.add(value.buffer);
  } else if (Array.isArray(value)) for (const v of value) buffersOf(v, found);
  else if (typeof value === 'object' && value !== null) for (const v of Object.values(value)) buffersOf(v, found);
  return found;
}

/** The file's keys as a reader sees them, each key it asks for noted. */
const watched = (keys: OpenedFile, looked: Set<string>): OpenedFile =>
  new Proxy(keys, {
    get(target, key, receiver) {
      if (typeof key === 'string') looked.add(key);
      return Reflect.get(target, key, receiver) as unknown;
    },
  });

const sent = (share: FileShare): SentShare =>
  share.leftOut
    ? { keys: share.keys, leftOut: { what: share.leftOut.what, error: errorText(share.leftOut.error) } }
    : { keys: share.keys };

self.onmessage = (e: MessageEvent<WorkerRequest>) => {
  const { bytes, path, formats, readers: ids } = e.data;
  try {
    const root = parseTextAnswer(bytes);
    const reads: (SentShare | null)[] = ids.map(() => null);
    const looked = new Set<string>();
    let file: OpenedFile = {};
    const readers = ids.map((id, i) => (keys: OpenedFile): FileShare => {
      file = keys;
      const read = id === null ? undefined : WORKER_FILE_READERS[id];
      if (!read) return { keys: {} };
      const share = read(watched(keys, looked));
      reads[i] = sent(share);
      return share;
    });
    const opened = readPartRoot(root, path, readers, formats);
    if (opened.kind === 'document') {
      self.postMessage({ opened } satisfies WorkerAnswer);
      return;
    }
    // the features are the document's, and what the held readers looked at is read
    const rest = reads.includes(null)
      ? Object.fromEntries(Object.entries(file).filter(([k]) => !looked.has(k) && k !== 'features'))
      : null;
    const answer: WorkerAnswer = { opened: { kind: 'part', doc: opened.doc }, reads, rest };
    self.postMessage(answer, { transfer: [...buffersOf(reads)] });
  } catch (err) {
    self.postMessage({ error: errorText(err) } satisfies WorkerAnswer);
  }
};
