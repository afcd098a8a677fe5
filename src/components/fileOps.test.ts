import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { useStore } from '../model/store';
import { filletOn, resetStore, resultWith, workPoint } from '../model/store/storeFixture';
import { partFileText } from '../model/partFile';
import { DEFAULT_SHEET } from '../model/types';
import { followPicks } from '../model/store/follow';
import type { RebuildResult } from '../kernel/bundle';
import { commandOf, registerEnvironment } from '../environments/registry';
import { closeTab, followActiveDocument, freshDoc, newTab, resetDocs, switchTab, useDocs } from './docs';
import { useMesh } from '../mesh/store';
import { cube } from '../mesh/ops/testMeshes';
import { drawingActions, drawingUndo } from '../drawing/store';
import {
  IMPORT_FILTERS,
  closeWindow,
  exportAs,
  exportColors,
  importStep,
  OPEN_PROGRESS_MS,
  openPathInTab,
  saveDoc,
} from './fileOps';
import { registerFiles } from './files';
import { modelTab } from './partModeller/tabs';
import type { Btn } from '../environments/ribbon';
import { assemblyEnvironment } from '../assembly/environment';
import { newComponent } from '../assembly/store';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

const disk = new Map<string, string>();
const api = vi.hoisted(() => ({
  kernel: true,
  dialogs: [] as (string | null)[],
  failSave: null as string | null,
  convert: null as ((path: string) => Promise<string>) | null,
  /** What has arrived of a read before the rest of it: bytes and total. */
  arrivedFirst: null as [number, number | null] | null,
}));

vi.mock('../kernel/api', () => {
  const saveDialog = vi.fn(async () => api.dialogs.shift() ?? null);
  const saveText = vi.fn(async (path: string, text: string) => {
    if (api.failSave) throw new Error(api.failSave);
    disk.set(path, text);
  });
  const loadText = vi.fn(async (path: string) => {
    const text = disk.get(path);
    if (text === undefined) throw new Error(`${path}: No such file or directory (os error 2)`);
    return text;
  });
  return {
    hasKernel: () => api.kernel,
    ask: vi.fn(async () => true),
    openDialog: vi.fn(async () => api.dialogs.shift() ?? null),
    saveDialog,
    // the documents' own saves ask their questions themselves; this dialog is the same one
    bareSaveDialog: saveDialog,
    loadText,
    // the same command's answer as the core sends it: the text as a JSON string, all of it at once
    loadTextBytes: vi.fn(async (path: string, arrived: (bytes: number, total: number | null) => void) => {
      if (api.arrivedFirst) arrived(...api.arrivedFirst);
      const bytes = new TextEncoder().encode(JSON.stringify(await loadText(path)));
      arrived(bytes.length, bytes.length);
      return bytes.buffer;
    }),
    saveText,
    // the file's stamp is its text here: another program's write is a `disk.set` of another text
    fileStamp: vi.fn(async (path: string) => (disk.has(path) ? `v:${disk.get(path)}` : null)),
    saveTextChecked: vi.fn(async (path: string, text: string, expect: string | null) => {
      if (expect !== null && disk.has(path) && `v:${disk.get(path)}` !== expect) return { written: false };
      await saveText(path, text);
      return { written: true, stamp: `v:${text}` };
    }),
    inDesktopWindow: () => true,
    saveBase64: vi.fn(),
    loadBytes: vi.fn(async (path: string) => {
      const text = disk.get(path);
      if (text === undefined) throw new Error(`${path}: No such file or directory (os error 2)`);
      return new TextEncoder().encode(text).buffer;
    }),
    convertInventor: vi.fn(async (path: string) => api.convert!(path)),
    closeGuard: vi.fn(async () => undefined),
    listen: vi.fn(() => () => undefined),
  };
});
vi.mock('../kernel/rebuild', () => ({ exportModel: vi.fn(async () => undefined) }));

const { saveDialog, openDialog, loadText, convertInventor, saveText } = await import('../kernel/api');
const { exportModel } = await import('../kernel/rebuild');

