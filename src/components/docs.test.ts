import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore, resultWith, sketchFeature, workPoint } from '../model/store/storeFixture';
import { publishView, registerEnvironment } from '../environments/registry';
import {
  capture,
  closeTab,
  followActiveDocument,
  newTab,
  openDocumentFile,
  prepareTabForOpen,
  resetDocs,
  suggestName,
  switchTab,
  useDocs,
  CAMERA_RESTORE_MS,
} from './docs';
import { withShellEnvironments } from './environmentFixture';
import { useAsm } from '../assembly/store';

withShellEnvironments();

vi.mock('../kernel/api', () => ({ hasKernel: () => true, ask: vi.fn(async () => true) }));

const S = () => useStore.getState();
const D = () => useDocs.getState();
const names = () => D().tabs.map((t) => `${t.name}${t.id === D().active ? '*' : ''}${t.dirty ? '●' : ''}`);

let unfollow: () => void = () => {};
let unpublish: () => void = () => {};
beforeEach(() => {
  resetStore();
  resetDocs();
  unfollow = followActiveDocument();
});
afterEach(() => {
  unfollow();
  unpublish();
  vi.useRealTimers();
});

/** A document with a feature, an undo step, a rebuild result and settings of its own. */
function makePart(id: string) {
  S().commit([workPoint(id)]);
  S().setUnits('in');
  S().setResult(resultWith(1, [{ id }]), false);
  useStore.setState({ appearances: { k0: 'brass' }, marker: null });
}

