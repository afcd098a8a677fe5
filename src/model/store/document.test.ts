import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from './index';
import { dirtyAlong, resetStore, sketchFeature, workPoint, extrude, resultWith } from './storeFixture';

const S = () => useStore.getState();
const ids = () => S().features.map((f) => f.id);

beforeEach(resetStore);
afterEach(() => vi.useRealTimers());

describe('undo history of the feature list', () => {
  it('keeps the newest 100 steps after 101 commits', () => {
    for (let i = 0; i < 101; i++) S().commit([...S().features, workPoint(`w${i}`)]);
    expect(S().past).toHaveLength(100);
    expect(S().past[0].map((f) => f.id)).toEqual(['w0']);
    expect(S().dirty).toBe(true);
  });

  /** The x of the one free point of a sketch, or of the first point of a 3D sketch draft. */
  const sketchX = (sk: { points: { id: string; x: number }[] }) => sk.points.find((p) => p.id === 'q')?.x;
  const draftX = (f: { points?: number[][] }) => f.points?.[0]?.[0];
  it.each([
    [
      'the open sketch',
      () => S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }),
      (i: number) =>
        S().setSketch({
          points: [
            { id: 'o', x: 0, y: 0, fixed: true },
            { id: 'q', x: i, y: 0 },
          ],
          entities: [],
          constraints: [],
        }),
      () => S().skPast.map(sketchX),
      () => S().skFuture.length,
    ],
    [
      'a 3D sketch command',
      () => S().startCommand('sketch3d'),
      (i: number) => S().updateDraft({ points: [[i, 0, 0]] }),
      () => (S().command!.past ?? []).map((f) => draftX(f as { points?: number[][] })),
      () => S().command!.future?.length ?? 0,
    ],
  ])('keeps the newest 200 steps of %s, and undoes and redoes within them', (_n, open, change, past, future) => {
    open();
    for (let i = 0; i < 201; i++) change(i);
    expect(past()).toHaveLength(200);
    // the state before the first change has gone; the first change is the oldest step left
    expect(past()[0]).toBe(0);
    expect(past()[199]).toBe(199);
    S().undo();
    expect(past()).toHaveLength(199);
    expect(future()).toBe(1);
    S().redo();
    expect(past()).toHaveLength(200);
    expect(past()[199]).toBe(199);
    expect(future()).toBe(0);
  });

  it('undoes and redoes whole snapshots and ends where it began', () => {
    S().commit([workPoint('a')]);
    S().commit([workPoint('a'), workPoint('b')]);
    S().undo();
    expect(ids()).toEqual(['a']);
    S().undo();
    expect(ids()).toEqual([]);
    S().undo();
    expect(ids()).toEqual([]);
    S().redo();
    S().redo();
    expect(ids()).toEqual(['a', 'b']);
    expect(S().future).toEqual([]);
    S().redo();
    expect(ids()).toEqual(['a', 'b']);
  });

  it('empties the redo stack on a new commit', () => {
    S().commit([workPoint('a')]);
    S().undo();
    S().commit([workPoint('c')]);
    expect(S().future).toEqual([]);
  });

  it('returns the marker to the end of the part and clears the selection on undo', () => {
    S().commit([workPoint('a'), workPoint('b'), workPoint('c')]);
    S().setMarker(2);
    useStore.setState({ selection: [{ kind: 'face', body: 0, index: 1 }] });
    S().undo();
    expect(S().marker).toBeNull();
    expect(S().selection).toEqual([]);
  });

  it('does nothing while a command other than a 3D sketch runs', () => {
    useStore.setState({ result: resultWith(1) });
    S().commit([workPoint('a')]);
    S().startCommand('fillet');
    S().undo();
    expect(ids()).toEqual(['a']);
  });

  it('steps the points of a 3D sketch command, keeping the held point only while it exists', () => {
    S().startCommand('sketch3d');
    S().updateDraft({ points: [[0, 0, 0]] });
    S().updateDraft({
      points: [
        [0, 0, 0],
        [1, 0, 0],
      ],
    });
    useStore.setState({ command: { ...S().command!, sel: 1 } });
    S().undo();
    expect(S().command!.draft).toMatchObject({ points: [[0, 0, 0]] });
    expect(S().command!.sel).toBeUndefined();
    S().redo();
    expect(S().command!.draft).toMatchObject({
      points: [
        [0, 0, 0],
        [1, 0, 0],
      ],
    });
  });
});