const S = () => useStore.getState();
const tabs = () => useDocs.getState().tabs.map((t) => t.name + (t.id === useDocs.getState().active ? '*' : ''));

let unfollow = () => {};
beforeEach(() => {
  vi.useFakeTimers();
  resetStore();
  resetDocs();
  disk.clear();
  vi.clearAllMocks();
  Object.assign(api, { kernel: true, dialogs: [], failSave: null, convert: null, arrivedFirst: null });
  unfollow = followActiveDocument();
});
afterEach(() => {
  unfollow();
  vi.useRealTimers();
});

describe('saving', () => {
  it('asks for a path the first time, writes the part file and marks the document saved under its file name', async () => {
    S().commit([workPoint('p')]);
    api.dialogs = ['/parts/Bracket.korvel'];
    await saveDoc();
    expect(saveDialog).toHaveBeenCalledWith(expect.objectContaining({ defaultPath: 'Part1.korvel' }));
    expect(JSON.parse(disk.get('/parts/Bracket.korvel')!).features.map((f: { id: string }) => f.id)).toEqual(['p']);
    expect([S().path, S().dirty, S().docName]).toEqual(['/parts/Bracket.korvel', false, 'Bracket']);
    expect(tabs()).toEqual(['Bracket*']);
    expect(S().message?.text).toBe('Saved');

    S().commit([workPoint('q')]);
    await saveDoc(); // has a path: no dialog
    expect(saveDialog).toHaveBeenCalledTimes(1);
    expect(S().dirty).toBe(false);
  });

  it('says it is saving while a write runs long, and then only that it saved', async () => {
    S().commit([workPoint('p')]);
    useStore.setState({ path: '/parts/Bracket.korvel', docName: 'Bracket' });
    let release = () => {};
    vi.mocked(saveText).mockImplementationOnce(
      (path: string, text: string) =>
        new Promise<void>((resolve) => {
          release = () => {
            disk.set(path, text);
            resolve();
          };
        }),
    );
    const saving = saveDoc();
    await vi.advanceTimersByTimeAsync(OPEN_PROGRESS_MS - 1);
    expect(S().message).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(S().message).toEqual({ text: 'Saving Bracket.korvel…', level: 'info' });
    // a write longer than a toast lives is told all along
    await vi.advanceTimersByTimeAsync(10_000);
    expect(S().message?.text).toBe('Saving Bracket.korvel…');
    release();
    await saving;
    expect(S().message?.text).toBe('Saved');
    expect(S().dirty).toBe(false);
  });

  it.each<[string, () => Promise<void>, string]>([
    ['Save As', () => saveDoc(true), '/home/ann/parts/Bracket.korvel'],
    ['Export STEP', () => exportAs('step'), '/home/ann/parts/Bracket.step'],
  ])("%s of a saved part proposes its name beside the part's own file", async (_what, run, want) => {
    useStore.setState({ path: '/home/ann/parts/Bracket.korvel', docName: 'Bracket' });
    await run();
    expect(saveDialog).toHaveBeenCalledWith(expect.objectContaining({ defaultPath: want }));
  });

  it('keeps the old file, the unsaved mark and the path when the save fails, and says why by kind', async () => {
    disk.set('/ro/a.korvel', 'old text');
    useStore.setState({ path: '/ro/a.korvel' });
    S().commit([workPoint('p')]);
    api.failSave = '/ro/a.korvel: Permission denied (os error 13)';
    await saveDoc();
    expect(disk.get('/ro/a.korvel')).toBe('old text');
    expect([S().path, S().dirty]).toEqual(['/ro/a.korvel', true]);
    expect(S().message).toEqual({
      text: 'Save failed: you may not write to /ro/a.korvel. Save in a folder of your own, or change the permissions of the file or its folder.',
      level: 'error',
    });
  });

  it('leaves the document marked as changed when it changed while the file was written', async () => {
    useStore.setState({ path: '/p/a.korvel' });
    S().commit([workPoint('p')]);
    const saving = saveDoc();
    S().commit([workPoint('p'), workPoint('q')]);
    await saving;
    expect(JSON.parse(disk.get('/p/a.korvel')!).features).toHaveLength(1);
    expect(S().dirty).toBe(true);
  });

  it('hands the shares the number its save marks the document with', async () => {
    useStore.setState({ path: '/p/a.korvel' });
    const wrote: (number | undefined)[] = [];
    const off = registerEnvironment({
      id: 'probe' as never,
      layer: 99,
      document: { capture: () => null, restore: () => undefined, save: (at?: number) => (wrote.push(at), {}) },
    } as never);
    await saveDoc();
    off();
    expect(wrote).toEqual([S().savedAt]);
  });

  describe('while a rebuild gives the picks their names', () => {
    const fillet = filletOn();
    /** The answer of the rebuild asked before the save arrives while the file is written, as the rebuilder stores it. */
    const namesArrive = () => {
      const result: RebuildResult = {
        ...resultWith(1),
        features: [{ id: 'f', ok: true, picks: [{ i: 0, p: [20, 0, 12], d: [1, 0, 0], name: 'e1:side:c3' }] }],
      };
      S().setResult(result, false);
      S().applyFollowed({ features: followPicks(S().features, result.features)! }, false);
    };

    it.each<[string, boolean, boolean]>([
      ['the tab still open', false, false],
      ['its tab parked meanwhile', true, false],
      ['the tab still open, edited besides', false, true],
      ['its tab parked meanwhile, edited besides', true, true],
    ])('a part saved with %s is unsaved only when edited', async (_n, park, edit) => {
      useStore.setState({ path: '/p/a.korvel' });
      S().commit([fillet]);
      const saving = saveDoc();
      namesArrive();
      if (edit) S().commit([...S().features, workPoint('q')]);
      if (park) newTab();
      await saving;
      expect(JSON.parse(disk.get('/p/a.korvel')!).features[0].edges).toEqual(fillet.edges);
      const doc = park ? useDocs.getState().tabs[0] : null;
      expect(doc ? [doc.dirty, doc.snap!.store.dirty] : [S().dirty, S().dirty]).toEqual([edit, edit]);
      if (!edit) expect((doc?.snap!.store ?? S()).features[0]).toMatchObject({ edges: [{ name: 'e1:side:c3' }] });
    });
  });

  // Mended fault: the save of a tab parked while its file was written compared only the feature list, so a
  // mesh or a drawing sheet added meanwhile was marked saved though the file lacked it, and the tab closed
  // without asking.
  describe('a change made while the file is written', () => {
    const M = () => useMesh.getState();
    it.each<[string, () => void, (() => void) | null]>([
      ['a mesh added', () => void M().addMesh('b', cube()), () => M().undo()],
      ['a drawing sheet added', () => drawingActions.addSheet(), drawingUndo],
      ['the units changed', () => S().setUnits('in'), null],
      ['an appearance set', () => S().setAppearance(0, 'steel'), null],
    ])('%s leaves the document unsaved when its tab was parked, and closing it asks', async (_n, change, undo) => {
      freshDoc('Part1');
      useStore.setState({ path: '/p/a.korvel', docName: 'a' });
      S().commit([workPoint('p')]);
      M().addMesh('a', cube());
      drawingActions.addSheet();
      const written = { meshes: M().meshes.length, sheets: drawingActions.capture().sheets.length };
      const saving = saveDoc();
      change();
      newTab();
      await saving;
      const file = JSON.parse(disk.get('/p/a.korvel')!);
      expect([file.meshes.length, file.drawings.length, file.units]).toEqual([written.meshes, written.sheets, 'mm']);
      const parked = useDocs.getState().tabs[0];
      expect([parked.name, parked.dirty, parked.snap!.store.dirty]).toEqual(['a', true, true]);
      switchTab(parked.id);
      expect([S().dirty, S().path]).toEqual([true, '/p/a.korvel']);
      if (undo) {
        // back to what the file holds is the saved document again
        undo();
        expect(S().dirty).toBe(false);
        return;
      }
      const confirm = vi.fn(async () => false);
      await closeTab(parked.id, confirm);
      expect(confirm).toHaveBeenCalledWith('Close a without saving?');
      expect(tabs()).toEqual(['a*', 'Part1']);
    });

    // Mended fault: an assembly's save whose tab was left during the write marked nothing, so the tab stayed
    // unsaved without its path.
    it.each<[string, () => void, boolean]>([
      ['nothing changed', () => {}, false],
      ['a drawing sheet added', () => drawingActions.addSheet(), true],
      ['a component added', newComponent, true],
    ])('an assembly saved with its tab parked meanwhile, %s, holds the file as saved', async (_n, change, dirty) => {
      const off = registerFiles();
      onTestFinished(off);
      newTab('assembly', 'Rig');
      useStore.setState({ path: '/p/rig.korasm' });
      const saving = saveDoc();
      change();
      newTab();
      await saving;
      expect(JSON.parse(disk.get('/p/rig.korasm')!).name).toBe('rig');
      const parked = useDocs.getState().tabs.find((t) => t.name !== 'Part1')!;
      expect([parked.name, parked.dirty, parked.snap!.store.path]).toEqual(['rig', dirty, '/p/rig.korasm']);
      switchTab(parked.id);
      expect([S().dirty, S().path, S().docName]).toEqual([dirty, '/p/rig.korasm', 'rig']);
    });

    it('with nothing changed meanwhile leaves the parked document saved as the file holds it', async () => {
      freshDoc('Part1');
      useStore.setState({ path: '/p/a.korvel', docName: 'a' });
      S().commit([workPoint('p')]);
      M().addMesh('a', cube());
      drawingActions.addSheet();
      const saving = saveDoc();
      newTab();
      await saving;
      expect(useDocs.getState().tabs[0].dirty).toBe(false);
      switchTab(useDocs.getState().tabs[0].id);
      expect(S().dirty).toBe(false);
      // a change after the save and its undo come back to the saved document
      M().addMesh('b', cube());
      expect(S().dirty).toBe(true);
      M().undo();
      expect(S().dirty).toBe(false);
    });
  });

  // Mended fault: the file text was made before the document took the name of the file, so a part saved as
  // renamed.korvel held "Part1" and opened again as Part1.
  it.each<[string, string | null, boolean]>([
    ['a first save', null, false],
    ['Save As', '/p/old.korvel', true],
  ])('%s writes the name the file is saved under into the file', async (_what, from, saveAs) => {
    if (from) useStore.setState({ path: from, docName: 'old' });
    S().commit([workPoint('p')]);
    api.dialogs = ['/p/renamed.korvel'];
    await saveDoc(saveAs);
    expect(JSON.parse(disk.get('/p/renamed.korvel')!).name).toBe('renamed');
    expect([S().docName, S().dirty, tabs()]).toEqual(['renamed', false, ['renamed*']]);
    resetStore();
    resetDocs();
    await openPathInTab('/p/renamed.korvel');
    expect([S().docName, tabs()]).toEqual(['renamed', ['renamed*']]);
  });

  it('a cancelled dialog writes nothing; outside the desktop program nothing is asked', async () => {
    await saveDoc();
    expect(disk.size).toBe(0);
    api.kernel = false;
    await saveDoc(true);
    expect(saveDialog).toHaveBeenCalledTimes(1);
    expect(S().message).toEqual({ text: 'Opening and saving files needs the Korvel desktop program', level: 'error' });
  });
});

