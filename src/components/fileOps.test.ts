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
import { IMPORT_FILTERS, closeWindow, exportAs, exportColors, importStep, openPathInTab, saveDoc } from './fileOps';
import { exportingProgress, OPEN_PROGRESS_MS } from './progressLine';
import { registerFiles } from './files';
import { modelTab } from './partModeller/tabs';
import type { Btn } from '../environments/ribbon';
import { assemblyEnvironment } from '../assembly/environment';
import { cancelTool, editInPlace, exitEdit, moveBy, newComponent, startMove, useAsm } from '../assembly/store';
import { translation } from '../assembly/solve';
import type { AsmDoc } from '../assembly/types/records';
import { withShellEnvironments } from './environmentFixture';
import { finalizeSketch } from '../model/store';
import { sketchFeature } from '../model/store/storeFixture';
import { SketchBuilder } from '../sketch/builder';
import { formActions, useForm } from '../form/store';
import type { Feature, FormFeature, SketchFeature } from '../model/types';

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
    HostStopped: class HostStopped extends Error {},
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
vi.mock('../kernel/rebuild', () => ({
  exportModel: vi.fn(async () => undefined),
}));
// The region finder fails only when a test asks it to.
const finder = vi.hoisted(() => ({ fail: null as string | null }));
vi.mock('../sketch/profiles', async (original) => {
  const real = await original<typeof import('../sketch/profiles')>();
  return {
    ...real,
    computeRegions: (sk: Parameters<typeof real.computeRegions>[0]) => {
      if (finder.fail) throw new Error(finder.fail);
      return real.computeRegions(sk);
    },
  };
});

const { saveDialog, openDialog, loadText, convertInventor, saveText, listen } = await import('../kernel/api');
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
  Object.assign(api, {
    kernel: true,
    dialogs: [],
    failSave: null,
    convert: null,
    arrivedFirst: null,
  });
  finder.fail = null;
  unfollow = followActiveDocument();
});
afterEach(() => {
  unfollow();
  vi.useRealTimers();
});

// The row: a large part's export ran a minute without a word, then was killed.
describe('the status line while a part is exported', () => {
  it('tells the step the core takes for this file, how long it has run and how long its writing may take', () => {
    let told: (step: unknown) => void = () => {};
    vi.mocked(listen).mockImplementationOnce((_event, handler) => {
      told = handler as (step: unknown) => void;
      return () => {};
    });
    const progress = exportingProgress('scan.step', '/w/scan.step');
    expect(S().message).toBeNull();
    vi.advanceTimersByTime(OPEN_PROGRESS_MS);
    expect(S().message?.text).toBe('Exporting scan.step… 0 s');
    told({ command: 'export_model', path: '/w/scan.step', step: 'rebuilding' });
    vi.advanceTimersByTime(2000);
    expect(S().message?.text).toBe('Exporting scan.step… rebuilding the part · 2 s');
    // another export's step is not this one's
    told({
      command: 'export_model',
      path: '/w/other.step',
      step: 'writing',
      allowed: 61,
    });
    told({
      command: 'export_model',
      path: '/w/scan.step',
      step: 'writing',
      allowed: 206,
    });
    vi.advanceTimersByTime(3000);
    expect(S().message?.text).toBe('Exporting scan.step… writing the file · 5 s of up to 206 s');
    progress.done();
    expect(S().message).toBeNull();
  });

  it("an assembly's export tells its own steps, never a part's export to the same file", () => {
    let told: (step: unknown) => void = () => {};
    vi.mocked(listen).mockImplementationOnce((_event, handler) => {
      told = handler as (step: unknown) => void;
      return () => {};
    });
    const progress = exportingProgress('rig.step', '/w/rig.step', 'assembly_request');
    vi.advanceTimersByTime(OPEN_PROGRESS_MS);
    told({
      command: 'export_model',
      path: '/w/rig.step',
      step: 'writing',
      allowed: 61,
    });
    told({
      command: 'assembly_request',
      path: '/w/rig.step',
      step: 'writing',
      allowed: 150,
    });
    vi.advanceTimersByTime(1000);
    expect(S().message?.text).toBe('Exporting rig.step… writing the file · 1 s of up to 150 s');
    progress.done();
  });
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
    expect(S().message).toEqual({
      text: 'Saving Bracket.korvel…',
      level: 'info',
    });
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
    useStore.setState({
      path: '/home/ann/parts/Bracket.korvel',
      docName: 'Bracket',
    });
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
      document: {
        capture: () => null,
        restore: () => undefined,
        save: (at?: number) => (wrote.push(at), {}),
      },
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
        features: [
          {
            id: 'f',
            ok: true,
            picks: [{ i: 0, p: [20, 0, 12], d: [1, 0, 0], name: 'e1:side:c3' }],
          },
        ],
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
      if (!edit)
        expect((doc?.snap!.store ?? S()).features[0]).toMatchObject({
          edges: [{ name: 'e1:side:c3' }],
        });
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
      const written = {
        meshes: M().meshes.length,
        sheets: drawingActions.capture().sheets.length,
      };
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
    expect(S().message).toEqual({
      text: 'Opening and saving files needs the Korvel desktop program',
      level: 'error',
    });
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
      expect(S().message).toEqual({
        text: 'Opening slow.korvel…',
        level: 'info',
      });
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
      expect(openDialog).toHaveBeenCalledWith({
        title: 'Import',
        filters: IMPORT_FILTERS,
      });
      expect(S().message).toEqual({
        text: 'hammer.igs is not a STEP file',
        level: 'error',
      });
      expect(S().features).toEqual([]);
    } finally {
      off();
    }
  });
});

