import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadText, saveDialog, saveText } from '../../kernel/api';
import { registerEnvironment, updateEnvironment } from '../../environments/registry';
import { partFileText } from '../../model/partFile';
import { useStore } from '../../model/store';
import type { DocumentData, DrawingSheet, Feature } from '../../model/types';
import { hashText } from '../types/file';
import type { AsmDoc } from '../types/records';
import { asmState, at, component, cubes, feature, joint, occurrence, openAsm, partState } from './asmFixture';
import { forgetReportedFiles, useAsm } from './core';
import { editInPlace } from './edit';
import {
  assemblyFile,
  breakLink,
  checkSources,
  initAssembly,
  insertPart,
  loadAssembly,
  restoreAsm,
  saveAssembly,
  snapAsm,
  updateFromFile,
} from './lifecycle';
import { moveBy, startMove } from './motion';
import { editJoint, pickJointOrigin, startJoint, updateJointDraft } from './joints';
import { storeParts } from './host';
import { translation } from '../solve';
import { cancelTool, undoAsm } from './history';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => cubes(1)) }));
vi.mock('../../kernel/api', () => ({
  hasKernel: () => true,
  loadText: vi.fn(),
  saveText: vi.fn(async () => undefined),
  saveDialog: vi.fn(),
  openDialog: vi.fn(),
}));

// The shell's writer as the bare dialog and write: its questions are the shell's own tests'.
const writer = {
  choose: (d: Parameters<typeof saveDialog>[0]) => saveDialog(d),
  write: async (path: string, text: string) => {
    await saveText(path, text);
    return true;
  },
};

const partText = (features: Feature[], name = 'Pin') =>
  partFileText({ format: 'korvel', version: 1, name, units: 'mm', features } as DocumentData, {
    drawings: [],
    meshes: [],
  });

const files = new Map<string, string>();
vi.mocked(loadText).mockImplementation(async (path) => {
  const text = files.get(path);
  if (text === undefined) throw new Error(`${path}: No such file or directory (os error 2)`);
  return text;
});

const pinText = partText([feature('p1')]);
const doc: AsmDoc = {
  components: [
    component('c1', 'Plate'),
    { ...component('c2', 'Pin'), source: { path: '/parts/pin.korvel', hash: hashText(pinText) } },
    { ...component('c3', 'Nut'), source: { path: '/parts/nut.korvel', hash: 'old:1' } },
  ],
  occurrences: [
    occurrence('o1', 'c1', at(0), { grounded: true }),
    occurrence('o2', 'c2', at(30)),
    occurrence('o3', 'c3', at(60)),
  ],
  joints: [],
};

const sheet = { id: 's1', name: 'Sheet 1', projection: 'first', views: [] } as unknown as DrawingSheet;
const drawingOpen = vi.fn();
let unregister = () => {};

beforeEach(() => {
  files.clear();
  files.set('/parts/pin.korvel', pinText);
  drawingOpen.mockReset();
  unregister = registerEnvironment({
    id: 'drawing',
    document: { capture: () => null, restore: () => {}, save: () => ({ drawings: [sheet] }), open: drawingOpen },
  });
});
afterEach(() => {
  unregister();
  restoreAsm(null);
  vi.useRealTimers();
});

const settle = () => new Promise((r) => setTimeout(r, 0));
const pick = (occ: string) => ({
  occ,
  o: [0, 0, 0] as [number, number, number],
  z: [0, 0, 1] as [number, number, number],
  x: [1, 0, 0] as [number, number, number],
});