describe('opening', () => {
  const part = (name: string, ids: string[]) =>
    partFileText(
      {
        format: 'korvel',
        version: 1,
        name,
        units: 'in',
        material: 'Brass',
        features: ids.map(workPoint),
        appearances: {},
        sheet: { ...DEFAULT_SHEET },
      },
      { drawings: [], meshes: [] },
    );

  it('opens into the untouched Part1, a second file into a new tab, and an open file by switching to it', async () => {
    disk.set('/p/a.korvel', part('Alpha', ['a']));
    disk.set('/p/b.korvel', part('Beta', ['b']));
    await openPathInTab('/p/a.korvel');
    expect(tabs()).toEqual(['Alpha*']);
    expect([S().path, S().units, S().material]).toEqual(['/p/a.korvel', 'in', 'Brass']);
    await openPathInTab('/p/b.korvel');
    expect(tabs()).toEqual(['Alpha', 'Beta*']);
    vi.mocked(loadText).mockClear();
    await openPathInTab('/p/a.korvel');
    expect(loadText).not.toHaveBeenCalled();
    expect(tabs()).toEqual(['Alpha*', 'Beta']);
    expect(S().features.map((f) => f.id)).toEqual(['a']);
  });

  it.each<[string, string, string]>([
    ['another format', '{"format":"obj"}', 'Could not open x.korvel: not a Korvel file'],
    ['no JSON', 'solid x', 'Could not open x.korvel: not a Korvel file'],
    [
      'a part cut short',
      '{"format":"korvel","features":[{"id":"a","ty',
      'Could not open x.korvel: the file is cut short',
    ],
    [
      'a damaged feature list',
      '{"format":"korvel","features":7}',
      'Could not open x.korvel: damaged part file: features is missing or not a list',
    ],
  ])('a file of %s changes nothing open, says why in words and takes its tab away again', async (_, text, message) => {
    S().commit([workPoint('mine')]);
    disk.set('/p/x.korvel', text);
    await openPathInTab('/p/x.korvel');
    expect(tabs()).toEqual(['Part1*']);
    expect(S().features.map((f) => f.id)).toEqual(['mine']);
    expect(S().message).toEqual({ text: message, level: 'error' });
  });

  it('a failed open into the untouched Part1 keeps that tab', async () => {
    await openPathInTab('/p/gone.korvel');
    expect(tabs()).toEqual(['Part1*']);
    expect(S().message?.text).toBe('Could not open gone.korvel: No such file or directory (os error 2)');
  });

  describe('a slow open', () => {
    // the read of /p/slow.korvel waits until `finish` is called
    let finish = () => {};
    beforeEach(() => {
      disk.set('/p/slow.korvel', part('Slow', ['s']));
      vi.mocked(loadText).mockImplementationOnce(
        (path: string) => new Promise((done) => (finish = () => done(disk.get(path)!))),
      );
    });

    it('lands in the tab it prepared when the user went back to an edited tab meanwhile', async () => {
      S().commit([workPoint('edited')]);
      const opening = openPathInTab('/p/slow.korvel');
      expect(tabs()).toEqual(['Part1', 'Part2*']);
      switchTab(useDocs.getState().tabs[0].id);
      expect(tabs()).toEqual(['Part1*', 'Part2']);
      finish();
      await opening;
      expect(tabs()).toEqual(['Part1', 'Slow*']);
      expect(S().features.map((f) => f.id)).toEqual(['s']);
      const edited = useDocs.getState().tabs[0].snap!.store;
      expect([edited.features.map((f) => f.id), edited.dirty, edited.path]).toEqual([['edited'], true, null]);
    });

    it('opens in a new tab when its prepared tab was closed or worked in meanwhile', async () => {
      S().commit([workPoint('edited')]);
      const opening = openPathInTab('/p/slow.korvel');
      S().commit([workPoint('started')]); // the user starts drawing in the prepared tab
      switchTab(useDocs.getState().tabs[0].id);
      finish();
      await opening;
      expect(tabs()).toEqual(['Part1', 'Part2', 'Slow*']);
      expect(useDocs.getState().tabs[1].snap!.store.features.map((f) => f.id)).toEqual(['started']);
      await closeTab(useDocs.getState().tabs[2].id);
      expect(tabs()).toEqual(['Part1', 'Part2*']);
    });

    it('says how far it is while it runs, and nothing once it has opened', async () => {
      const opening = openPathInTab('/p/slow.korvel');
      await vi.advanceTimersByTimeAsync(OPEN_PROGRESS_MS - 1);
      expect(S().message).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
      expect(S().message).toEqual({ text: 'Opening slow.korvel…', level: 'info' });
      // a read longer than a toast lives is told all along
      await vi.advanceTimersByTimeAsync(10_000);
      expect(S().message?.text).toBe('Opening slow.korvel…');
      finish();
      await opening;
      expect(S().message).toBeNull();
      expect(S().features.map((f) => f.id)).toEqual(['s']);
    });

    it.each<[string, [number, number | null], string]>([
      ['the share of its bytes', [3 << 20, 8 << 20], 'Opening slow.korvel… 37 %'],
      ['the bytes, when the core gives no total', [3 << 20, null], 'Opening slow.korvel… 3 MB'],
    ])('tells %s that have arrived', async (_what, first, text) => {
      api.arrivedFirst = first;
      const opening = openPathInTab('/p/slow.korvel');
      await vi.advanceTimersByTimeAsync(OPEN_PROGRESS_MS);
      expect(S().message?.text).toBe(text);
      finish();
      await opening;
    });

    it('leaves alone a message shown meanwhile', async () => {
      const opening = openPathInTab('/p/slow.korvel');
      await vi.advanceTimersByTimeAsync(OPEN_PROGRESS_MS);
      S().toast('Wireframe');
      await vi.advanceTimersByTimeAsync(2000);
      expect(S().message?.text).toBe('Wireframe');
      finish();
      await opening;
      expect(S().message?.text).toBe('Wireframe');
    });

    it('that fails goes back to where it started and removes its tab', async () => {
      disk.set('/p/slow.korvel', '{"format":"korvel","featu');
      S().commit([workPoint('edited')]);
      const opening = openPathInTab('/p/slow.korvel');
      finish();
      await opening;
      expect(tabs()).toEqual(['Part1*']);
      expect(S().features.map((f) => f.id)).toEqual(['edited']);
      expect(S().message?.text).toBe('Could not open slow.korvel: the file is cut short');
    });
  });

  it('opens a part with damaged meshes without its path, so Save asks for a new name', async () => {
    const text = JSON.parse(part('Scan', ['a']));
    text.meshes = [{ id: 'm', name: 'scan', visible: true, positions: 'AAAA', indices: '' }];
    disk.set('/p/scan.korvel', JSON.stringify(text));
    await openPathInTab('/p/scan.korvel');
    expect(S().features.map((f) => f.id)).toEqual(['a']);
    expect([S().path, S().docName]).toEqual([null, 'Scan']);
    expect(S().message?.text).toMatch(/^Opened scan.korvel without its mesh bodies: mesh "scan" positions/);
    api.dialogs = [null];
    await saveDoc();
    expect(saveDialog).toHaveBeenCalledOnce();
    expect(disk.get('/p/scan.korvel')).toBe(JSON.stringify(text));
  });

  it('keeps the mesh bodies and drawings of a file through open and save when no environment takes them', async () => {
    const text = JSON.parse(part('Scan', []));
    text.meshes = [
      {
        id: 'm',
        name: 'scan',
        visible: true,
        positions: 'AAAAAAAAAAAAAAAAAACAPwAAAAAAAIA/AAAAAA==',
        indices: 'AAAAAAEAAAACAAAA',
      },
    ];
    text.drawings = [{ id: 'd', name: 'Sheet 1', views: [], dims: [], notes: [] }];
    disk.set('/p/scan.korvel', JSON.stringify(text));
    await openPathInTab('/p/scan.korvel');
    await saveDoc();
    const saved = JSON.parse(disk.get('/p/scan.korvel')!);
    expect(saved.meshes).toEqual(text.meshes);
    expect(saved.drawings).toEqual(text.drawings);
  });
});