describe('document tabs', () => {
  it('starts with Part1 and numbers new tabs past the names in use, per kind', () => {
    expect(names()).toEqual(['Part1*']);
    newTab('sheet');
    newTab('sheet');
    newTab('part');
    newTab('mesh', '  Scan of the bracket ');
    expect(names()).toEqual(['Part1', 'SheetMetal1', 'SheetMetal2', 'Part2', 'Scan of the bracket*']);
    expect(D().tabs.map((t) => t.id)).toEqual(['doc1', 'doc2', 'doc3', 'doc4', 'doc5']);
    expect(suggestName('assembly')).toBe('Assembly1');
    expect(S().env).toBe('mesh');
  });

  it("keeps a parked document's saved state: undo back to it after a switch away and back clears its mark", () => {
    S().commit([workPoint('a')]);
    S().markSaved('/p/a.korvel');
    S().commit([workPoint('a'), workPoint('b')]);
    newTab('part');
    S().commit([workPoint('x')]);
    S().markSaved('/p/x.korvel');
    switchTab('doc1');
    expect(names()).toEqual(['a*●', 'x']);
    S().undo();
    expect(names()).toEqual(['a*', 'x']);
  });

  it('parks the active document whole and restores it, history and result included, with nothing running', () => {
    makePart('a');
    const first = { features: S().features, past: S().past, result: S().result, units: S().units };
    S().startCommand('extrude');
    S().select({ kind: 'face', body: 0 }, false);
    newTab('part', 'Other', 'mm');
    expect(S().features).toEqual([]);
    expect(S().result).toBeNull();
    expect(S().command).toBeNull();
    expect(S().docName).toBe('Other');
    expect(S().units).toBe('mm');
    expect(names()).toEqual(['Part1●', 'Other*']);

    S().commit([workPoint('b')]);
    switchTab('doc1');
    expect(S().features).toBe(first.features);
    expect(S().past).toBe(first.past);
    expect(S().result).toBe(first.result);
    expect(S().units).toBe('in');
    expect(S().appearances).toEqual({ k0: 'brass' });
    expect(S().command).toBeNull();
    expect(S().selection).toEqual([]);
    expect(S().mode).toBe('model');
    expect(names()).toEqual(['Part1*●', 'Other●']);
    expect(D().tabs.find((t) => t.id === 'doc1')?.snap).toBeNull();

    switchTab('doc2');
    expect(S().features.map((f) => f.id)).toEqual(['b']);
    switchTab('doc2'); // the active tab: nothing happens
    expect(S().features.map((f) => f.id)).toEqual(['b']);
  });

  it('finishes an open sketch into its document before parking it', () => {
    const line = {
      points: [
        { id: 'a', x: 0, y: 0 },
        { id: 'b', x: 10, y: 0 },
      ],
      entities: [{ id: 'l', kind: 'line', p1: 'a', p2: 'b' }],
      constraints: [],
    };
    S().commit([sketchFeature('s1', 0, { sketch: line as never })]);
    S().editSketch('s1');
    expect(S().mode).toBe('sketch');
    newTab('part');
    switchTab('doc1');
    expect(S().mode).toBe('model');
    expect(S().sketch).toBeNull();
    expect(S().features.map((f) => f.id)).toEqual(['s1']);
  });

  // Mended fault: parking a tab cancelled every running command, so the points of a 3D sketch (or a dialog's
  // changed values) were dropped without a word by a tab switch, a New or an Open.
  it.each<[string, () => void, boolean]>([
    [
      'the points of a 3D sketch',
      () => {
        S().startCommand('sketch3d');
        S().updateDraft({ points: [[0, 0, 0]] } as never);
        S().updateDraft({
          points: [
            [0, 0, 0],
            [10, 0, 0],
          ],
        } as never);
      },
      false,
    ],
    [
      'the offset of a work plane',
      () => (S().startCommand('workPlane'), S().updateDraft({ offset: 35 } as never)),
      true,
    ],
  ])(
    'a command with %s changed is parked with its tab and runs again when the tab comes back',
    async (_, make, planes) => {
      make();
      const running = S().command;
      expect(names()).toEqual(['Part1*●']);
      newTab('part');
      expect([S().command, S().showOriginPlanes]).toEqual([null, false]);
      expect(names()).toEqual(['Part1●', 'Part2*']);
      const confirm = vi.fn(async () => false);
      await closeTab('doc1', confirm);
      expect(confirm).toHaveBeenCalledWith('Close Part1 without saving?');
      switchTab('doc1');
      expect([S().command, S().showOriginPlanes]).toEqual([running, planes]);
      expect(names()).toEqual(['Part1*●', 'Part2']);
      // its own history came along: a 3D sketch's undo steps its points
      if (running?.kind === 'sketch3d') {
        S().undo();
        expect((S().command?.draft as { points: unknown[] }).points).toHaveLength(1);
      }
      // dropping it leaves the document as it was: no change to save
      S().cancelCommand();
      expect(names()).toEqual(['Part1*', 'Part2']);
    },
  );

  it('keeps each environment share with its document, and the camera 50 ms after a switch', () => {
    vi.useFakeTimers();
    let sheets = 'sheets of Part1';
    const restored: unknown[] = [];
    const off = registerEnvironment({
      id: 'drawing',
      document: {
        capture: () => sheets,
        restore: (p) => {
          restored.push(p);
          sheets = (p as string | null) ?? 'none';
        },
      },
    });
    let cam = 'camera 1';
    const setCamera = vi.fn((c: unknown) => (cam = c as string));
    unpublish = publishView('view', { camera: () => cam, setCamera, picture: () => '' });
    newTab('part');
    expect(restored).toEqual([null]);
    cam = 'camera 2';
    sheets = 'sheets of Part2';
    switchTab('doc1');
    expect(restored).toEqual([null, 'sheets of Part1']);
    expect(setCamera).not.toHaveBeenCalled();
    vi.advanceTimersByTime(CAMERA_RESTORE_MS);
    expect(setCamera).toHaveBeenCalledWith('camera 1');
    expect(capture().shares.drawing).toBe('sheets of Part1');
    off();
  });

  it.each<[string, string[], string, string[]]>([
    ['the active middle one: its right neighbour', ['Part1', 'Part2*', 'Part3'], 'doc2', ['Part1', 'Part3*']],
    ['the active last one: its left neighbour', ['Part1', 'Part2', 'Part3*'], 'doc3', ['Part1', 'Part2*']],
    ['a parked one: the active one stays', ['Part1', 'Part2', 'Part3*'], 'doc1', ['Part2', 'Part3*']],
  ])('closing %s', async (_, before, id, after) => {
    newTab('part');
    newTab('part');
    if (before[1].endsWith('*')) switchTab('doc2');
    expect(names()).toEqual(before);
    await closeTab(id);
    expect(names()).toEqual(after);
    // the tab made active holds its own document again
    expect(S().docName).toBe(after.find((n) => n.endsWith('*'))!.slice(0, -1));
    expect(
      D()
        .tabs.filter((t) => t.snap === null)
        .map((t) => t.id),
    ).toEqual([D().active]);
  });

  it('closing the only tab leaves a fresh Part1 under a new id', async () => {
    makePart('a');
    useStore.setState({ dirty: false, docName: 'Bracket' });
    await closeTab('doc1');
    expect(D().tabs.map((t) => [t.id, t.name])).toEqual([['doc2', 'Part1']]);
    expect(S().features).toEqual([]);
    expect(S().docName).toBe('Part1');
  });

  it('asks before closing a tab with changes, and keeps it on no', async () => {
    makePart('a');
    newTab('part');
    const answers = [false, true];
    const confirm = vi.fn(async () => answers.shift()!);
    await closeTab('doc1', confirm);
    expect(confirm).toHaveBeenCalledWith('Close Part1 without saving?');
    expect(names()).toEqual(['Part1●', 'Part2*']);
    await closeTab('doc1', confirm);
    expect(names()).toEqual(['Part2*']);
    await closeTab('doc2', confirm);
    expect(confirm).toHaveBeenCalledTimes(2); // a tab without changes closes without a question
  });

  it('opens files into an untouched empty part and into a new tab otherwise', () => {
    prepareTabForOpen();
    expect(names()).toEqual(['Part1*']);
    useStore.setState({ path: '/p/a.korvel' });
    prepareTabForOpen();
    expect(names()).toEqual(['Part1', 'Part2*']);
    useStore.setState({ dirty: true });
    prepareTabForOpen();
    expect(names()).toEqual(['Part1', 'Part2●', 'Part3*']);
  });

  it('a drawing opens no tab but the drawing of the open document', () => {
    newTab('drawing', 'ignored');
    expect(names()).toEqual(['Part1*']);
    expect(S().env).toBe('drawing');
  });

  it('a new assembly opens a tab of its own, and the part tab leaves the assembly again', () => {
    newTab('assembly');
    expect(names()).toEqual(['Part1', 'Assembly1*']);
    expect(useAsm.getState().doc).toEqual({ components: [], occurrences: [], joints: [] });
    expect(openDocumentFile()?.isOpen()).toBe(true);
    switchTab('doc1');
    expect(useAsm.getState().doc).toBeNull();
    expect(openDocumentFile()).toBeNull();
    switchTab('doc2');
    expect(useAsm.getState().doc).not.toBeNull();
  });
});