describe('exporting', () => {
  it('sends the whole feature list, the part name, body names and appearance colours', async () => {
    S().commit([workPoint('a'), workPoint('b')]);
    useStore.setState({
      marker: 1,
      docName: 'Bracket',
      appearances: { k1: 'brass' },
    });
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

  // The row: File → Export STL in a Mesh document said "nothing to export" with the scan on screen.
  it.each<[string, (ids: string[]) => void, number]>([
    ['the selected mesh', (ids) => useMesh.setState({ selected: ids[1] }), 1],
    ['every visible mesh when none is selected', () => useMesh.setState({ selected: null }), 2],
  ])('STL of a document without solid bodies writes %s', async (_what, choose, count) => {
    const { saveBase64 } = await import('../kernel/api');
    useMesh.setState({ meshes: [], selected: null });
    useMesh.getState().addMesh('scan.stl', cube());
    useMesh.getState().addMesh('other.stl', cube());
    useMesh.getState().addMesh('hidden.stl', cube());
    const ids = useMesh.getState().meshes.map((m) => m.id);
    useMesh.setState({
      meshes: useMesh.getState().meshes.map((m, i) => (i === 2 ? { ...m, visible: false } : m)),
    });
    choose(ids);
    api.dialogs = ['/out/scan.stl'];
    await exportAs('stl');
    expect(exportModel).not.toHaveBeenCalled();
    const [path, data] = vi.mocked(saveBase64).mock.calls.at(-1)!;
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const triangles = new DataView(bytes.buffer).getUint32(80, true);
    expect([path, triangles, bytes.length]).toEqual(['/out/scan.stl', 12 * count, 84 + 50 * 12 * count]);
    expect(S().message?.text).toBe('Exported scan.stl');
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
    expect(S().message).toEqual({
      text: 'STL export works on parts: export STEP for the assembly',
      level: 'error',
    });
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

// Edits in an open sketch or form were no unsaved work: the tab showed no mark, closing asked nothing, and Save
// wrote the part without them and marked it saved.
describe('work edited in place', () => {
  const XY = {
    origin: [0, 0, 0],
    xDir: [1, 0, 0],
    normal: [0, 0, 1],
  } as SketchFeature['plane'];
  const ask = vi.fn(async () => false);
  let shownFaces = 0;
  const marked = () => useDocs.getState().tabs.find((t) => t.id === useDocs.getState().active)!.dirty;
  const saved = (path: string) => JSON.parse(disk.get(path)!) as { features: Feature[] };
  const entities = (f: Feature | undefined) => (f as SketchFeature).sketch.entities.length;
  /** Two lines from the origin, as the line tool leaves them. */
  const twoLines = () => {
    const b = new SketchBuilder();
    const o = b.point(0, 0);
    b.line(o, b.point(10, 0));
    b.line(o, b.point(0, 10));
    return b.sk;
  };
  /** A saved part holding one sketch with a line, open in its tab. */
  const savedSketchPart = () => {
    const b = new SketchBuilder();
    b.line(b.point(0, 0), b.point(20, 0));
    const sketch = finalizeSketch(sketchFeature('s1', 0), b.sk);
    disk.set('/p/Block.korvel', partFileText({ ...S().documentData(), name: 'Block', features: [sketch] }, {}));
    S().loadDocument({ ...S().documentData(), name: 'Block', features: [sketch] }, '/p/Block.korvel');
    expect(marked()).toBe(false);
  };
  beforeEach(() => ask.mockClear());

  it.each<[string, () => void, (f: Feature[]) => unknown, unknown, string]>([
    [
      'a line drawn in an opened saved sketch',
      () => {
        savedSketchPart();
        S().editSketch('s1');
        expect(marked()).toBe(false);
        const b = new SketchBuilder();
        Object.assign(b.sk, structuredClone(S().sketch!));
        b.line(b.point(0, 5), b.point(20, 5));
        expect(S().setSketch(b.sk)).toBe(true);
      },
      (f) => f.map(entities),
      [2],
      'sketch',
    ],
    [
      'two lines in a new sketch',
      () => {
        S().startSketch(XY);
        expect(S().setSketch(twoLines())).toBe(true);
      },
      (f) => f.map(entities),
      [2],
      'sketch',
    ],
    [
      'a form with a box placed and OK',
      () => {
        formActions.start();
        formActions.okTool();
        shownFaces = useForm.getState().cage.faces.length;
      },
      (f) => f.map((x) => [x.type, (x as FormFeature).faces.length === shownFaces && shownFaces > 0]),
      [['form', true]],
      'model',
    ],
  ])(
    '%s: marks the tab at once, asks before the tab closes, and Save writes what is on screen',
    async (_, make, kept, want, mode) => {
      make();
      expect(marked()).toBe(true);
      // the tab's close asks; No keeps the work as it is, still open
      await closeTab(useDocs.getState().active, ask);
      expect(ask).toHaveBeenCalledOnce();
      expect(marked()).toBe(true);
      api.dialogs = ['/p/Shown.korvel'];
      await saveDoc(true);
      expect(kept(saved('/p/Shown.korvel').features)).toEqual(want);
      // a sketch stays open after the save, a form session is finished
      expect([marked(), S().dirty, S().mode, useForm.getState().active]).toEqual([false, false, mode, false]);
    },
  );

  // Save finished the open sketch: Ctrl+S put the user out of the sketch, and the Ctrl+Z after it took back the
  // whole sketch instead of its last line.
  it('a save in a sketch leaves it open: undo steps its last line back and marks the tab again, Finish commits that', async () => {
    savedSketchPart();
    S().editSketch('s1');
    const add = (y: number) => {
      const b = new SketchBuilder();
      Object.assign(b.sk, structuredClone(S().sketch!));
      b.line(b.point(0, y), b.point(20, y));
      expect(S().setSketch(b.sk)).toBe(true);
    };
    add(5);
    add(9);
    S().setSketchTool('line');
    const steps = S().past.length;
    await saveDoc();
    expect(saved('/p/Block.korvel').features.map(entities)).toEqual([3]);
    expect([S().mode, S().editSketchId, S().sketchTool, S().sketch!.entities.length]).toEqual([
      'sketch',
      's1',
      'line',
      3,
    ]);
    expect([marked(), S().past.length]).toEqual([false, steps + 1]);
    S().undo();
    expect([S().sketch!.entities.length, marked()]).toEqual([2, true]);
    S().finishSketch();
    expect([S().features.map(entities), S().past.length, marked()]).toEqual([[2], steps + 2, true]);
    // the part's undo goes back to the sketch as it was saved
    S().undo();
    expect([S().features.map(entities), marked()]).toEqual([[3], false]);
  });

  // A new sketch left empty goes away with its start step, and the document took back the unsaved mark it had
  // before the start: after a save in between, the tab showed saved while the file held a sketch the part had not.
  it.each([
    ['finished', () => S().finishSketch()],
    ['cancelled', () => S().cancelSketch()],
  ])('a new sketch saved while empty and then %s leaves the tab unsaved', async (_, leave) => {
    savedSketchPart();
    S().startSketch(XY);
    await saveDoc();
    expect(saved('/p/Block.korvel').features.map(entities)).toEqual([1, 0]);
    expect(marked()).toBe(false);
    leave();
    expect([S().mode, S().features.map(entities)]).toEqual(['model', [1]]);
    expect(marked()).toBe(true);
  });

  // The first, untouched part took the opened file and the form being made in it was dropped.
  it('an open while a new form is made in the untouched first part goes to a tab of its own; the form stays', async () => {
    disk.set('/p/a.korvel', partFileText({ ...S().documentData(), name: 'A', features: [workPoint('a')] }, {}));
    formActions.start();
    formActions.okTool();
    await openPathInTab('/p/a.korvel');
    expect(tabs()).toEqual(['Part1', 'A*']);
    switchTab('doc1');
    expect(S().features.map((f) => f.type)).toEqual(['form']);
    expect(useDocs.getState().tabs.map((t) => t.dirty)).toEqual([true, false]);
  });

  it('a sketch undone back to what was opened is no change, and one looked into saves without leaving it', async () => {
    savedSketchPart();
    S().editSketch('s1');
    const opened = S().sketch!;
    expect(
      S().setSketch({
        ...opened,
        points: opened.points.map((p) => (p.id === 'o' ? p : { ...p, y: p.y + 1 })),
      }),
    ).toBe(true);
    expect(marked()).toBe(true);
    S().undo();
    expect(marked()).toBe(false);
    await saveDoc();
    expect([S().mode, marked()]).toEqual(['sketch', false]);
  });

  // The save's own toast replaced the error of the sketch it finished: the file held drawn lines whose profiles were
  // never found, and the user was told only that it was saved.
  it('a sketch whose profiles cannot be found is saved with what is drawn, and the save says what went wrong', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    S().startSketch(XY);
    const b = new SketchBuilder();
    b.rect(0, 0, 10, 10);
    expect(S().setSketch(b.sk)).toBe(true);
    finder.fail = 'open loop';
    api.dialogs = ['/p/Failed.korvel'];
    await saveDoc();
    expect(saved('/p/Failed.korvel').features.map(entities)).toEqual([4]);
    expect(S().message).toEqual({
      text: 'Saved  ·  Sketch1: could not find the closed profiles (open loop)',
      level: 'error',
    });
    expect([marked(), S().mode]).toEqual([false, 'sketch']);
  });

  describe('in an assembly', () => {
    /** An assembly saved at /p/rig.korasm with two empty components, the second one free to move. */
    const savedRig = async () => {
      onTestFinished(registerFiles());
      newTab('assembly', 'Rig');
      useStore.setState({ path: '/p/rig.korasm' });
      newComponent();
      newComponent();
      exitEdit();
      await saveDoc();
      expect(marked()).toBe(false);
      return useAsm.getState().doc!.occurrences[1].id;
    };
    const file = () => JSON.parse(disk.get('/p/rig.korasm')!) as AsmDoc;

    it('components moved by a running Move mark the tab; Save says what to do and writes nothing; cancel clears it', async () => {
      const occ = await savedRig();
      const before = disk.get('/p/rig.korasm');
      startMove([occ]);
      expect(marked()).toBe(false);
      moveBy([occ], translation([0, 5, 0]));
      expect(marked()).toBe(true);
      await saveDoc();
      expect(S().message).toEqual({
        text: 'Finish or cancel Move before saving',
        level: 'error',
      });
      expect(disk.get('/p/rig.korasm')).toBe(before);
      cancelTool();
      expect(marked()).toBe(false);
    });

    it('a line in a sketch of a component edited in place goes into the assembly file with the save', async () => {
      const occ = await savedRig();
      editInPlace(occ);
      S().startSketch(XY);
      expect(S().setSketch(twoLines())).toBe(true);
      expect(marked()).toBe(true);
      await saveDoc();
      const comp = file().components[1].part.features;
      expect([comp.map(entities), marked(), S().mode]).toEqual([[2], false, 'sketch']);
    });
  });

  it('a changed command refuses the save with what to do; nothing is written and the tab stays unsaved', async () => {
    savedSketchPart();
    const before = disk.get('/p/Block.korvel');
    S().startCommand('sketch3d');
    expect(marked()).toBe(false);
    S().updateDraft({
      points: [
        [0, 0, 0],
        [10, 0, 0],
      ],
    } as Partial<Feature>);
    expect(marked()).toBe(true);
    await saveDoc();
    expect(S().message).toEqual({
      text: 'Finish or cancel 3D Sketch before saving',
      level: 'error',
    });
    expect(disk.get('/p/Block.korvel')).toBe(before);
    expect([marked(), S().command?.kind]).toEqual([true, 'sketch3d']);

    // closing the window and saving keeps the window, and the 3D sketch
    const quit = vi.fn(async () => undefined);
    await closeWindow(async () => 'save', quit);
    expect(quit).not.toHaveBeenCalled();
    expect([disk.get('/p/Block.korvel') === before, S().command?.kind]).toEqual([true, 'sketch3d']);
    S().cancelCommand();
    expect(marked()).toBe(false);
  });
});