describe('the assembly file', () => {
  it('saves with the edited component written back, and opens as it was saved', async () => {
    openAsm(doc, { c1: cubes(1) });
    editInPlace('o1');
    useStore.setState({ features: [feature('f1'), feature('f2')] });
    vi.mocked(saveDialog).mockResolvedValueOnce('/work/Rig.korasm');
    expect(await saveAssembly(false, writer)).toBe(true);
    const [path, text] = vi.mocked(saveText).mock.calls.at(-1)!;
    expect(path).toBe('/work/Rig.korasm');
    expect(partState()).toMatchObject({ path: '/work/Rig.korasm', docName: 'Rig', dirty: false });
    const data = JSON.parse(text);
    expect(data.name).toBe('Rig');
    expect(data.components[0].part.features.map((f: Feature) => f.id)).toEqual(['f1', 'f2']);
    expect(data.drawings).toEqual([sheet]);

    restoreAsm(null);
    useStore.setState({ docName: 'Part9', dirty: true, features: [feature('x')] });
    loadAssembly(data, '/other/Copy.korasm');
    expect(asmState().doc!.components[0].part.features.map((f) => f.id)).toEqual(['f1', 'f2']);
    expect(asmState()).toMatchObject({ editing: null, past: [], sel: [], tool: null });
    expect(partState()).toMatchObject({ docName: 'Copy', path: '/other/Copy.korasm', dirty: false, features: [] });
    expect(drawingOpen).toHaveBeenCalledWith({ drawings: [sheet], projection: 'first' });
  });

  it('a damaged file opens nothing and says what is wrong', () => {
    openAsm(doc);
    loadAssembly({ format: 'korvel-assembly', occurrences: [{ id: 'o1', comp: 'c1', T: [1, 2] }] }, '/work/Bad.korasm');
    expect(partState().message).toEqual({
      text: 'Could not open Bad.korasm: damaged assembly file: occurrence 0 has no placement of 16 numbers',
      level: 'error',
    });
    expect(asmState().doc).toEqual(doc);
  });

  it('a file with records it cannot use opens with one warning naming them, keeps them and moves no part', () => {
    const hinge = joint('j1', 'hinge' as never, 'o2', 'o3', { values: [65.9] });
    const lost = joint('j2', 'rigid', 'o2', 'o9');
    const damaged: AsmDoc = {
      ...doc,
      occurrences: [...doc.occurrences, occurrence('o4', 'c9', at(90))],
      joints: [hinge, lost],
    };
    openAsm(doc);
    expect(loadAssembly(JSON.parse(JSON.stringify({ format: 'korvel-assembly', ...damaged })), '/w/Rig.korasm')).toBe(
      true,
    );
    expect(partState().message).toEqual({
      text:
        'Rig opened with records it cannot use: occurrence c9:o4 names component c9, which does not exist; ' +
        'joint j1 has the unknown type "hinge"; joint j2 names occurrence o9, which does not exist',
      level: 'error',
    });
    expect(asmState().doc!.joints).toEqual(damaged.joints);
    expect(asmState().doc!.occurrences.map((o) => o.T)).toEqual(damaged.occurrences.map((o) => o.T));
    expect(JSON.parse(assemblyFile()!).joints).toEqual(damaged.joints);
  });

  it.each([
    ['a path that is no assembly file asks where', '/work/Rig.korvel', '/work/New.korasm', true, '/work/New.korasm'],
    ['cancelling the dialog writes nothing', null, null, false, null],
  ])('%s', async (_label, current, chosen, saved, written) => {
    openAsm(doc);
    useStore.setState({ path: current });
    vi.mocked(saveText).mockClear();
    vi.mocked(saveDialog).mockResolvedValueOnce(chosen);
    expect(await saveAssembly(false, writer)).toBe(saved);
    expect(vi.mocked(saveText).mock.calls.map((c) => c[0])).toEqual(written ? [written] : []);
  });

  // Mended fault: a part edited in place and changed while the assembly was written was marked saved.
  it('keeps the part edited in place unsaved when it changed while the file was written, and hands the save number on', async () => {
    const saves: (number | undefined)[] = [];
    unregister();
    unregister = registerEnvironment({
      id: 'drawing',
      document: { capture: () => null, restore: () => {}, save: (n) => (saves.push(n), { drawings: [sheet] }) },
    });
    openAsm(doc, { c1: cubes(1) });
    editInPlace('o1');
    useStore.setState({ path: '/work/Rig.korasm', features: [feature('f1')] });
    let written = () => {};
    vi.mocked(saveText).mockImplementationOnce(() => new Promise<void>((r) => (written = r)));
    const saving = saveAssembly(false, writer);
    useStore.getState().commit([feature('f1'), feature('f2')]); // lands while the file is written
    written();
    expect(await saving).toBe(true);
    expect(partState().dirty).toBe(true);
    expect(saves).toEqual([partState().savedAt]);
  });

  it('a file the writer keeps as it was (another program changed it) leaves the assembly unsaved', async () => {
    openAsm(doc);
    useStore.setState({ path: '/work/Rig.korasm', dirty: true });
    const kept = { choose: vi.fn(), write: vi.fn(async () => false) };
    expect(await saveAssembly(false, kept)).toBe(false);
    expect(kept.choose).not.toHaveBeenCalled();
    expect(kept.write).toHaveBeenCalledWith('/work/Rig.korasm', expect.stringContaining('"korvel-assembly"'));
    expect(partState()).toMatchObject({ path: '/work/Rig.korasm', dirty: true });
  });

  it('a write failure is thrown to the caller and the document stays unsaved', async () => {
    openAsm(doc);
    useStore.setState({ path: '/ro/Rig.korasm', dirty: true });
    vi.mocked(saveText).mockRejectedValueOnce(new Error('Permission denied (os error 13)'));
    await expect(saveAssembly(false, writer)).rejects.toThrow('Permission denied');
    expect(partState().dirty).toBe(true);
  });

  it('a new assembly is empty, composed at once, and parks and comes back with its tab', () => {
    initAssembly();
    expect(asmState().doc).toEqual({ components: [], occurrences: [], joints: [] });
    expect(partState().result).toEqual({ features: [], bodies: [], meshes: [] });
    openAsm(doc);
    useAsm.setState({ sel: [{ kind: 'occ', id: 'o2' }] });
    // a command that changed nothing is cancelled by parking
    startMove();
    const parked = snapAsm();
    expect(parked.doc).toEqual(asmState().doc);
    expect([asmState().tool, parked.tool]).toEqual([null, null]);
    expect(parked.doc!.occurrences[1].T).toEqual(at(30));
    restoreAsm(null);
    expect(asmState().doc).toBeNull();
    restoreAsm(parked);
    expect(asmState()).toMatchObject({ doc: parked.doc, sel: [], tool: null, hover: null });
    expect(assemblyFile()).not.toBeNull();
  });

  // Mended fault: parking a tab cancelled a running command, so components moved by Move (or a joint placed)
  // went back without a word on a tab switch, a New or an Open.
  it('a command that moved components is parked with its tab and runs again when it comes back', () => {
    openAsm(doc);
    useAsm.setState({ sel: [{ kind: 'occ', id: 'o2' }] });
    startMove();
    moveBy(['o2'], translation([1, 0, 0]));
    const parked = snapAsm();
    expect(parked.tool).toMatchObject({ kind: 'move', occs: ['o2'] });
    expect(parked.doc!.occurrences[1].T).toEqual(at(31));
    restoreAsm(null);
    restoreAsm(parked);
    expect(asmState().tool).toEqual(parked.tool);
    expect(asmState().doc!.occurrences[1].T).toEqual(at(31));
    // cancelling it now puts the component back where the command found it
    cancelTool();
    expect(asmState().doc!.occurrences[1].T).toEqual(at(30));
  });
});

