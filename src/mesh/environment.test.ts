// The mesh environment as registered: its commands and history reach the shell, its selection enables the
// tab's buttons, its meshes travel with a parked document and in the part file, the kernel document gets
// the meshes that Mesh to Solid names, and Escape ends a waiting fit.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { dirtyAlong, resetStore } from '../model/store/storeFixture';
import { kernelDoc } from '../kernel/doc';
import { commandOf, environment } from '../environments/registry';
import type { Feature } from '../model/types';
import { cube, wavySheet } from './ops/testMeshes';
import { OFF_THREAD_TRIANGLES, type Mesh } from './ops';
import type { KnownOfMesh } from './store';
import { registerMeshEnvironment } from './environment';
import { DEFAULT_MESH_PARAMS, useMesh } from './store';

/** The meshes sent to be worked out off the page's thread, each answered when the test says. */
const workedOut: { mesh: Mesh; answer: (k: KnownOfMesh | null) => void }[] = [];
vi.mock('./shadingOffThread', async (original) => ({
  ...(await original()),
  workOutOffThread: (mesh: Mesh) => new Promise((answer) => workedOut.push({ mesh, answer })),
}));

const M = () => useMesh.getState();
const atStart = useMesh.getState();
const env = () => environment('mesh')!;
let off = () => {};

beforeEach(() => {
  workedOut.length = 0;
  resetStore();
  useMesh.setState({ ...atStart, params: { ...DEFAULT_MESH_PARAMS } }, true);
  off = registerMeshEnvironment();
});
afterEach(() => {
  off();
  useMesh.setState(atStart, true);
});

