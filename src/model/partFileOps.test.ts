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
import { readDrawingKeys } from '../drawing/fileKeys';
import { readMeshKeys } from '../mesh/fileKeys';

// the environments that keep keys in a part file, as the program registers them
const READERS = [readMeshKeys, readDrawingKeys];
const openFile = (path: string, files: FileCommands, to: OpenTargets) =>
  openPartFile(path, files, to, READERS, ['korvel-assembly']);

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
    loadShares: vi.fn(() => calls.push('shares')),
    loadDocumentFile: vi.fn(() => calls.push('assembly') > 0),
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
    const { calls, targets, commands } = harness({
      '/p/a.korvel': partFileText(doc, { drawings: [], meshes: serializeMeshes([mesh]) }),
    });
    expect(await openFile('/p/a.korvel', commands, targets)).toBe('opened');
    expect(calls).toEqual(['document', 'shares']);
    expect(targets.loadDocument).toHaveBeenCalledWith(doc, '/p/a.korvel');
    expect(targets.loadShares).toHaveBeenCalledWith({ drawings: [], projection: 'first', meshes: [mesh] });
    vi.advanceTimersByTime(FIT_DELAY_MS - 1);
    expect(targets.fit).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(targets.fit).toHaveBeenCalledOnce();
  });

  it('hands an assembly file to the assembly loader', async () => {
    const { calls, targets, commands } = harness({ '/p/a.korasm': '{"format":"korvel-assembly","components":[]}' });
    expect(await openFile('/p/a.korasm', commands, targets)).toBe('opened');
    expect(calls).toEqual(['assembly']);
  });

  it('readies its document only once the file is read and checked, and loads nothing when that is refused', async () => {
    const { calls, targets, commands } = harness({
      '/p/a.korvel': partFileText(doc, { drawings: [], meshes: [] }),
      '/p/bad.korvel': '{',
    });
    targets.land = vi.fn(() => calls.push('land') < 0);
    expect(await openFile('/p/a.korvel', commands, targets)).toBe('dropped');
    expect(calls).toEqual(['land']);
    expect(await openFile('/p/bad.korvel', commands, targets)).toBe('failed');
    expect(calls).toEqual(['land']);
  });

  const brokenMesh = JSON.stringify({
    ...JSON.parse(partFileText(doc, { drawings: [], meshes: [] })),
    meshes: [{ ...serializeMeshes([mesh])[0], indices: 'AwAAAA==' }],
  });
  it.each<[string, string, string | RegExp]>([
    [
      'a file that cannot be read',
      '/p/missing.korvel',
      'Could not open missing.korvel: No such file or directory (os error 2)',
    ],
    // the command layer rejects with an Error holding the core's text, which shows without the error's kind
    [
      'a file whose read is refused',
      '/p/locked.korvel',
      'Could not open locked.korvel: Permission denied (os error 13)',
    ],
    ['a file that is not JSON', '/p/text.korvel', 'Could not open text.korvel: not a Korvel file'],
    ['a file of another format', '/p/other.json', 'Could not open other.json: not a Korvel file'],
    ['a part file cut short', '/p/cut.korvel', 'Could not open cut.korvel: the file is cut short'],
  ])(
    'loads nothing from %s (so no later save can overwrite the file with less) and says why',
    async (_, path, message) => {
      const { calls, targets, commands } = harness({
        '/p/text.korvel': 'format: korvel',
        '/p/other.json': '{"format":"obj"}',
        '/p/cut.korvel': partFileText(doc, { drawings: [], meshes: [] }).slice(0, 60),
        '/p/broken.korvel': brokenMesh,
      });
      expect(await openFile(path, commands, targets)).toBe('failed');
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

describe('opening a part file whose mesh bodies are damaged', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('opens the part, drawings and settings without the meshes and without the path, and says why', async () => {
    const sheet = {
      id: 's1',
      name: 'Sheet 1',
      paper: 'A4',
      landscape: true,
      views: [],
      dims: [],
      notes: [],
      projection: 'third',
    };
    const text = JSON.stringify({
      ...JSON.parse(partFileText({ ...doc, units: 'in' }, { drawings: [sheet as never], meshes: [] })),
      meshes: [{ ...serializeMeshes([mesh])[0], indices: 'AwAAAA==' }],
    });
    const { calls, targets, commands } = harness({ '/p/broken.korvel': text });
    expect(await openFile('/p/broken.korvel', commands, targets)).toBe('opened');
    expect(calls).toEqual(['document', 'shares']);
    expect(targets.loadDocument).toHaveBeenCalledWith({ ...doc, units: 'in' }, null);
    expect(targets.loadShares).toHaveBeenCalledWith({ drawings: [sheet], projection: 'third', meshes: [] });
    expect(targets.toast).toHaveBeenCalledWith(
      expect.stringMatching(/^Opened broken.korvel without its mesh bodies: mesh "scan" indices: /),
      'error',
    );
    vi.runAllTimers();
    expect(targets.fit).not.toHaveBeenCalled();
  });
});

describe('saving a part file', () => {
  const through = (commands: FileCommands) => (path: string, text: string) =>
    commands.saveText(path, text).then(() => true);

  it('writes the part file text through the core', async () => {
    const { commands } = harness({});
    expect(
      await savePartFile('/p/a.korvel', doc, { drawings: [], meshes: serializeMeshes([mesh]) }, through(commands)),
    ).toBe(true);
    expect(commands.saveText).toHaveBeenCalledWith(
      '/p/a.korvel',
      partFileText(doc, { drawings: [], meshes: serializeMeshes([mesh]) }),
    );
  });

  it('writes nothing when a number is not finite', async () => {
    const { commands } = harness({});
    const bad = { ...doc, sheet: { ...DEFAULT_SHEET, kFactor: NaN } };
    await expect(savePartFile('/p/a.korvel', bad, { drawings: [], meshes: [] }, through(commands))).rejects.toThrow(
      'sheet.kFactor is not a finite number',
    );
    expect(commands.saveText).not.toHaveBeenCalled();
  });

  const DENIED = (p: string) =>
    `Save failed: you may not write to ${p}. Save in a folder of your own, or change the permissions of the file or its folder.`;
  const NO_FOLDER = (p: string) => `Save failed: the folder of ${p} does not exist. Choose an existing folder.`;
  const FULL = (p: string) =>
    `Save failed: the disk is full, so ${p} was not written. Free some space or save on another disk.`;
  // the kind comes from the system's error number at the end of the core's text, never from its words
  it.each<[unknown, string, string]>([
    [new Error('/home/u/a.korvel: Permission denied (os error 13)'), '/home/u/a.korvel', DENIED('/home/u/a.korvel')],
    ['/mnt/cd/a.korvel: Read-only file system (os error 30)', '/mnt/cd/a.korvel', DENIED('/mnt/cd/a.korvel')],
    ['/x/a.korvel: Operation not permitted (os error 1)', '/x/a.korvel', DENIED('/x/a.korvel')],
    ['/gone/a.korvel: No such file or directory (os error 2)', '/gone/a.korvel', NO_FOLDER('/gone/a.korvel')],
    // a folder on the path that is a file or a pipe: the folder is there, so the system's own words say why
    [
      '/f/a.korvel: Not a directory (os error 20)',
      '/f/a.korvel',
      'Save failed: /f/a.korvel: Not a directory (os error 20)',
    ],
    ['/u/a.korvel: No space left on device (os error 28)', '/u/a.korvel', FULL('/u/a.korvel')],
    ['/u/a.korvel: Disk quota exceeded (os error 122)', '/u/a.korvel', FULL('/u/a.korvel')],
    // words alone decide nothing
    ['access denied', '/home/u/Documents/a.korvel', 'Save failed: access denied'],
    ['path not found', '/home/u/Documents/a.korvel', 'Save failed: path not found'],
    [
      '/u/a.korvel: Is a directory (os error 21)',
      '/u/a.korvel',
      'Save failed: /u/a.korvel: Is a directory (os error 21)',
    ],
    ['(os error 13) came first', '/u/a.korvel', 'Save failed: (os error 13) came first'],
  ])('a save failing with %j on %s shows %j', (e, path, text) => {
    expect(saveErrorText(e, path)).toBe(text);
  });
});