describe('Inventor files', () => {
  it('shows the conversion error and keeps the prepared tab', async () => {
    api.convert = async () => {
      throw new Error('converting Inventor files needs Autodesk Inventor on Windows');
    };
    await openPathInTab('C:\\parts\\Gear.IPT');
    expect(convertInventor).toHaveBeenCalledWith('C:\\parts\\Gear.IPT');
    expect(S().message).toEqual({
      text: 'converting Inventor files needs Autodesk Inventor on Windows',
      level: 'error',
    });
    expect(S().features).toEqual([]);
  });

  it('opens a converted part as an import feature named after the file, and fits the view', async () => {
    api.convert = async () => '/cache/inventor/Gear-0123456789abcdef.stp';
    await openPathInTab('/parts/Gear.IPT');
    expect(S().docName).toBe('Gear');
    expect(S().features).toMatchObject([{ type: 'import', path: '/cache/inventor/Gear-0123456789abcdef.stp' }]);
    expect(S().message?.text).toBe('Gear.IPT converted with Inventor');
    vi.advanceTimersByTime(600);
    expect(S().viewRequest?.name).toBe('fit');
  });

  it('imports a STEP file directly and an Inventor file once converted', async () => {
    disk.set('/p/plate.step', 'ISO-10303-21;\nHEADER;\n');
    api.dialogs = ['/p/plate.step'];
    await importStep();
    api.convert = async () => '/cache/b.stp';
    api.dialogs = ['/p/b.iam'];
    await importStep();
    expect(S().features.map((f) => (f as { path?: string }).path)).toEqual(['/p/plate.step', '/cache/b.stp']);
  });

  // Mended fault: any file was added as an import feature, which then failed in the tree with
  // "could not read STEP file".
  it.each([
    [
      'an IGES file',
      '/p/bracket.step',
      '                                                                        S      1\n',
      'bracket.step is not a STEP file',
    ],
    ['a text STL', '/p/scan.stp', 'solid scan\nendsolid scan\n', 'scan.stp is not a STEP file'],
    ['an empty file', 'C:\\parts\\empty.STEP', '', 'empty.STEP is not a STEP file'],
    ['a missing file', '/p/gone.step', undefined, '/p/gone.step: No such file or directory (os error 2)'],
  ])('refuses %s and adds nothing to the part', async (_what, path, text, message) => {
    if (text !== undefined) disk.set(path, text);
    api.dialogs = [path];
    await importStep();
    expect(S().features).toEqual([]);
    expect(S().message).toEqual({ text: message, level: 'error' });
  });
});

