// @vitest-environment jsdom
// The worker of the page's file reader opens a file as the reading on the page's thread does: the same
// document, the same keys of every registered environment (the mesh arrays handed over whole, not copied),
// those of an environment registered at run time read on the page from the keys the worker sends back, the
// same faults, and what a reader leaves out told by its text.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { bad, partFileText, readPartFile, type ShareReader } from '../model/partFile';
import { serializeMeshes } from '../mesh/codec';
import { fileReaders, registerEnvironment, type Environment } from '../environments/registry';
import { installEnvironments } from '../installed';
import { readPartFileAt } from './partFileReader';
import { DEFAULT_SHEET, type DocumentData } from '../model/types';

declare module '../environments/ids' {
  interface EnvironmentStates {
    engraver: { on: boolean };
  }
}

/** What the core's `load_text` answers for the file being opened, and how often it was asked. */
let fileText = '';
let loads = 0;
vi.mock('../kernel/api', async (original) => ({
  ...(await original()),
  loadTextBytes: () => {
    loads++;
    return Promise.resolve(new TextEncoder().encode(JSON.stringify(fileText)).buffer);
  },
}));

/** What the page handed the worker with its request; whether the worker fails to load. */
let handedOver: Transferable[] = [];
let workerFails = false;

const posted: { message: unknown; transfer: Transferable[] }[] = [];

/** A message's copy as the structured clone between threads makes it: plain data and typed arrays, no functions. */
function copied<T>(value: T): T {
  if (typeof value === 'function') throw new Error('a function cannot be sent to a worker');
  if (Object.prototype.toString.call(value) === '[object ArrayBuffer]') return (value as ArrayBuffer).slice(0) as T;
  if (ArrayBuffer.isView(value)) return (value as unknown as Float32Array).slice() as T;
  if (Array.isArray(value)) return value.map(copied) as T;
  if (typeof value !== 'object' || value === null) return value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, copied(v)])) as T;
}

/** The worker run in this thread: the request and the answer copied as a worker's messages are. */
class InThreadWorker {
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  postMessage(data: unknown, transfer: Transferable[] = []): void {
    handedOver = transfer;
    if (workerFails) {
      queueMicrotask(() => this.onerror?.());
      return;
    }
    posted.length = 0;
    self.onmessage!(new MessageEvent('message', { data: copied(data) }));
    const { message } = posted[0];
    queueMicrotask(() => this.onmessage?.(new MessageEvent('message', { data: copied(message) })));
  }
  terminate(): void {}
}

/** An environment the program does not ship, with a key of its own in the part file. */
const engraver: Environment<'engraver'> = {
  id: 'engraver',
  layer: 70,
  document: {
    capture: () => null,
    restore: () => {},
    save: () => ({ engraving: 'KORVEL' }),
    read: (file) => {
      if (file.engraving !== undefined && typeof file.engraving !== 'string') bad('engraving is not a text');
      return { keys: { engraving: file.engraving ?? '' } };
    },
  },
};

let uninstall = () => {};
beforeAll(async () => {
  vi.spyOn(self, 'postMessage').mockImplementation(((message: unknown, options?: StructuredSerializeOptions) => {
    posted.push({ message, transfer: options?.transfer ?? [] });
  }) as typeof self.postMessage);
  vi.stubGlobal('Worker', InThreadWorker);
  await import('./partFile.worker');
  const offInstalled = installEnvironments();
  const offEngraver = registerEnvironment(engraver);
  uninstall = () => {
    offEngraver();
    offInstalled();
  };
});
afterAll(() => {
  uninstall();
  vi.unstubAllGlobals();
});

const PATH = '/p/Scan.korvel';
const FORMATS = ['korvel-assembly'];

/** The file opened through the worker, as File › Open reads it. */
function openInWorker(text: string, readers: readonly ShareReader[] = fileReaders()) {
  fileText = text;
  return readPartFileAt(PATH, () => {}, readers, FORMATS);
}