// Mended fault: a save while a joint was edited wrote the assembly without that joint (the command takes it out
// of the document while it stands in for it) and marked the file saved; a save during Move wrote positions the
// user had not confirmed, and a cancel then left the tab marked saved though the file held them.
describe('a running command and the file', () => {
  const rig: AsmDoc = {
    ...doc,
    // the nut is free: a move takes it where it is dragged
    joints: [joint('j1', 'revolute', 'o2', 'o1', { values: [0] })],
  };
  const work = storeParts().document!.inPlace!;
  const fileOf = (text: string) => JSON.parse(text) as AsmDoc;

  it.each<[string, () => void, string | null]>([
    ['a joint opened for editing', () => editJoint('j1'), null],
    ['a joint started, one origin picked', () => (startJoint('rigid'), pickJointOrigin(pick('o2'))), null],
    ['Move started', () => (useAsm.setState({ sel: [{ kind: 'occ', id: 'o2' }] }), startMove()), null],
    ['a joint edited to another type', () => (editJoint('j1'), updateJointDraft({ type: 'cylindrical' })), 'Joint'],
    ['a joint placed', () => (startJoint('rigid'), pickJointOrigin(pick('o2')), pickJointOrigin(pick('o3'))), 'Joint'],
    ['a component moved', () => (startMove(['o3']), moveBy(['o3'], translation([0, 5, 0]))), 'Move'],
  ])('%s: the file holds the document as its last step left it', async (_, start, changed) => {
    openAsm(rig, { c1: cubes(1) });
    const before = asmState().doc!;
    useStore.setState({ path: '/work/Rig.korasm' });
    start();
    expect(asmState().tool).not.toBeNull();
    expect(work.held()).toBe(changed !== null);
    expect(work.settle()).toBe(changed && `Finish or cancel ${changed} before saving`);
    // the file is the document, never the command's preview: every joint, every part where the last step left it
    expect(await saveAssembly(false, writer)).toBe(true);
    const written = fileOf(vi.mocked(saveText).mock.calls.at(-1)![1]);
    expect([written.joints, written.occurrences]).toEqual([before.joints, before.occurrences]);
    expect(partState().dirty).toBe(false);
    cancelTool();
    expect([asmState().doc, partState().dirty]).toEqual([before, false]);
  });
});