describe('the unsaved mark and undo', () => {
  // Mended fault: undoing back to the saved state left the part marked unsaved.
  it.each([
    ['saved', () => S().markSaved('/p/a.korvel')],
    ['opened', () => S().loadDocument({ ...S().documentData(), features: [workPoint('a')] }, '/p/a.korvel')],
    ['new', () => S().newDocument()],
  ])('undo back to the state %s clears the unsaved mark, and redo sets it again', (_what, clean) => {
    S().commit([workPoint('a')]);
    clean();
    const at = S().features;
    expect(
      dirtyAlong(
        () => S().commit([...at, workPoint('b')]),
        () => S().commit([...at, workPoint('b'), workPoint('c')]),
        () => S().undo(),
        () => S().undo(),
        () => S().redo(),
        () => S().undo(),
      ),
    ).toEqual([true, true, true, false, true, false]);
    expect(S().features).toBe(at);
  });

  it.each([
    ['the unit', () => S().setUnits('in')],
    ['the material', () => S().setMaterial('Brass')],
    ['an appearance', () => S().setAppearance(0, 'brass')],
    ["another environment's share (a mesh, a drawing)", () => S().setDirty(true)],
  ])('stays unsaved after undo when %s changed too, which undo cannot take back', (_what, change) => {
    S().commit([workPoint('a')]);
    S().markSaved('/p/a.korvel');
    S().commit([workPoint('a'), workPoint('b')]);
    change();
    S().undo();
    expect(S().dirty).toBe(true);
  });
});

describe('marker and feature edits', () => {
  beforeEach(() => S().commit(['a', 'b', 'c', 'd'].map(workPoint)));

  it.each([
    [null, null],
    [2, 2],
    [4, null],
    [9, null],
    [-3, 0],
  ])('setMarker(%s) gives %s', (m, expected) => {
    S().setMarker(m);
    expect(S().marker).toBe(expected);
  });

  it.each([
    ['below the marker keeps it on the same feature', 'd', 2],
    ['above the marker lowers it by one', 'a', 1],
  ])('deleting a feature %s', (_n, id, marker) => {
    S().setMarker(2);
    S().deleteFeature(id);
    expect(S().marker).toBe(marker);
    expect(ids()).not.toContain(id);
  });

  it('cancels the command that edits a deleted feature', () => {
    S().editFeature('c');
    S().deleteFeature('c');
    expect(S().command).toBeNull();
    expect(ids()).toEqual(['a', 'b', 'd']);
  });

  it('keeps a command that edits another feature when one is deleted', () => {
    S().editFeature('c');
    S().deleteFeature('a');
    expect(S().command?.editId).toBe('c');
  });

  it('inserts an import at the marker and moves the marker past it', () => {
    S().setMarker(1);
    S().addImport('C:\\parts\\bracket.step');
    expect(S().features[1]).toMatchObject({ type: 'import', name: 'bracket.step', path: 'C:\\parts\\bracket.step' });
    expect(S().marker).toBe(2);
  });

  it.each([
    ['/a/b/', 'derive', 'Derived'],
    ['/a/b/shaft.korvel', 'derive', 'shaft.korvel'],
    ['', 'import', 'Import'],
  ] as const)('names a file feature from %j', (path, type, name) => {
    if (type === 'derive') S().addDerive(path);
    else S().addImport(path);
    expect(S().features.at(-1)).toMatchObject({ type, name });
  });

  it('hides a work feature without an undo step and without marking the document unsaved', () => {
    useStore.setState({ dirty: false });
    const steps = S().past.length;
    S().toggleHidden('b');
    expect(S().features[1]).toMatchObject({ hidden: true });
    expect(S().past).toHaveLength(steps);
    expect(S().dirty).toBe(false);
  });

  it('suppresses and renames as undo steps', () => {
    S().toggleSuppress('a');
    S().renameFeature('b', 'Datum');
    expect(S().features[0].suppressed).toBe(true);
    expect(S().features[1].name).toBe('Datum');
    S().undo();
    expect(S().features[1].name).toBe('b');
  });
});

