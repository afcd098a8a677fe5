import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

/** The fake bridge: every rebuild waits until the test answers it. */
const calls: {
  doc: { features: { id: string; type: string }[] };
  resolve: (b: ArrayBuffer) => void;
  reject: (e: Error) => void;
}[] = [];
/** Who follows the page's link to its host. */
const hostLink: ((now: string) => void)[] = [];
vi.mock('./api', () => ({
  HOST_LINK_EVENT: 'korvel-host',
  listen: (event: string, handler: (now: string) => void) => {
    if (event === 'korvel-host') hostLink.push(handler);
    return () => hostLink.splice(hostLink.indexOf(handler), 1);
  },
  hasKernel: () => true,
  invoke: (command: string, args: { doc: string }) =>
    new Promise((resolve, reject) => {
      if (command !== 'rebuild') throw new Error(`unexpected command ${command}`);
      calls.push({ doc: JSON.parse(args.doc), resolve, reject });
    }),
}));

import { startRebuilder } from './rebuilder';
import { publishView } from '../environments/registry';
import { bundle, meshBlob, type WireStatus } from './bundleFixture';
import { useStore, initialState } from '../model/store';
import { extrude, resultWith, sketchFeature, workPoint } from '../model/store/storeFixture';
import type { FeatureStatus, FollowedPick } from './bundle';
import type { Feature, FilletFeature, SketchFeature, SubRef } from '../model/types';

const S = () => useStore.getState();
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};
const docIds = (i: number) => calls[i].doc.features.map((f) => f.id);
/** Vertex counts of meshes, which tell the answers apart. */
const vertices = (meshes: { positions: Float32Array }[] | null) => meshes?.map((m) => m.positions.length / 3) ?? null;

/** Answers rebuild i with statuses and bodies keyed k0, k1 ... (each mesh has i + 3 vertices). */
async function answer(i: number, statuses: (FeatureStatus | WireStatus)[], keys: string[] = []) {
  const bodies = keys.map((key) => ({
    volume: 1000,
    area: 600,
    cog: [0, 0, 0],
    bbox: [0, 0, 0, 1, 1, 1],
    surface: false,
    key,
  }));
  const blob = meshBlob(new Array((i + 3) * 3).fill(0), []);
  calls[i].resolve(
    bundle(
      { features: statuses, bodies },
      keys.map(() => blob),
    ),
  );
  await flush();
}
const ok = (...ids: string[]): FeatureStatus[] => ids.map((id) => ({ id, ok: true }));

let stop: () => void = () => {};
let offGate: () => void = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  useStore.setState(initialState());
});
afterEach(() => {
  stop();
  offGate();
  vi.useRealTimers();
});

