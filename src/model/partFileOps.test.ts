import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serializeMeshes } from '../mesh/codec';
import { partFileText } from './partFile';
import {
  FIT_DELAY_MS,
  openPartFile,
  saveErrorText,
  savePartFile,
  type FileCommands,
  type OpenTargets,
} from './partFileOps';
import { DEFAULT_SHEET, type DocumentData } from './types';

const doc: DocumentData = {
  format: 'korvel',
  version: 1,
  name: 'Bracket',
  units: 'mm',
  material: 'Brass',
  features: [],
  appearances: {},
  sheet: { ...DEFAULT_SHEET },
};
const mesh = {
  id: 'm1',
  name: 'scan',
  visible: true,
  mesh: { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]) },
};

function harness(files: Record<string, string>) {
  const calls: string[] = [];
  const targets: OpenTargets = {
    loadDocument: vi.fn(() => calls.push('document')),
    loadDrawings: vi.fn(() => calls.push('drawings')),
    loadMeshes: vi.fn(() => calls.push('meshes')),
    loadAssembly: vi.fn(() => calls.push('assembly')),
    toast: vi.fn(),
    fit: vi.fn(),
  };
  const commands: FileCommands = {
    loadText: async (path) => {
      if (path.endsWith('locked.korvel')) throw new Error(`${path}: Permission denied (os error 13)`);
      if (!(path in files)) throw `${path}: No such file or directory (os error 2)`;
      return files[path];
    },
    saveText: vi.fn(async () => undefined),
  };
  return { calls, targets, commands };
}

describe('opening a part file', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('loads the part, then its drawings and meshes, and zooms to fit 300 ms later', async () => {
    const { calls, targets, commands } = harness({ '/p/a.korvel': partFileText(doc, [], serializeMeshes([mesh])) });
    expect(await openPartFile('/p/a.korvel', commands, targets)).toBe(true);
    expect(calls).toEqual(['document', 'drawings', 'meshes']);
    expect(targets.loadDocument).toHaveBeenCalledWith(doc, '/p/a.korvel');
    expect(targets.loadDrawings).toHaveBeenCalledWith([], 'first');
    expect(targets.loadMeshes).toHaveBeenCalledWith([mesh]);
    vi.advanceTimersByTime(FIT_DELAY_MS - 1);
    expect(targets.fit).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(targets.fit).toHaveBeenCalledOnce();
  });

  it('hands an assembly file to the assembly loader', async () => {
    const { calls, targets, commands } = harness({ '/p/a.korasm': '{"format":"korvel-assembly","components":[]}' });
    expect(await openPartFile('/p/a.korasm', commands, targets)).toBe(true);
    expect(calls).toEqual(['assembly']);
  });

  const brokenMesh = JSON.stringify({
    ...JSON.parse(partFileText(doc, [], [])),
    meshes: [{ ...serializeMeshes([mesh])[0], indices: 'AwAAAA==' }],
  });
  it.each<[string, string, string | RegExp]>([
    [
      'a file that cannot be read',
      '/p/missing.korvel',
      'Open failed: /p/missing.korvel: No such file or directory (os error 2)',
    ],
    // the command layer rejects with an Error holding the core's text, which shows without the error's kind
    [
      'a file whose read is refused',
      '/p/locked.korvel',
      'Open failed: /p/locked.korvel: Permission denied (os error 13)',
    ],
    ['a file that is not JSON', '/p/text.korvel', /^Open failed: SyntaxError: /],
    ['a file of another format', '/p/other.json', 'Open failed: Error: not a Korvel file'],
    ['a part whose mesh does not decode', '/p/broken.korvel', /^Open failed: Error: mesh "scan" indices: /],
  ])(
    'loads nothing from %s (so no later save can overwrite the file with less) and says why',
    async (_, path, message) => {
      const { calls, targets, commands } = harness({
        '/p/text.korvel': 'format: korvel',
        '/p/other.json': '{"format":"obj"}',
        '/p/broken.korvel': brokenMesh,
      });
      expect(await openPartFile(path, commands, targets)).toBe(false);
      expect(calls).toEqual([]);
      expect(targets.toast).toHaveBeenCalledWith(
        typeof message === 'string' ? message : expect.stringMatching(message),
        'error',
      );
      vi.runAllTimers();
      expect(targets.fit).not.toHaveBeenCalled();
    },
  );
});

describe('saving a part file', () => {
  it('writes the part file text through the core', async () => {
    const { commands } = harness({});
    await savePartFile('/p/a.korvel', doc, [], serializeMeshes([mesh]), commands);
    expect(commands.saveText).toHaveBeenCalledWith('/p/a.korvel', partFileText(doc, [], serializeMeshes([mesh])));
  });

  it('writes nothing when a number is not finite', async () => {
    const { commands } = harness({});
    const bad = { ...doc, sheet: { ...DEFAULT_SHEET, kFactor: NaN } };
    await expect(savePartFile('/p/a.korvel', bad, [], [], commands)).rejects.toThrow(
      'sheet.kFactor is not a finite number',
    );
    expect(commands.saveText).not.toHaveBeenCalled();
  });

  const BLOCKED = (p: string) =>
    `Windows blocked saving to ${p}. Allow Korvel in Windows Security > Ransomware protection > Controlled folder access, or save on another drive.`;
  it.each<[unknown, string, string]>([
    ['C:\\a.korvel: Access is denied. (os error 5)', 'C:\\a.korvel', BLOCKED('C:\\a.korvel')],
    [new Error('Permission DENIED'), '/home/u/a.korvel', BLOCKED('/home/u/a.korvel')],
    ['path not found', 'C:\\Users\\u\\Documents\\a.korvel', BLOCKED('C:\\Users\\u\\Documents\\a.korvel')],
    ['Not Found', '/home/u/desktop/a.korvel', BLOCKED('/home/u/desktop/a.korvel')],
    ['path not found', 'C:\\Users\\u\\Parts\\a.korvel', 'Save failed: path not found'],
    ['path not found', 'C:\\MyDocuments\\a.korvel', 'Save failed: path not found'],
    ['disk full (os error 28)', 'C:\\Users\\u\\Documents\\a.korvel', 'Save failed: disk full (os error 28)'],
  ])('a save failing with %j on %s shows %j', (e, path, text) => {
    expect(saveErrorText(e, path)).toBe(text);
  });
});