describe('the ways into Import STEP', () => {
  const importButton = () =>
    modelTab(S())
      .flatMap((p) => p.cols.flat() as Btn[])
      .find((b) => b.label === 'Import')!;

  it.each([
    ["the File menu's command", () => commandOf('file.importStep')!()],
    ["the 3D Model tab's Import button", () => importButton().run!()],
  ])('%s asks alike and refuses an IGES file with its name', async (_way, run) => {
    const off = registerFiles();
    try {
      disk.set('/p/hammer.igs', `${' '.repeat(72)}S      1\n`);
      api.dialogs = ['/p/hammer.igs'];
      run();
      await vi.waitFor(() => expect(S().message).not.toBeNull());
      expect(openDialog).toHaveBeenCalledWith({ title: 'Import', filters: IMPORT_FILTERS });
      expect(S().message).toEqual({ text: 'hammer.igs is not a STEP file', level: 'error' });
      expect(S().features).toEqual([]);
    } finally {
      off();
    }
  });
});

describe('exporting', () => {
  it('sends the whole feature list, the part name, body names and appearance colours', async () => {
    S().commit([workPoint('a'), workPoint('b')]);
    useStore.setState({ marker: 1, docName: 'Bracket', appearances: { k1: 'brass' } });
    S().setResult(resultWith(2), false);
    api.dialogs = ['/out/b.step'];
    await exportAs('step');
    expect(saveDialog).toHaveBeenCalledWith(
      expect.objectContaining({
        defaultPath: 'Bracket.step',
        filters: [{ name: 'STEP', extensions: ['step', 'stp'] }],
      }),
    );
    expect(exportModel).toHaveBeenCalledWith(S().features, '/out/b.step', 'step', {
      name: 'Bracket',
      names: ['Body1', 'Body2'],
      colors: [null, [0xe0 / 255, 0xb4 / 255, 0x5c / 255]],
    });
    expect(S().message?.text).toBe('Exported b.step');
  });

  it('an assembly at its top level exports STEP only', async () => {
    const exportStep = vi.fn(async () => undefined);
    const off = registerEnvironment(
      assemblyEnvironment({
        document: {
          early: true,
          capture: () => null,
          restore: () => {},
          file: {
            format: 'korvel-assembly',
            isOpen: () => true,
            open: () => true,
            save: async () => true,
            text: () => null,
            exportStep,
          },
        },
      }),
    );
    await exportAs('stl');
    expect(S().message).toEqual({ text: 'STL export works on parts: export STEP for the assembly', level: 'error' });
    await exportAs('step');
    expect(exportStep).toHaveBeenCalledOnce();
    expect(exportModel).not.toHaveBeenCalled();
    off();
  });

  // an unknown appearance id wears the default grey, as on screen
  it.each<[Record<string, string>, { key: string }[], (string | null)[]]>([
    [{}, [{ key: 'a' }], [null]],
    [{ a: 'plasticRed' }, [{ key: 'a' }, { key: 'b' }], ['d42a2a', null]],
    [{ '1': 'plasticRed', b: 'aluBlue' }, [{ key: 'a' }, { key: 'b' }], [null, '1f4fa8']],
    [{ '0': 'brass' }, [{ key: '' }], ['e0b45c']],
    [{ a: 'unknown' }, [{ key: 'a' }], ['9aa3b5']],
  ])('colours of %j for %j', (table, bodies, hex) => {
    const toHex = (c: number[] | null) =>
      c
        ? c
            .map((x) =>
              Math.round(x * 255)
                .toString(16)
                .padStart(2, '0'),
            )
            .join('')
        : null;
    expect(exportColors(table, bodies).map(toHex)).toEqual(hex);
  });
});