describe('the rebuild loop', () => {
  it('keeps one rebuild in flight and rebuilds only the newest request behind it', async () => {
    stop = startRebuilder();
    await flush();
    expect(calls).toHaveLength(1);
    S().commit([workPoint('a')]);
    S().commit([workPoint('a'), workPoint('b')]);
    S().commit([workPoint('a'), workPoint('b'), workPoint('c')]);
    await flush();
    expect(calls).toHaveLength(1);
    expect(S().rebuilding).toBe(true);
    await answer(0, []);
    expect(calls).toHaveLength(2);
    expect(docIds(1)).toEqual(['a', 'b', 'c']);
    await answer(1, ok('a', 'b', 'c'), ['k0']);
    expect(S().rebuilding).toBe(false);
    expect(S().result!.features.map((f) => f.id)).toEqual(['a', 'b', 'c']);
    expect(vertices(S().meshes)).toEqual([4]);
  });

  it('does not rebuild for a change that leaves the kernel document alone', async () => {
    S().commit([sketchFeature('s1')]);
    stop = startRebuilder();
    await answer(0, ok('s1'));
    S().toggleHidden('s1');
    useStore.setState({ selection: [{ kind: 'face', body: 0 }] });
    await flush();
    expect(calls).toHaveLength(1);
  });

  it.each([
    ['a feature of the part', 'e1', 'Extrusion1: sketch not found'],
    ['a feature it cannot name', 'gone', 'Feature: sketch not found'],
  ])('toasts the first failure of %s with its name', async (_n, id, text) => {
    S().commit([sketchFeature('s1'), { ...extrude('e1', 's1'), name: 'Extrusion1' }]);
    stop = startRebuilder();
    await answer(0, [
      { id: 's1', ok: true },
      { id, ok: false, error: 'sketch not found' },
      { id: 'x', ok: false, error: 'later' },
    ]);
    expect(S().message).toEqual({ text, level: 'error' });
    vi.advanceTimersByTime(4000);
    expect(S().message).toBeNull();
  });

  it("does not toast the failure of the running command's draft, and marks the result a preview", async () => {
    useStore.setState({
      result: {
        features: [],
        bodies: [{ volume: 1, area: 1, cog: [0, 0, 0], bbox: [0, 0, 0, 1, 1, 1], surface: false, key: 'k0' }],
        meshes: [],
      },
    });
    S().commit([sketchFeature('s1'), extrude('e1', 's1')]);
    S().startCommand('chamfer');
    const draftId = S().command!.draft.id;
    stop = startRebuilder();
    const main = calls.findIndex((c) => c.doc.features.some((f) => f.id === draftId));
    await answer(
      main,
      [...ok('s1', 'e1'), { id: draftId, ok: false, error: 'chamfer failed (distance too large?)' }],
      ['k0'],
    );
    expect(S().message).toBeNull();
    expect(S().previewing).toBe(true);
  });

  it('shows a rejected rebuild as a kernel error and clears it when a later rebuild succeeds', async () => {
    stop = startRebuilder();
    calls[0].reject(new Error('document error: missing field `id` at line 1 column 9'));
    await flush();
    expect(S().message).toEqual({
      text: 'Kernel error: document error: missing field `id` at line 1 column 9',
      level: 'error',
    });
    S().commit([workPoint('a')]);
    await flush();
    await answer(1, ok('a'));
    expect(S().message).toBeNull();
  });

  // A tab switched to while the host was gone raised "Kernel error: the program's host stopped…" over the banner.
  it('says nothing of a rebuild that found no host, and rebuilds once the host is back', async () => {
    S().commit([workPoint('a')]);
    stop = startRebuilder();
    const stopped = new Error("the program's host stopped; your open documents are kept in this page");
    stopped.name = 'HostStopped';
    calls[0].reject(stopped);
    await flush();
    expect(S().message).toBeNull();
    useStore.setState({ selection: [{ kind: 'face', body: 0 }] });
    await flush();
    expect(calls).toHaveLength(1);
    for (const h of [...hostLink]) h('up');
    await flush();
    expect(calls).toHaveLength(2);
    expect(docIds(1)).toEqual(['a']);
    await answer(1, ok('a'));
    expect(S().result!.features.map((f) => f.id)).toEqual(['a']);
  });

  it("takes a confirmed draft's preview as the part without rebuilding it again", async () => {
    useStore.setState({ result: { features: [], bodies: [], meshes: [] } });
    stop = startRebuilder();
    await answer(0, []);
    S().startCommand('workPoint');
    await flush();
    const id = S().command!.draft.id;
    await answer(1, ok(id));
    expect(S().previewing).toBe(true);
    S().okCommand();
    await flush();
    expect(calls).toHaveLength(2);
    expect(S()).toMatchObject({ previewing: false, resultDraft: null });
  });

  it('never judges a confirmed command by the result of its older draft', async () => {
    S().commit([workPoint('w1')]);
    stop = startRebuilder();
    await answer(0, ok('w1'));
    S().editFeature('w1');
    S().updateDraft({ point: [9, 9, 9] } as Partial<Feature>);
    await flush();
    await answer(1, [{ id: 'w1', ok: false, error: 'old draft failed' }]);
    S().updateDraft({ point: [1, 2, 3] } as Partial<Feature>);
    await flush();
    expect(calls).toHaveLength(3);
    // the newer draft's rebuild is in flight: the old failure must not block confirming it
    S().okCommand();
    expect(S().command).toBeNull();
    expect(S().features[0]).toMatchObject({ point: [1, 2, 3] });
  });

  it.each([
    ['confirmed while its rebuild ran shows its failure', () => S().okCommand(), true],
    ['cancelled while its rebuild ran says nothing', () => S().cancelCommand(), false],
  ])('a draft %s', async (_n, end, shown) => {
    S().commit([workPoint('w1')]);
    stop = startRebuilder();
    await answer(0, ok('w1'));
    S().startCommand('workPoint');
    await flush();
    const { id, name } = S().command!.draft;
    end();
    await flush();
    await answer(1, [...ok('w1'), { id, ok: false, error: 'point outside the part' }]);
    expect(S().message).toEqual(shown ? { text: `${name}: point outside the part`, level: 'error' } : null);
    expect(S().features.some((f) => f.id === id)).toBe(shown);
  });

  it('tells a warning once, when it first comes with a result', async () => {
    S().commit([{ id: 'ms', name: 'scan solid', type: 'meshSolid', mesh: 'm1' } as Feature]);
    stop = startRebuilder();
    await flush();
    const warned = [{ id: 'ms', ok: true, warning: 'converted the first of 12 separate pieces' }];
    await answer(calls.length - 1, warned, ['k0']);
    expect(S().message).toEqual({ text: 'scan solid: converted the first of 12 separate pieces', level: 'info' });
    S().toast('Sketch1: 1 closed profile');
    S().commit([...S().features, workPoint('w1')]);
    await flush();
    await answer(calls.length - 1, [...warned, { id: 'w1', ok: true }], ['k0']);
    expect(S().message?.text).toBe('Sketch1: 1 closed profile');
  });

  it('keeps an info message when a rebuild succeeds', async () => {
    stop = startRebuilder();
    S().toast('Sketch1: 1 closed profile');
    await answer(0, []);
    expect(S().message?.text).toBe('Sketch1: 1 closed profile');
  });

  // Mended fault: any error message holding ": " was taken for a feature's failure and cleared by the next
  // good rebuild, so the reason a file did not open vanished as soon as the tab it came back to rebuilt.
  it('keeps an error message it did not show when a rebuild succeeds', async () => {
    stop = startRebuilder();
    S().toast('Could not open missing.korvel: No such file or directory (os error 2)', 'error');
    await answer(0, []);
    expect(S().message?.text).toBe('Could not open missing.korvel: No such file or directory (os error 2)');
  });

  // Mended fault: a document brought back from its tab is rebuilt, and its old failure was told again over
  // whatever the user was being told (the reason another file did not open).
  it.each([
    ['the failure it came back with is not told again', 'sketch not found', 'Could not open missing.korvel: gone'],
    ['a new failure is told', 'profile is open', 'Extrusion1: profile is open'],
  ])('a document brought back from its tab: %s', async (_n, error, shown) => {
    S().commit([sketchFeature('s1'), { ...extrude('e1', 's1'), name: 'Extrusion1' }]);
    // the parked result, as bringing the tab back puts it into the store
    useStore.setState({
      result: { features: [...ok('s1'), { id: 'e1', ok: false, error: 'sketch not found' }], bodies: [], meshes: [] },
    });
    stop = startRebuilder();
    S().toast('Could not open missing.korvel: gone', 'error');
    await answer(0, [...ok('s1'), { id: 'e1', ok: false, error }]);
    expect(S().message).toEqual({ text: shown, level: 'error' });
  });

  // Mended fault: the document the loop had rebuilt itself, put back as it was after another file did not
  // open (its result with it), was rebuilt as a document come in, and its failure covered the open's reason.
  it('does not tell again the failure of its own document put back after a failed open', async () => {
    S().commit([sketchFeature('s1'), { ...extrude('e1', 's1'), name: 'Extrusion1' }]);
    stop = startRebuilder();
    const failed = [...ok('s1'), { id: 'e1', ok: false, error: 'sketch not found' }];
    await answer(0, failed);
    expect(S().message?.text).toBe('Extrusion1: sketch not found');
    S().toast('Could not open missing.korvel: gone', 'error');
    useStore.setState({ docSerial: S().docSerial + 1 });
    await flush();
    await answer(1, failed);
    expect(S().message).toEqual({ text: 'Could not open missing.korvel: gone', level: 'error' });
  });

  it('tells the same failure again after an edit of a document it rebuilt itself', async () => {
    S().commit([sketchFeature('s1'), { ...extrude('e1', 's1'), name: 'Extrusion1' }]);
    stop = startRebuilder();
    const failed = [...ok('s1'), { id: 'e1', ok: false, error: 'sketch not found' }];
    await answer(0, failed);
    S().toast('Sketch1: 1 closed profile');
    S().commit([...S().features, workPoint('w1')]);
    await flush();
    await answer(1, [...failed, ...ok('w1')]);
    expect(S().message).toEqual({ text: 'Extrusion1: sketch not found', level: 'error' });
  });
});

