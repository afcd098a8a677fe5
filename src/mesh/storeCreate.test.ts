// The mesh store's actions that add meshes made from scratch: names, selection, the part marked changed, and a
// loft that cannot be made leaving the meshes as they were with a toast saying why.
import { beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import type { PrimParams } from './create';
import { automaticName, createPrimitive, DEFAULT_MESH_PARAMS, loftMesh, mirrorCopy, useMesh } from './store';

const BOX: PrimParams = {
  kind: 'box',
  size: [10, 10, 10],
  pos: [0, 5, 0],
  rot: [0, 0, 0],
  segments: 8,
  color: '#ffffff',
};

beforeEach(() => {
  resetStore();
  useMesh.setState({ meshes: [], selected: null, params: { ...DEFAULT_MESH_PARAMS } });
});

describe('meshes made from scratch in the mesh store', () => {
  it('names new meshes automatically after the kind and the count, or as typed', () => {
    createPrimitive(BOX);
    createPrimitive({ ...BOX, kind: 'torus' }, '   ');
    createPrimitive(BOX, ' Lid ');
    expect(useMesh.getState().meshes.map((m) => m.name)).toEqual(['Box 1', 'Torus 2', 'Lid']);
    expect(automaticName('loft')).toBe('Loft 4');
    const ids = new Set(useMesh.getState().meshes.map((m) => m.id));
    expect(ids.size).toBe(3);
    for (const id of ids) expect(id).toMatch(/^m/);
    expect([useMesh.getState().selected, useStore.getState().dirty]).toEqual([[...ids][2], true]);
  });

  it.each([
    ['no sketches', []],
    ['an id that is no sketch', ['nothing-here']],
  ])('a loft through %s adds nothing and says why', (_, ids) => {
    createPrimitive(BOX);
    const before = useMesh.getState().meshes;
    expect(loftMesh(ids, 16, '#808080')).toBeNull();
    expect(useMesh.getState().meshes).toBe(before);
    expect(useStore.getState().message).toMatchObject({
      text: 'Loft failed: pick at least two sketches with a closed profile',
      level: 'error',
    });
  });

  it('mirrors nothing without a selection', () => {
    createPrimitive(BOX);
    useMesh.setState({ selected: null });
    expect(mirrorCopy()).toBeNull();
    expect(useMesh.getState().meshes).toHaveLength(1);
  });
});
