// @vitest-environment jsdom
// The mesh folder of the model browser: shown only with meshes, a row per mesh, a click selects it and its eye
// shows or hides it.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { resetStore } from '../model/store/storeFixture';
import { useMesh } from '../mesh/store';
import { cube } from '../mesh/ops/testMeshes';
import { MeshBodies } from './MeshBodies';
import { fire, mount, unmount } from './domFixture';

const M = () => useMesh.getState();
const atStart = useMesh.getState();
const rows = () => [...document.querySelectorAll('[data-folder="Mesh Bodies"] .tree-row')];

beforeEach(() => {
  resetStore();
  useMesh.setState(atStart, true);
  mount(<MeshBodies />);
});
afterEach(() => {
  unmount();
  useMesh.setState(atStart, true);
});

describe('Mesh Bodies', () => {
  it('appears with the first mesh and lists each by name, the selected one marked', () => {
    expect(document.querySelector('[data-folder="Mesh Bodies"]')).toBeNull();
    act(() => {
      M().addMesh('scan.stl', cube());
      M().addMesh('model.glb', cube());
    });
    expect(rows().map((r) => [r.textContent, r.classList.contains('selected')])).toEqual([
      ['scan.stl', false],
      ['model.glb', true],
    ]);
  });

  it('selects a mesh on a click and hides or shows it with its eye', () => {
    let first = '';
    act(() => {
      first = M().addMesh('scan.stl', cube());
      M().addMesh('model.glb', cube());
    });
    act(() => fire(rows()[0], 'click'));
    expect(M().selected).toBe(first);
    act(() => fire(rows()[0].querySelector('.eye')!, 'click'));
    expect(M().meshes[0].visible).toBe(false);
    expect(M().selected).toBe(first);
    expect(rows()[0].classList.contains('hidden')).toBe(true);
    act(() => fire(rows()[0].querySelector('.eye')!, 'click'));
    expect(M().meshes[0].visible).toBe(true);
  });
});