describe('the base rebuild for picking', () => {
  beforeEach(() => {
    useStore.setState({
      result: {
        features: [],
        bodies: [{ volume: 1, area: 1, cog: [0, 0, 0], bbox: [0, 0, 0, 1, 1, 1], surface: false, key: 'k0' }],
        meshes: [],
      },
    });
    S().commit([sketchFeature('s1'), extrude('e1', 's1')]);
  });

  const fillet = {
    id: 'f1',
    name: 'Fillet1',
    type: 'fillet',
    edges: [{ body: 0, p: [1, 0, 0] }],
    radius: 1,
  } as Feature;

  it('rebuilds the part before an edited fillet, without its draft, and picks on it', async () => {
    S().commit([...S().features, fillet]);
    stop = startRebuilder();
    await answer(0, ok('s1', 'e1', 'f1'), ['k0']);
    S().editFeature('f1');
    await flush();
    // the draft as it stands is the part on screen; only the base is new
    expect(calls).toHaveLength(2);
    expect(docIds(1)).toEqual(['s1', 'e1']);
    await answer(1, ok('s1', 'e1'), ['k0']);
    expect(vertices(S().baseMeshes)).toEqual([4]);
    // a new radius rebuilds the preview but not the base
    S().updateDraft({ radius: 3 } as Partial<Feature>);
    await flush();
    expect(calls).toHaveLength(3);
    expect(docIds(2)).toEqual(['s1', 'e1', 'f1']);
    await answer(2, ok('s1', 'e1', 'f1'), ['k0']);
    expect(vertices(S().baseMeshes)).toEqual([4]);
    S().cancelCommand();
    await flush();
    expect(S().baseMeshes).toBeNull();
  });

  it('picks on the part on screen at once when it is the part before a new fillet', async () => {
    stop = startRebuilder();
    await answer(0, ok('s1', 'e1'), ['k0']);
    useStore.setState({ selection: [{ kind: 'edge', body: 0, point: [1, 0, 0] }] });
    S().startCommand('fillet');
    await flush();
    expect(S().baseMeshes).toBe(S().meshes);
    expect(calls).toHaveLength(2);
    expect(docIds(1)).toEqual(['s1', 'e1', S().command!.draft.id]);
    await answer(1, ok('s1', 'e1', S().command!.draft.id), ['k0', 'k1']);
    expect(vertices(S().baseMeshes)).toEqual([3]);
  });

  it.each(['workPoint', 'extrude'] as const)('keeps no base rebuild for %s', async (kind) => {
    stop = startRebuilder();
    await answer(0, ok('s1', 'e1'), ['k0']);
    S().startCommand(kind);
    await flush();
    expect(calls.length).toBeLessThanOrEqual(2);
    expect(S().baseMeshes).toBeNull();
  });

  it('drops a base result that arrives after the command ended', async () => {
    S().commit([
      ...S().features,
      { id: 'sh', name: 'Shell1', type: 'shell', faces: [{ body: 0, p: [0, 0, 1] }], thickness: 1 } as Feature,
    ]);
    stop = startRebuilder();
    await answer(0, ok('s1', 'e1', 'sh'), ['k0']);
    S().editFeature('sh');
    await flush();
    S().cancelCommand();
    await flush();
    await answer(1, ok('s1', 'e1'), ['k0']);
    expect(S().baseMeshes).toBeNull();
  });
});