describe('closing the window', () => {
  const quit = vi.fn(async () => undefined);
  beforeEach(() => quit.mockClear());

  it('closes at once when nothing is unsaved, without a question', async () => {
    const ask = vi.fn(async () => 'cancel' as const);
    await closeWindow(ask, quit);
    expect(ask).not.toHaveBeenCalled();
    expect(quit).toHaveBeenCalledOnce();
  });

  it.each<['cancel' | 'discard', number]>([
    ['cancel', 0],
    ['discard', 1],
  ])('asks once for all unsaved documents; %s closes %i times and saves nothing', async (answer, quits) => {
    S().commit([workPoint('a')]);
    newTab('part');
    newTab('part');
    S().commit([workPoint('c')]);
    const ask = vi.fn(async () => answer);
    await closeWindow(ask, quit);
    expect(ask).toHaveBeenCalledExactlyOnceWith('Save the changes to Part1, Part3 before closing?');
    expect(quit).toHaveBeenCalledTimes(quits);
    expect(disk.size).toBe(0);
    expect(tabs()).toEqual(['Part1', 'Part2', 'Part3*']);
  });

  it('saves every unsaved document before it closes, and stays open when one save is cancelled', async () => {
    S().commit([workPoint('a')]);
    newTab('part');
    S().commit([workPoint('b')]);
    api.dialogs = ['/p/A.korvel', null];
    await closeWindow(async () => 'save', quit);
    expect([...disk.keys()]).toEqual(['/p/A.korvel']);
    expect(quit).not.toHaveBeenCalled();
    expect(tabs()).toEqual(['A', 'Part2*']);
    expect(S().dirty).toBe(true);

    api.dialogs = ['/p/B.korvel'];
    await closeWindow(async () => 'save', quit);
    expect([...disk.keys()]).toEqual(['/p/A.korvel', '/p/B.korvel']);
    expect(quit).toHaveBeenCalledOnce();
  });
});