describe('the registered mesh environment', () => {
  it('provides the commands of the Mesh tab and the fit on a clicked triangle', () => {
    for (const id of ['mesh.import', 'mesh.repair', 'mesh.reduce', 'mesh.toSolid', 'mesh.sectionToSketch'] as const) {
      expect(commandOf(id)).toBeTypeOf('function');
    }
    expect(M().fitAt).toBeTypeOf('function');
    off();
    expect(M().fitAt).toBeUndefined();
    expect(commandOf('mesh.repair')).toBeUndefined();
  });

  it('enables the buttons that need a mesh while one is selected', () => {
    expect(env().state).toEqual({ hasSelection: false, open: false });
    const id = M().addMesh('a', cube());
    expect(env().state).toEqual({ hasSelection: true, open: false });
    M().removeMesh(id);
    expect(env().state).toEqual({ hasSelection: false, open: false });
  });

  it('gives Ctrl+Z the mesh history', () => {
    const h = env().history!;
    expect([h.canUndo(), h.canRedo()]).toEqual([false, false]);
    M().addMesh('a', cube());
    expect(h.canUndo()).toBe(true);
    h.undo();
    expect(M().meshes).toEqual([]);
    expect(h.canRedo()).toBe(true);
    h.redo();
    expect(M().meshes).toHaveLength(1);
  });

  it('parks the meshes, their selection and history with a document and starts a new one empty', () => {
    const share = env().document!;
    M().addMesh('a', cube());
    const parked = share.capture();
    const before = { meshes: M().meshes, selected: M().selected, past: M().past };
    share.restore(null);
    expect([M().meshes, M().selected, M().past]).toEqual([[], null, []]);
    share.restore(parked);
    expect({ meshes: M().meshes, selected: M().selected, past: M().past }).toEqual(before);
  });

  it('saves the meshes into the part file and takes those of an opened one', () => {
    const share = env().document!;
    M().addMesh('a', cube());
    const saved = share.save!();
    expect((saved.meshes as { name: string }[]).map((b) => b.name)).toEqual(['a']);
    const opened = M().meshes;
    share.restore(null);
    share.open!({ meshes: opened });
    expect(M().meshes).toBe(opened);
    expect(M().selected).toBeNull();
    expect(M().past).toEqual([]);
  });

  // Mended fault: undoing a mesh change back to the saved state left the part marked unsaved.
  describe('the unsaved mark and the mesh history', () => {
    const S = () => useStore.getState();
    const h = () => env().history!;
    const point = (id: string) => ({ id, name: id, type: 'workPoint' }) as unknown as Feature;

    it.each([
      ['saved', () => S().markSaved('/p/a.korvel')],
      [
        'parked in another tab and back',
        () => {
          S().markSaved('/p/a.korvel');
          const share = env().document!;
          const parked = { store: { ...S() }, mesh: share.capture() };
          S().startBlank('Part2');
          share.restore(null);
          S().resumeDocument(parked.store);
          share.restore(parked.mesh);
        },
      ],
    ])('undo back to the meshes %s clears the mark, and redo sets it again', (_what, clean) => {
      M().addMesh('a', cube());
      clean();
      const at = M().meshes;
      expect(
        dirtyAlong(
          () => M().addMesh('b', cube()),
          () => h().undo(),
          () => h().redo(),
          () => h().undo(),
        ),
      ).toEqual([true, false, true, false]);
      expect(M().meshes).toBe(at);
    });

    it.each([
      ['the features changed too', () => S().commit([point('p')])],
      ['a mesh was hidden, which undo cannot take back', () => M().setVisible(M().meshes[0].id, false)],
    ])('stays unsaved after the mesh undo when %s', (_what, change) => {
      M().addMesh('a', cube());
      S().markSaved('/p/a.korvel');
      M().addMesh('b', cube());
      change();
      h().undo();
      expect(S().dirty).toBe(true);
    });

    it('stays unsaved after a feature undo back to the saved list while the meshes changed', () => {
      S().markSaved('/p/a.korvel');
      S().commit([point('p')]);
      M().addMesh('a', cube());
      S().undo();
      expect(S().dirty).toBe(true);
      h().undo();
      expect(S().dirty).toBe(false);
    });

    // Mended fault: a mesh change that landed while the part file was written (a Reduce finishing, say) was
    // taken as saved, so the window closed without asking and the change was lost.
    it('keeps a mesh change made while the file is written unsaved, and undo back to the written meshes saved', () => {
      M().addMesh('a', cube());
      const at = 1_000_000;
      const file = env().document!.save!(at);
      expect((file.meshes as unknown[]).length).toBe(1);
      M().addMesh('b', cube()); // lands while the file is written
      S().markSaved('/p/a.korvel', undefined, at);
      expect(S().dirty).toBe(true);
      h().undo();
      expect(S().dirty).toBe(false);
    });

    // Mended fault: a large mesh's shading worked out while the part file was written replaced the list of
    // meshes, which was then taken as a change the file lacked: the part stayed unsaved and closing it asked.
    it.each(['in its tab', 'parked in another tab'])(
      'holds the part saved when a large mesh’s shading comes while the file is written (%s)',
      async (where) => {
        const big = wavySheet(Math.ceil(Math.sqrt(OFF_THREAD_TRIANGLES / 2)) + 1);
        env().document!.open!({ meshes: [{ id: 'b', name: 'big.stl', visible: true, mesh: big }] });
        const at = 1_000_002;
        env().document!.save!(at);
        const shaded = {
          positions: big.positions,
          normals: big.positions,
          indices: big.indices,
          source: new Uint32Array(),
        };
        workedOut[0].answer({ holes: 0, shaded: { ...shaded, from: big.positions, of: big.indices } });
        await vi.waitFor(() => expect(M().meshes[0].shaded).toBeDefined());
        if (where === 'in its tab') {
          S().markSaved('/p/a.korvel', undefined, at);
          expect(S().dirty).toBe(false);
        } else {
          const share = env().document!;
          const after = share.parkedSaved!(share.capture(), at);
          expect(after.changed).toBeNull();
        }
      },
    );

    it('takes the meshes as they are when a save wrote them under another number (a failed save before)', () => {
      M().addMesh('a', cube());
      env().document!.save!(1_000_001); // that write failed: its number never reaches the part store
      M().addMesh('b', cube());
      S().markSaved('/p/a.korvel');
      expect(S().dirty).toBe(false);
    });

    it.each(['before', 'after'])('takes the meshes of an opened file as saved (read %s the part store)', (when) => {
      const read = () => env().document!.open!({ meshes: [{ id: 'm1', name: 'a', mesh: cube(), visible: true }] });
      const load = () => S().loadDocument({ ...S().documentData(), features: [] }, '/p/a.korvel');
      M().addMesh('old', cube());
      if (when === 'before') read();
      load();
      if (when === 'after') read();
      expect(
        dirtyAlong(
          () => M().addMesh('b', cube()),
          () => h().undo(),
        ),
      ).toEqual([true, false]);
    });
  });

  it('has a large mesh’s shading and holes worked out off the page’s thread, however it came, once known kept', async () => {
    const big = wavySheet(Math.ceil(Math.sqrt(OFF_THREAD_TRIANGLES / 2)) + 1);
    const small = cube();
    const opened = [
      { id: 'b', name: 'big.stl', visible: true, mesh: big },
      { id: 's', name: 'small.stl', visible: true, mesh: small },
    ];
    env().document!.open!({ meshes: opened });
    expect(workedOut.map((w) => w.mesh)).toEqual([big]);
    const known = {
      holes: 4,
      shaded: {
        positions: big.positions,
        normals: big.positions,
        indices: big.indices,
        source: new Uint32Array(),
        from: big.positions,
        of: big.indices,
      },
    };
    workedOut[0].answer(known);
    await Promise.resolve();
    await Promise.resolve();
    expect(M().meshes[0]).toEqual({ ...opened[0], ...known });
    expect(M().meshes[1]).toBe(opened[1]);
    expect(useStore.getState().dirty).toBe(false);
    // known, it is not asked again; an edited mesh is a new one and is
    M().setVisible('s', false);
    expect(workedOut).toHaveLength(1);
    const edited = { positions: big.positions.slice(), indices: big.indices };
    M().replaceMesh('b', edited);
    expect(workedOut.map((w) => w.mesh)).toEqual([big, edited]);
  });

  it('hands the kernel document the meshes that Mesh to Solid features name, and only those', () => {
    const a = M().addMesh('a', cube());
    M().addMesh('b', cube());
    const doc = JSON.parse(kernelDoc([{ id: 'f1', name: 'a solid', type: 'meshSolid', mesh: a } as Feature]));
    expect(doc.meshes).toEqual([{ id: a, positions: [...cube().positions], indices: [...cube().indices] }]);
  });

  it('ends a waiting fit on Escape, and leaves Escape to others otherwise', () => {
    useStore.getState().setEnv('mesh');
    const esc = { key: 'Escape', ctrlKey: false, metaKey: false, shiftKey: false };
    useMesh.setState({ fit: 'plane' });
    expect(env().keys!(esc)).toBe(true);
    expect(M().fit).toBeNull();
    expect(env().keys!(esc)).toBe(false);
  });
});