describe('writing the result back', () => {
  it('moves a face-attached sketch that followed its face, without an undo step', async () => {
    const s1 = sketchFeature('s1', 1, {
      attach: { point: [0, 0, 10], normal: [0, 0, 1] },
      plane: { origin: [0, 0, 10], xDir: [1, 0, 0], normal: [0, 0, 1] },
    });
    S().commit([s1]);
    useStore.setState({ dirty: false });
    const steps = S().past.length;
    stop = startRebuilder();
    await answer(0, [{ id: 's1', ok: true, planeOrigin: [0, 0, 12], attachPoint: [1, 1, 12] }]);
    const moved = S().features[0] as SketchFeature;
    expect(moved.plane.origin).toEqual([0, 0, 12]);
    expect(moved.attach!.point).toEqual([1, 1, 12]);
    expect(S().past).toHaveLength(steps);
    expect(S().dirty).toBe(true);
    await flush();
    expect(calls).toHaveLength(2);
  });

  it.each([false, true])(
    'stores the new place and name of a pick found by its name, with no undo step and the unsaved mark as it was (%s)',
    async (dirty) => {
      const f1 = {
        id: 'f1',
        name: 'Fillet1',
        type: 'fillet',
        radius: 2,
        edges: [{ body: 0, p: [20, 0, 10], d: [1, 0, 0] }],
      } as Feature;
      S().commit([f1]);
      useStore.setState({ dirty });
      const steps = S().past.length;
      stop = startRebuilder();
      await answer(0, [{ id: 'f1', ok: true, picks: [{ i: 0, p: [24, 0, 20], d: [1, 0, 0], name: 'e1:side:c1' }] }]);
      expect(S().features[0]).toMatchObject({ edges: [{ body: 0, p: [24, 0, 20], d: [1, 0, 0], name: 'e1:side:c1' }] });
      expect(S().past).toHaveLength(steps);
      expect(S().dirty).toBe(dirty);
      // the answer is the answer for the part with what it resolved stored: no rebuild of its own
      await flush();
      expect(calls).toHaveLength(1);
    },
  );

  it('writes followed geometry back from the newest result only', async () => {
    const s1 = sketchFeature('s1', 1, {
      attach: { point: [0, 0, 10], normal: [0, 0, 1] },
      plane: { origin: [0, 0, 10], xDir: [1, 0, 0], normal: [0, 0, 1] },
    });
    S().commit([s1]);
    stop = startRebuilder();
    S().commit([s1, workPoint('w')]);
    await flush();
    await answer(0, [{ id: 's1', ok: true, planeOrigin: [0, 0, 11], attachPoint: [0, 0, 11] }]);
    expect((S().features[0] as SketchFeature).plane.origin).toEqual([0, 0, 10]);
    await answer(1, [{ id: 's1', ok: true, planeOrigin: [0, 0, 12], attachPoint: [0, 0, 12] }, ...ok('w')]);
    expect((S().features[0] as SketchFeature).plane.origin).toEqual([0, 0, 12]);
  });

  it('keeps hidden bodies hidden by their keys when bodies change places', async () => {
    stop = startRebuilder();
    await answer(0, [], ['a', 'b', 'c']);
    S().toggleBody(1);
    S().commit([workPoint('w')]);
    await flush();
    await answer(1, ok('w'), ['x', 'a', 'c', 'b']);
    expect(S().hiddenBodies).toEqual([3]);
  });

  it('re-keys appearances stored by body position after a rebuild of the whole model', async () => {
    useStore.setState({ appearances: { '0': 'gold', '1': 'glass' } });
    stop = startRebuilder();
    await answer(0, [], ['f1', 'f2']);
    expect(S().appearances).toEqual({ f1: 'gold', f2: 'glass' });
  });

  it('leaves appearances alone after a rebuild rolled back at the marker', async () => {
    S().commit([workPoint('a'), workPoint('b')]);
    S().setMarker(1);
    useStore.setState({ appearances: { '0': 'gold' } });
    stop = startRebuilder();
    await answer(0, ok('a'), ['f1']);
    expect(S().appearances).toEqual({ '0': 'gold' });
  });

  const projected = (): SketchFeature =>
    sketchFeature('s1', 0, {
      sketch: {
        points: [
          { id: 'o', x: 0, y: 0, fixed: true },
          { id: 'a', x: 0, y: 0 },
          { id: 'b', x: 10, y: 0 },
        ],
        entities: [
          { id: 'l', kind: 'line', p1: 'a', p2: 'b', srcM: { el: 'edge', body: 0, p: [5, 0, 0], d: [1, 0, 0] } },
        ],
        constraints: [],
      },
    });
  const movedEdge: WireStatus = { id: 's1', ok: true, refs: [[1, 0, 2, 0, 1, 0, 0, 0, 0, 2, 0, 10, 2, 0]] };

  it('moves projected geometry onto the re-found edge', async () => {
    S().commit([projected()]);
    stop = startRebuilder();
    await answer(0, [movedEdge]);
    expect((S().features[0] as SketchFeature).geom[0]).toMatchObject({ a: [0, 2], b: [10, 2] });
  });

  it.each([
    ['a command runs', () => S().startCommand('workPoint')],
    ['a sketch is open', () => S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] })],
  ])('does not follow the model while %s', async (_n, open) => {
    useStore.setState({ result: { features: [], bodies: [], meshes: [] } });
    S().commit([projected()]);
    open();
    stop = startRebuilder();
    const statuses = S().command ? [movedEdge, ...ok(S().command!.draft.id)] : [movedEdge, ...ok(S().editSketchId!)];
    await answer(0, statuses);
    expect((S().features[0] as SketchFeature).geom).toEqual([]);
  });
});