describe('toasts', () => {
  it('clears a toast after 4 s', () => {
    vi.useFakeTimers();
    S().toast('Saved');
    vi.advanceTimersByTime(3999);
    expect(S().message).toEqual({ text: 'Saved', level: 'info' });
    vi.advanceTimersByTime(1);
    expect(S().message).toBeNull();
  });

  it.each([
    ['a different text', 'Second'],
    ['the same text', 'First'],
  ])('keeps a second toast with %s its full 4 s', (_n, second) => {
    vi.useFakeTimers();
    S().toast('First', 'error');
    vi.advanceTimersByTime(3000);
    S().toast(second, 'error');
    vi.advanceTimersByTime(1500);
    expect(S().message?.text).toBe(second);
    vi.advanceTimersByTime(2500);
    expect(S().message).toBeNull();
  });
});

describe('document settings', () => {
  it('starts a new document with the sheet style, view, options and render settings left as they were', () => {
    S().commit([workPoint('a')]);
    S().setSheet({ thickness: 3 });
    S().setView({ grid: false });
    S().setOptions({ zoomSpeed: 2 });
    S().setRender({ lighting: 'dark' });
    useStore.setState({
      path: '/p.korvel',
      marker: 0,
      env: 'render',
      showFlat: true,
      appearances: { k0: 'gold' },
      hiddenBodies: [0],
      units: 'in',
      material: 'Brass',
      motion: { sketch: 'a', links: [] },
      selection: [{ kind: 'face' }],
      measure: { pts: [] },
    });
    S().newDocument();
    expect(S()).toMatchObject({
      docName: 'Part1',
      path: null,
      dirty: false,
      features: [],
      past: [],
      future: [],
      mode: 'model',
      command: null,
      selection: [],
      editSketchId: null,
      sketch: null,
      marker: null,
      showFlat: false,
      appearances: {},
      hiddenBodies: [],
      env: 'model',
      measure: null,
      motion: null,
      units: 'mm',
      material: 'Steel S235',
    });
    expect(S().sheet).toEqual({ thickness: 3, bendRadius: 2, kFactor: 0.44 });
    expect(S()).toMatchObject({ view: { grid: false }, options: { zoomSpeed: 2 }, render: { lighting: 'dark' } });
  });

  it.each([
    [
      'toggleBody twice',
      () => {
        S().toggleBody(2);
        S().toggleBody(0);
        S().toggleBody(2);
      },
      { hiddenBodies: [0] },
    ],
    [
      'showAllBodies',
      () => {
        S().toggleBody(1);
        S().showAllBodies();
      },
      { hiddenBodies: [] },
    ],
    ['setSheet', () => S().setSheet({ kFactor: 0.3 }), { sheet: { thickness: 2, bendRadius: 2, kFactor: 0.3 } }],
    ['setMotion', () => S().setMotion({ sketch: 's1', links: [] }), { motion: { sketch: 's1', links: [] } }],
  ])('%s marks the document unsaved without an undo step', (_n, act, expected) => {
    act();
    expect(S()).toMatchObject({ ...expected, dirty: true, past: [] });
  });

  it('counts view requests so that the same name asked twice is a new request', () => {
    S().requestView('fit');
    expect(S().viewRequest).toEqual({ name: 'fit', n: 0 });
    S().requestView('fit');
    expect(S().viewRequest).toEqual({ name: 'fit', n: 1 });
  });

  it.each([
    ['/home/u/Bracket.KORVEL', 'Bracket'],
    ['C:\\work\\plate.korvel', 'plate'],
    ['/tmp/part.step', 'part.step'],
  ])('markSaved(%j) names the document %j', (path, name) => {
    S().markSaved(path);
    expect(S()).toMatchObject({ path, docName: name, dirty: false });
  });

  it.each([
    ['in', 'in'],
    ['mm', 'mm'],
    [undefined, 'mm'],
    ['cm', 'mm'],
  ])('loads a document with units %j as %j', (units, expected) => {
    S().loadDocument({ format: 'korvel', version: 1, name: 'P', units: units as 'mm', features: [] }, '/p.korvel');
    expect(S().units).toBe(expected);
  });

  it('writes the part file record with its keys in order, leaving out empty hidden bodies and no motion', () => {
    S().commit([sketchFeature('s1')]);
    expect(Object.keys(S().documentData())).toEqual([
      'format',
      'version',
      'name',
      'units',
      'material',
      'features',
      'appearances',
      'sheet',
    ]);
    useStore.setState({ hiddenBodies: [1], motion: { sketch: 's1', links: [] } });
    expect(Object.keys(S().documentData())).toEqual([
      'format',
      'version',
      'name',
      'units',
      'material',
      'features',
      'appearances',
      'hiddenBodies',
      'sheet',
      'motion',
    ]);
  });

  it('loads defaults for what the file leaves out and resets the editing state', () => {
    useStore.setState({
      marker: 1,
      env: 'render',
      showFlat: true,
      sheet: { thickness: 5, bendRadius: 1, kFactor: 0.3 },
    });
    S().loadDocument({ format: 'korvel', version: 1, name: 'Plate', units: 'mm', features: [extrude('e', 's')] }, null);
    expect(S()).toMatchObject({
      docName: 'Plate',
      marker: null,
      env: 'model',
      showFlat: false,
      appearances: {},
      hiddenBodies: [],
      motion: null,
      material: 'Steel S235',
      dirty: false,
    });
    expect(S().sheet).toEqual({ thickness: 2, bendRadius: 2, kFactor: 0.44 });
  });

  it('keys an appearance by the body key and drops the entry under its index', () => {
    useStore.setState({ result: resultWith(2), appearances: { '1': 'gold' } });
    S().setAppearance(1, 'steel');
    expect(S().appearances).toEqual({ k1: 'steel' });
  });

  it.each([
    ['setUnits', () => S().setUnits('mm'), false],
    ['setUnits', () => S().setUnits('in'), true],
    ['setMaterial', () => S().setMaterial('Steel S235'), false],
    ['setMaterial', () => S().setMaterial('Aluminium 6061'), true],
  ])('%s marks unsaved only on a real change', (_n, act, dirty) => {
    act();
    expect(S().dirty).toBe(dirty);
  });
});