describe('linked part files', () => {
  it('a changed file marks its component out of date, and a vanished one is named while its copy serves', async () => {
    forgetReportedFiles();
    openAsm(doc);
    files.set('/parts/pin.korvel', partText([feature('p1'), feature('p2')]));
    await checkSources();
    expect(asmState().outdated).toEqual(['c2']);
    expect(partState().message).toEqual({
      text: 'Nut: the part file cannot be read · the copy in the assembly is used',
      level: 'error',
    });
    expect(asmState().doc!.components).toHaveLength(3);
  });

  it('names a vanished file once a session, not on every return of the focus, and again once it came back and went', async () => {
    forgetReportedFiles();
    openAsm(doc);
    await checkSources();
    expect(partState().message?.text).toMatch(/^Nut: the part file cannot be read/);
    useStore.setState({ message: null });
    await checkSources();
    openAsm(doc); // the same assembly in another tab
    await checkSources();
    expect(partState().message).toBeNull();
    files.set('/parts/nut.korvel', partText([feature('n1')]));
    await checkSources();
    files.delete('/parts/nut.korvel');
    useStore.setState({ message: null });
    await checkSources();
    expect(partState().message?.text).toMatch(/^Nut: the part file cannot be read/);
  });

  it('a file replaced by binary garbage is named in words, without its bytes', async () => {
    openAsm(doc);
    files.set('/parts/nut.korvel', '\u0000\u0001 not a part');
    useAsm.setState({ outdated: ['c3'] });
    await updateFromFile();
    expect(partState().message).toEqual({ text: 'Nut: not a Korvel part', level: 'error' });
  });

  it('a check whose assembly changed meanwhile is dropped', async () => {
    openAsm(doc);
    files.set('/parts/pin.korvel', 'changed');
    const check = checkSources();
    openAsm({ ...doc, components: doc.components.slice(0, 1), occurrences: doc.occurrences.slice(0, 1) });
    await check;
    expect(asmState().outdated).toEqual([]);
  });

  it('updating names a damaged file and updates the others, as one step', async () => {
    openAsm(doc);
    files.set('/parts/pin.korvel', partText([feature('p9')]));
    files.set('/parts/nut.korvel', '{"format":"korvel","features":');
    useAsm.setState({ outdated: ['c2', 'c3'] });
    await updateFromFile();
    expect(asmState().doc!.components[1].part.features.map((f) => f.id)).toEqual(['p9']);
    expect(asmState().doc!.components[2]).toEqual(doc.components[2]);
    expect(asmState().outdated).toEqual(['c3']);
    expect(asmState().past).toHaveLength(1);
    expect(partState().message?.text).toBe('Updated 1 part from file');
    undoAsm();
    expect(asmState().doc!.components[1]).toEqual(doc.components[1]);
  });

  it('updating the given components leaves the other out-of-date ones as they are', async () => {
    openAsm(doc);
    files.set('/parts/pin.korvel', partText([feature('p9')]));
    files.set('/parts/nut.korvel', partText([feature('n9')]));
    useAsm.setState({ outdated: ['c2', 'c3'] });
    await updateFromFile(['c3']);
    expect(asmState().doc!.components[1]).toEqual(doc.components[1]);
    expect(asmState().doc!.components[2].part.features.map((f) => f.id)).toEqual(['n9']);
    expect(asmState().outdated).toEqual(['c2']);
    expect(partState().message?.text).toBe('Updated 1 part from file');
  });

  it('breaking a link is one step and leaves the out-of-date list', () => {
    openAsm(doc);
    useAsm.setState({ outdated: ['c3'] });
    breakLink('c3');
    expect(asmState().doc!.components[2].source).toBeUndefined();
    expect(asmState().outdated).toEqual([]);
    expect(asmState().past).toHaveLength(1);
  });

  it.each([
    ['the first part is grounded', '/parts/Pin.korvel', 'Inserted Pin:1 (grounded)', 1],
    ['a file that is no part is refused', '/parts/rig.korasm', 'Insert failed: not a Korvel part', 0],
    [
      'an unreadable file is named',
      '/parts/gone.korvel',
      'Could not read /parts/gone.korvel: /parts/gone.korvel: No such file or directory (os error 2)',
      0,
    ],
  ])('inserting: %s', async (_label, path, text, steps) => {
    files.set('/parts/rig.korasm', '{"format":"korvel-assembly"}');
    files.set('/parts/Pin.korvel', pinText);
    initAssembly();
    await insertPart(path);
    expect(partState().message?.text).toBe(text);
    expect(asmState().past).toHaveLength(steps);
    if (steps) {
      expect(asmState().doc!.occurrences[0]).toMatchObject({ name: 'Pin:1', grounded: true });
      expect(asmState().sel).toEqual([{ kind: 'occ', id: asmState().doc!.occurrences[0].id }]);
      await settle();
      expect(asmState().results[asmState().doc!.components[0].id]?.res?.bodies).toHaveLength(1);
    }
  });
  describe('a slow insert', () => {
    // two tabs as the file operations show them: the assembly's (t1) and a part's (t2)
    const tabsWith = (active: string) =>
      ['t1', 't2'].map((id) => ({ id, name: id, dirty: false, active: id === active }));
    let parked: ReturnType<typeof snapAsm> | null = null;
    let finish = () => {};
    let off = () => {};
    beforeEach(() => {
      files.set('/parts/Pin.korvel', pinText);
      vi.mocked(loadText).mockImplementationOnce(
        (path: string) => new Promise((done) => (finish = () => done(files.get(path)!))),
      );
      off = registerEnvironment({
        id: 'files',
        state: { tabs: tabsWith('t1') },
        commands: {
          'docs.switchTo': (id: string) => {
            if (id !== 't1' || !parked) return;
            restoreAsm(parked);
            updateEnvironment('files', { state: { tabs: tabsWith('t1') } });
          },
        },
      });
    });
    afterEach(() => off());

    // the user goes to the part's tab while the file is read
    const awayToPart = () => {
      parked = snapAsm();
      restoreAsm(null);
      updateEnvironment('files', { state: { tabs: tabsWith('t2') } });
    };

    it('lands in the assembly it was chosen for, bringing its tab forward', async () => {
      initAssembly();
      const inserting = insertPart('/parts/Pin.korvel');
      awayToPart();
      finish();
      await inserting;
      expect(asmState().doc!.occurrences.map((o) => o.name)).toEqual(['Pin:1']);
      expect(partState().message?.text).toBe('Inserted Pin:1 (grounded)');
    });

    it('says so when its assembly was closed meanwhile', async () => {
      initAssembly();
      const inserting = insertPart('/parts/Pin.korvel');
      awayToPart();
      updateEnvironment('files', { state: { tabs: tabsWith('t2').filter((t) => t.id === 't2') } });
      finish();
      await inserting;
      expect(asmState().doc).toBeNull();
      expect(partState().message).toEqual({ text: 'Pin was not inserted: its assembly was closed', level: 'error' });
    });
  });
});