describe('the names of the picks', () => {
  const edge = (x: number, name?: string): SubRef => ({
    body: 0,
    p: [x, 0, 10],
    d: [0, 1, 0],
    ...(name ? { name } : {}),
  });
  const fillet = (edges: SubRef[], id = 'f1'): FilletFeature => ({
    id,
    name: 'Fillet1',
    type: 'fillet',
    radius: 2,
    edges,
  });
  const named = (i: number, x: number, name: string): FollowedPick => ({ i, p: [x, 0, 10], d: [0, 1, 0], name });
  const part = (features: Feature[]) => ({
    format: 'korvel' as const,
    version: 1 as const,
    name: 'Plate',
    units: 'mm' as const,
    material: 'Steel S235',
    features,
    appearances: {},
  });
  const edgesOf = (id = 'f1') => (S().features.find((f) => f.id === id) as { edges: unknown[] }).edges;

  it('sends the stored names with every rebuild', async () => {
    const hole = {
      id: 'h1',
      name: 'Hole1',
      type: 'hole',
      body: 0,
      positions: [[1, 1, 10]],
      positionNames: ['e1:end'],
    } as unknown as Feature;
    S().commit([fillet([edge(0, 'e1:side:c1')]), hole]);
    stop = startRebuilder();
    await flush();
    expect(calls[0].doc.features).toMatchObject([
      { edges: [{ name: 'e1:side:c1' }] },
      { positions: [[1, 1, 10]], positionNames: ['e1:end'] },
    ]);
  });

  it('names the picks of a file opened without them, leaving it saved and without history', async () => {
    S().loadDocument(part([fillet([edge(0), edge(5)])]), '/parts/plate.korvel');
    stop = startRebuilder();
    await answer(0, [{ id: 'f1', ok: true, picks: [named(0, 0, 'e1:side:c1'), named(1, 5, 'e1:side:c3')] }]);
    expect(edgesOf()).toEqual([edge(0, 'e1:side:c1'), edge(5, 'e1:side:c3')]);
    expect(S()).toMatchObject({ dirty: false, past: [], future: [] });
    expect(S().documentData().features).toBe(S().features);
    await flush();
    expect(calls).toHaveLength(1);
  });

  it('leaves the picks of a failed feature, and picks without an entry, exactly as stored', async () => {
    const stored = fillet([edge(0, 'e1:side:c1'), edge(5, 'e1:side:c3')]);
    const other = fillet([edge(9, 'e1:side:c4'), edge(7)], 'f2');
    S().commit([stored, other]);
    stop = startRebuilder();
    await answer(0, [
      { id: 'f1', ok: false, error: 'the picked edge was split by an earlier change; pick it again' },
      { id: 'f2', ok: true, picks: [named(1, 7, 'e1:side:c5')] },
    ]);
    expect(S().features[0]).toBe(stored);
    expect(edgesOf('f2')).toEqual([other.edges[0], edge(7, 'e1:side:c5')]);
  });

  it('keeps the names through undo and redo', async () => {
    S().commit([fillet([edge(0)])]);
    stop = startRebuilder();
    await answer(0, [{ id: 'f1', ok: true, picks: [named(0, 0, 'e1:side:c1')] }]);
    S().commit([...S().features, workPoint('w')]);
    S().undo();
    expect(edgesOf()).toEqual([edge(0, 'e1:side:c1')]);
    S().redo();
    expect(edgesOf()).toEqual([edge(0, 'e1:side:c1')]);
  });

  it.each([
    ['opened in its place', () => S().loadDocument(part([fillet([edge(0)])]), '/parts/b.korvel')],
    ['switched to in its tab', () => S().resumeDocument({ features: [fillet([edge(0)])], dirty: false, result: null })],
  ])('never writes the answer for one document into another %s, even with the same features', async (_n, other) => {
    S().commit([fillet([edge(0)])]);
    useStore.setState({ dirty: false });
    stop = startRebuilder();
    await flush();
    other();
    await flush();
    await answer(0, [{ id: 'f1', ok: true, picks: [named(0, 40, 'e1:side:c9')] }], ['k0']);
    expect(edgesOf()).toEqual([edge(0)]);
    expect(S().result).toBeNull();
    expect(S().dirty).toBe(false);
    // the same feature list, but another document: it gets a rebuild of its own
    expect(calls).toHaveLength(2);
    await answer(1, [{ id: 'f1', ok: true, picks: [named(0, 0, 'e1:side:c1')] }], ['k0']);
    expect(edgesOf()).toEqual([edge(0, 'e1:side:c1')]);
    expect(S().dirty).toBe(false);
  });

  it('drops a rejected rebuild of another document without a toast', async () => {
    stop = startRebuilder();
    await flush();
    S().loadDocument(part([workPoint('w')]), '/parts/b.korvel');
    await flush();
    calls[0].reject(new Error('the geometry kernel stopped while rebuilding; nothing was changed'));
    await flush();
    expect(S().message).toBeNull();
  });

  describe('in a command', () => {
    // a command on the part needs a body to start
    beforeEach(() => useStore.setState({ result: resultWith(1) }));
    const mainCall = (id: string, edges: number) =>
      calls.findIndex((c) =>
        c.doc.features.some((f) => f.id === id && (f as unknown as { edges: unknown[] }).edges.length === edges),
      );

    it("stores nothing of the edited feature's draft while it runs, and its names once confirmed as previewed", async () => {
      S().commit([fillet([edge(0, 'e1:side:c1')])]);
      stop = startRebuilder();
      await answer(0, [{ id: 'f1', ok: true, picks: [named(0, 0, 'e1:side:c1')] }]);
      S().editFeature('f1');
      S().updateDraft({ edges: [edge(0, 'e1:side:c1'), edge(5)] } as Partial<Feature>);
      await flush();
      const preview = mainCall('f1', 2);
      await answer(preview, [{ id: 'f1', ok: true, picks: [named(0, 0, 'e1:side:c1'), named(1, 5, 'e1:side:c3')] }]);
      // the part before the edited fillet, to pick on, is rebuilt in its own lane
      await answer(
        calls.findIndex((c) => c.doc.features.length === 0),
        [],
        ['k0'],
      );
      expect(edgesOf()).toEqual([edge(0, 'e1:side:c1')]);
      const before = calls.length;
      S().okCommand();
      await flush();
      expect(edgesOf()).toEqual([edge(0, 'e1:side:c1'), edge(5, 'e1:side:c3')]);
      expect(S().past).toHaveLength(2);
      expect(calls).toHaveLength(before);
    });

    it('names a new pick from the answer of the rebuild that follows it', async () => {
      S().commit([workPoint('w')]);
      stop = startRebuilder();
      await answer(0, ok('w'), ['k0']);
      useStore.setState({ selection: [{ kind: 'edge', body: 0, point: [5, 0, 10] }] });
      S().startCommand('fillet');
      await flush();
      const id = S().command!.draft.id;
      await answer(mainCall(id, 1), [
        ...ok('w'),
        { id, ok: true, picks: [{ i: 0, p: [5, 0, 10], name: 'e1:side:c3' }] },
      ]);
      S().okCommand();
      await flush();
      expect(edgesOf(id)).toEqual([{ body: 0, p: [5, 0, 10], name: 'e1:side:c3' }]);
    });
  });
});

describe('the rebuild gate', () => {
  it('starts nothing and drops results while closed, and rebuilds once it opens', async () => {
    stop = startRebuilder();
    let closed = true;
    offGate = publishView('rebuildGate', () => closed);
    S().commit([workPoint('a')]);
    await flush();
    expect(calls).toHaveLength(1);
    await answer(0, ok('old'));
    expect(S().result).toBeNull();
    closed = false;
    offGate = publishView('rebuildGate', () => closed);
    await flush();
    expect(calls).toHaveLength(2);
    expect(docIds(1)).toEqual(['a']);
  });
});