describe('which document the store holds', () => {
  const plate = { format: 'korvel' as const, version: 1 as const, name: 'Plate', units: 'mm' as const, features: [] };

  it.each<[string, () => void]>([
    ['a new document', () => S().newDocument()],
    ['a blank one in a new tab', () => S().startBlank('Part2')],
    ['an opened file', () => S().loadDocument(plate, '/p.korvel')],
    ['a parked tab taken back', () => S().resumeDocument({ features: [workPoint('w')] })],
    ["another environment's document", () => S().adoptDocument({ name: 'Asm', path: '/a.korasm', units: 'mm' })],
    ['an emptied part', () => S().clearPart()],
    ['a part edited in place', () => S().openPart({ features: [workPoint('w')] }, null)],
    ['the part left after editing in place', () => S().closePart()],
  ])('changes with %s, so no rebuild answer for the one before reaches it', (_n, swap) => {
    const before = S().docSerial;
    swap();
    expect(S().docSerial).toBeGreaterThan(before);
  });

  it.each<[string, () => void]>([
    ['a commit', () => S().commit([workPoint('w')])],
    ['an undo', () => S().undo()],
    ['a saved mark', () => S().markSaved('/p.korvel')],
    ['followed geometry stored', () => S().applyFollowed({ features: [workPoint('w')] }, true)],
  ])('stays with %s', (_n, change) => {
    S().commit([workPoint('a')]);
    const before = S().docSerial;
    change();
    expect(S().docSerial).toBe(before);
  });

  it.each([
    ['marks the part unsaved when the part itself followed', true, true],
    ['leaves the unsaved mark alone for what the picks resolved to', false, false],
  ])('stores what followed a rebuild without an undo step, and %s', (_n, edited, dirty) => {
    S().loadDocument(plate, '/p.korvel');
    S().applyFollowed({ features: [workPoint('w')] }, edited);
    expect(S()).toMatchObject({ dirty, past: [], future: [] });
    expect(S().features.map((f) => f.id)).toEqual(['w']);
  });

  it('keeps the saved list saved when names reach it, so an edit undone clears the mark again', () => {
    S().loadDocument(plate, '/p.korvel');
    S().applyFollowed({ features: [workPoint('w')] }, false);
    S().commit([workPoint('w'), workPoint('x')]);
    expect(S().dirty).toBe(true);
    S().undo();
    expect(S().dirty).toBe(false);
  });
});