const doc: DocumentData = {
  format: 'korvel',
  version: 1,
  name: 'Scan',
  units: 'in',
  material: 'Brass',
  features: [{ id: 'w', name: 'Corner', type: 'workPoint', point: [1, 2, 3] }],
  appearances: {},
  sheet: { ...DEFAULT_SHEET },
};
const mesh = {
  id: 'm1',
  name: 'scan',
  visible: true,
  mesh: { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]) },
};

describe('the file reader in its worker', () => {
  it('reads a part with drawings and meshes as the page would, handing the arrays over', async () => {
    const text = partFileText(doc, { drawings: [{ id: 's1', views: [] }], meshes: serializeMeshes([mesh]) });
    const opened = await openInWorker(text);
    expect(opened).toEqual(readPartFile(text, PATH, fileReaders(), FORMATS));
    const { reads } = posted[0].message as { reads: { keys: { meshes?: (typeof mesh)[] } }[] };
    const [entry] = reads.find((r) => r.keys.meshes)!.keys.meshes!;
    expect(posted[0].transfer).toEqual(
      expect.arrayContaining([entry.mesh.positions.buffer, entry.mesh.indices.buffer]),
    );
  });

  it('an environment registered at run time keeps its key through Open in the worker', async () => {
    const text = partFileText(doc, { engraving: 'KORVEL', meshes: serializeMeshes([mesh]) });
    const opened = await openInWorker(text);
    expect(opened.kind === 'part' && opened.shares).toMatchObject({ engraving: 'KORVEL', meshes: [mesh] });
    expect(opened).toEqual(readPartFile(text, PATH, fileReaders(), FORMATS));
    // the worker sent back only what no reader of its own looked at, not the meshes' text again
    expect(Object.keys((posted[0].message as { rest: object }).rest).sort()).toEqual(
      Object.keys(JSON.parse(text) as object)
        .filter((k) => !['features', 'meshes', 'drawings'].includes(k))
        .sort(),
    );
    await expect(openInWorker(text.replace('"engraving":"KORVEL"', '"engraving":7'))).rejects.toThrow(
      'damaged part file: engraving is not a text',
    );
  });

  it.each([
    ['a file cut short', '{"format":"korvel","features":[', 'the file is cut short'],
    ['another format', '{"format":"obj"}', 'not a Korvel file'],
    [
      'a damaged feature',
      '{"format":"korvel","features":[{"id":"a","type":"blob"}]}',
      'damaged part file: feature 0 has no known type',
    ],
  ])('says why it cannot read %s', async (_what, text, error) => {
    await expect(openInWorker(text)).rejects.toThrow(error);
  });

  it('tells what a reader left out by its text', async () => {
    const text = partFileText(doc, { meshes: [{ ...serializeMeshes([mesh])[0], positions: 'AAAA' }] });
    const opened = await openInWorker(text);
    expect(opened.kind === 'part' && opened.leftOut).toEqual([
      { what: 'its mesh bodies', error: 'mesh "scan" positions: 3 bytes is not a multiple of 4' },
    ]);
  });

  it('hands the file’s bytes to the worker rather than copying them, and reads the file again here when it fails', async () => {
    const text = partFileText(doc, { drawings: [], meshes: serializeMeshes([mesh]) });
    loads = 0;
    await openInWorker(text);
    expect(handedOver).toHaveLength(1);
    expect(Object.prototype.toString.call(handedOver[0])).toBe('[object ArrayBuffer]');
    expect(loads).toBe(1);
    workerFails = true;
    try {
      loads = 0;
      expect(await openInWorker(text)).toEqual(readPartFile(text, PATH, fileReaders(), FORMATS));
      expect(loads).toBe(2);
    } finally {
      workerFails = false;
    }
  });

  it('hands an assembly file on untouched', async () => {
    const text = JSON.stringify({ format: 'korvel-assembly', name: 'A' });
    expect(await openInWorker(text)).toEqual({ kind: 'document', data: JSON.parse(text) });
  });
});
