// @vitest-environment jsdom
// The worker of the page's file reader opens a file as the reading on the page's thread does: the same
// document, the same keys of every environment (the mesh arrays handed over whole, not copied), the same
// faults, and what a reader leaves out told by its text.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { partFileText, readPartFile } from '../model/partFile';
import { serializeMeshes } from '../mesh/codec';
import { FILE_KEY_READERS } from './fileKeyReaders';
import { DEFAULT_SHEET, type DocumentData } from '../model/types';

const posted: { message: unknown; transfer: Transferable[] }[] = [];

beforeAll(async () => {
  vi.spyOn(self, 'postMessage').mockImplementation(((message: unknown, options?: StructuredSerializeOptions) => {
    posted.push({ message, transfer: options?.transfer ?? [] });
  }) as typeof self.postMessage);
  await import('./partFile.worker');
});

/** What the worker answers for a file's text, sent as the core's `load_text` answers it. */
function workerReads(text: string): { message: unknown; transfer: Transferable[] } {
  const bytes = new TextEncoder().encode(JSON.stringify(text)).buffer;
  posted.length = 0;
  self.onmessage!(
    new MessageEvent('message', { data: { bytes, path: '/p/Scan.korvel', formats: ['korvel-assembly'] } }),
  );
  return posted[0];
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
  it('reads a part with drawings and meshes as the page would, handing the arrays over', () => {
    const text = partFileText(doc, { drawings: [{ id: 's1', views: [] }], meshes: serializeMeshes([mesh]) });
    const { message, transfer } = workerReads(text);
    const here = readPartFile(text, '/p/Scan.korvel', FILE_KEY_READERS, ['korvel-assembly']);
    expect(message).toEqual({ opened: here });
    const [entry] = (message as { opened: { shares: { meshes: (typeof mesh)[] } } }).opened.shares.meshes;
    expect(transfer).toEqual(expect.arrayContaining([entry.mesh.positions.buffer, entry.mesh.indices.buffer]));
  });

  it.each([
    ['a file cut short', '{"format":"korvel","features":[', 'the file is cut short'],
    ['another format', '{"format":"obj"}', 'not a Korvel file'],
    [
      'a damaged feature',
      '{"format":"korvel","features":[{"id":"a","type":"blob"}]}',
      'damaged part file: feature 0 has no known type',
    ],
  ])('says why it cannot read %s', (_what, text, error) => {
    expect(workerReads(text).message).toEqual({ error });
  });

  it('tells what a reader left out by its text', () => {
    const text = partFileText(doc, { meshes: [{ ...serializeMeshes([mesh])[0], positions: 'AAAA' }] });
    const { message } = workerReads(text) as { message: { opened: { leftOut: unknown[] } } };
    expect(message.opened.leftOut).toEqual([
      { what: 'its mesh bodies', error: 'mesh "scan" positions: 3 bytes is not a multiple of 4' },
    ]);
  });

  it('hands an assembly file on untouched', () => {
    const text = JSON.stringify({ format: 'korvel-assembly', name: 'A' });
    expect(workerReads(text).message).toEqual({ opened: { kind: 'document', data: JSON.parse(text) } });
  });
});
