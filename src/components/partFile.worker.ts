// The page's file reader off its thread: a part file's text decoded, parsed and read whole here (every
// environment's keys by its own reader), so the page goes on drawing and answering while a large file is
// read. One message in (the core's answer), one out: the opened file with its arrays handed over, not copied,
// or the fault's text.
import { parseTextAnswer } from '../model/fileText';
import { readPartRoot } from '../model/partFile';
import { FILE_KEY_READERS } from './fileKeyReaders';
import { errorText } from '../lib/errors';

/** The buffers behind the typed arrays of a record tree, each once. */
function buffersOf(value: unknown, found = new Set<ArrayBuffer>()): Set<ArrayBuffer> {
  if (ArrayBuffer.isView(value)) {
    if (value.buffer instanceof ArrayBuffer) found.add(value.buffer);
  } else if (Array.isArray(value)) for (const v of value) buffersOf(v, found);
  else if (typeof value === 'object' && value !== null) for (const v of Object.values(value)) buffersOf(v, found);
  return found;
}

self.onmessage = (e: MessageEvent<{ bytes: ArrayBuffer; path: string; formats: string[] }>) => {
  const { bytes, path, formats } = e.data;
  try {
    const opened = readPartRoot(parseTextAnswer(bytes), path, FILE_KEY_READERS, formats);
    // what a reader left out travels as its text: an error need not survive the copy
    const sent =
      opened.kind === 'part'
        ? { ...opened, leftOut: opened.leftOut.map((l) => ({ what: l.what, error: errorText(l.error) })) }
        : opened;
    self.postMessage({ opened: sent }, { transfer: [...buffersOf(sent)] });
  } catch (err) {
    self.postMessage({ error: errorText(err) });
  }
};
