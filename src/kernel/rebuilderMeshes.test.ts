// The rebuild loop and the meshes that Mesh to Solid reads: a part put back in its tab or opened from its file is
// rebuilt with its meshes from its first rebuild on, and a change of those meshes rebuilds it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

interface SentDoc {
  features: { id: string; type: string; mesh?: string }[];
  meshes: { id: string; positions: number[] }[];
}

/** The core played by a fake that makes one body per mesh sent and fails a Mesh to Solid whose mesh is missing. */
const core = vi.hoisted(() => ({ docs: [] as SentDoc[], files: new Map<string, string>() }));
vi.mock('./api', async () => {
  const { bundle, meshBlob } = await import('./bundleFixture');
  return {
    hasKernel: () => true,
    HOST_LINK_EVENT: 'korvel-host',
    listen: () => () => undefined,
    invoke: async (command: string, args: { doc: string }) => {
      if (command !== 'rebuild') throw new Error(`unexpected command ${command}`);
      const doc = JSON.parse(args.doc) as SentDoc;
      core.docs.push(doc);
      const statuses = doc.features.map((f) =>
        f.type !== 'meshSolid' || doc.meshes.some((m) => m.id === f.mesh)
          ? { id: f.id, ok: true }
          : { id: f.id, ok: false, error: 'mesh body not found' },
      );
      // a body's volume stands for the mesh it was made of: its number of vertices
      const bodies = doc.meshes.map((m, i) => ({
        volume: m.positions.length / 3,
        area: 1,
        cog: [0, 0, 0],
        bbox: [0, 0, 0, 1, 1, 1],
        surface: false,
        key: `k${i}`,
      }));
      return bundle(
        { features: statuses, bodies },
        bodies.map(() => meshBlob([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2])),
      );
    },
    saveText: async (path: string, text: string) => void core.files.set(path, text),
    fileStamp: async () => null,
    loadText: async (path: string) => {
      const text = core.files.get(path);
      if (text === undefined) throw new Error(`${path}: No such file or directory (os error 2)`);
      return text;
    },
    // the same command's answer as the core sends it: the text as a JSON string, all of it at once
    loadTextBytes: async (path: string, arrived: (bytes: number, total: number | null) => void) => {
      const text = core.files.get(path);
      if (text === undefined) throw new Error(`${path}: No such file or directory (os error 2)`);
      const bytes = new TextEncoder().encode(JSON.stringify(text));
      arrived(bytes.length, bytes.length);
      return bytes.buffer;
    },
  };
});

import { startRebuilder } from './rebuilder';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import type { Feature } from '../model/types';
import { registerMeshEnvironment } from '../mesh/environment';
import { useMesh } from '../mesh/store';
import { cube, sphere } from '../mesh/ops/testMeshes';
import { fileShares, newTab, resetDocs, switchTab } from '../components/docs';
import { openPathInTab } from '../components/fileOps';
import { partFileText } from '../model/partFile';

const S = () => useStore.getState();
const M = () => useMesh.getState();
const flush = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};
const meshSolid = (mesh: string): Feature => ({ id: 'f1', name: 'shape.stl solid', type: 'meshSolid', mesh });
/** Each rebuild that held a Mesh to Solid feature: the ids of the meshes sent with it. */
const sentMeshes = () =>
  core.docs.filter((d) => d.features.some((f) => f.type === 'meshSolid')).map((d) => d.meshes.map((m) => m.id));
const shown = () => ({
  statuses: S().result?.features.map((f) => f.error ?? 'ok'),
  volumes: S().result?.bodies.map((b) => b.volume),
  message: S().message,
});

let offs: (() => void)[] = [];
const atStart = M();
beforeEach(() => {
  core.docs.length = 0;
  core.files.clear();
  resetStore();
  resetDocs();
  useMesh.setState(atStart, true);
  offs = [registerMeshEnvironment(), startRebuilder()];
});
afterEach(() => offs.reverse().forEach((off) => off()));

/** A scan converted to a solid in the open part, rebuilt. */
async function convertedScan(): Promise<string> {
  const id = M().addMesh('shape.stl', sphere(10, 16, 9));
  S().commit([meshSolid(id)]);
  await flush();
  expect(shown()).toEqual({ statuses: ['ok'], volumes: [16 * 8 + 2], message: null });
  return id;
}

describe('the rebuild loop with the meshes Mesh to Solid reads', () => {
  it('A Mesh to Solid body disappears: a tab switched away from and back to is rebuilt with its mesh', async () => {
    const id = await convertedScan();
    newTab('part');
    await flush();
    switchTab('doc1');
    await flush();
    expect(sentMeshes().every((ids) => ids.length === 1 && ids[0] === id)).toBe(true);
    expect(shown()).toEqual({ statuses: ['ok'], volumes: [16 * 8 + 2], message: null });
  });

  it('A Mesh to Solid body disappears: a saved part opened again is rebuilt with its mesh', async () => {
    await convertedScan();
    core.files.set('/parts/scan.korvel', partFileText(S().documentData(), fileShares()));
    newTab('part');
    await flush();
    core.docs.length = 0;
    await openPathInTab('/parts/scan.korvel');
    await flush();
    expect(S().features.map((f) => f.type)).toEqual(['meshSolid']);
    expect(sentMeshes()).toEqual([[M().meshes[0].id]]);
    expect(shown()).toEqual({ statuses: ['ok'], volumes: [16 * 8 + 2], message: null });
  });

  it('rebuilds when the mesh it reads changes, goes or comes back, and not for its visibility', async () => {
    const id = await convertedScan();
    const rebuilds = () => core.docs.length;
    const before = rebuilds();
    M().setVisible(id, false);
    await flush();
    expect(rebuilds()).toBe(before);

    M().replaceMesh(id, cube());
    await flush();
    expect(shown()).toEqual({ statuses: ['ok'], volumes: [8], message: null });
    M().removeMesh(id);
    await flush();
    expect(shown().statuses).toEqual(['mesh body not found']);
    M().undo();
    await flush();
    expect(shown()).toEqual({ statuses: ['ok'], volumes: [8], message: null });
    expect(rebuilds()).toBe(before + 3);
  });
});
